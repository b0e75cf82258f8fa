/*
 * Keeps, per thread, the reason the latest export call failed, as UTF-16 for TabsmithLastError().
 * runExport clears it first, then turns anything the body throws into false and a reason; an
 * Error's reason is led by its kind's name.
 */
#include "tablelib/lasterror.h"

#include <QString>
#include <exception>
#include <string>

#include "platform/core/error.h"
#include "tablelib/include/tabsmith.h"

namespace talvik::tabsmith {

namespace {

// Per thread, so that a caller on one thread never reads the reason of another thread's call.
thread_local std::u16string lastError;

// Any kind value outside the listed cases falls through to "error".
const char* kindName(Error::Kind kind) {
    switch (kind) {
        case Error::Kind::Corrupt:
            return "corrupt";
        case Error::Kind::Unsupported:
            return "unsupported";
        case Error::Kind::Io:
            return "i/o";
        case Error::Kind::NotFound:
            return "not found";
        case Error::Kind::Invalid:
            return "invalid";
    }
    return "error";
}

}  // namespace

void clearLastError() {
    lastError.clear();
}

void setLastError(std::string_view text) {
    lastError = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

bool runExport(const std::function<bool()>& body) noexcept {
    try {
        clearLastError();
        return body();
    } catch (const Error& e) {
        // For example, an Error of kind Io with text "disk full" leaves the reason "i/o: disk
        // full".
        setLastError(std::string(kindName(e.kind())) + ": " + e.what());
    } catch (const std::exception& e) {
        setLastError(e.what());
    } catch (...) {
        setLastError("unknown failure");
    }
    return false;
}

}  // namespace talvik::tabsmith

extern "C" const char16_t* TabsmithLastError(void) {
    // The text belongs to this thread's string, so the next export call on this thread clears or
    // replaces it.
    return talvik::tabsmith::lastError.c_str();
}
