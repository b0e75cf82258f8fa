#pragma once
// The one error type of the project. Every layer throws it (or a type derived from it); the
// programs catch it at their top and show or print what() — the system's own text where it has one.

#include <stdexcept>
#include <string>

namespace talvik {

class Error : public std::runtime_error {
public:
    enum class Kind {
        Corrupt,      // input that does not have the shape its format promises
        Unsupported,  // valid input that this code does not handle
        Io,           // the operating system refused a read, write, create or delete
        NotFound,     // a named file, table, field or page that is not there
        Invalid,      // a caller's request that breaks a rule (key violation, bad argument)
    };

    Error(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}

    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace talvik
