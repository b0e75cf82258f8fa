#include "tablelib/firstrecord.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <ctime>
#include <vector>

#include "platform/dbengine/table.h"
#include "tablelib/text.h"

namespace talvik::tabsmith {

std::string accountName() {
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 1024);
    passwd entry{};
    passwd* found = nullptr;
    while (true) {
        const int rc = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        // getpwuid_r returns ERANGE when the buffer is too small. The buffer then doubles,
        // starting from the sysconf hint or 1024 bytes, until it would pass 1 MiB. Past that, the
        // lookup gives up and the name comes back empty, like any other failure.
        if (rc == ERANGE && buffer.size() < (1u << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (rc != 0 || found == nullptr || found->pw_name == nullptr) return {};
        return found->pw_name;
    }
}

DateTime localNow() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    ::localtime_r(&t, &local);
    // The milliseconds are taken from the same time point as the broken-down local time, so the
    // stamp is one instant and not two reads of the clock.
    const auto millis = duration_cast<milliseconds>(now.time_since_epoch()) % 1000;
    DateTime stamp;
    stamp.date = year{local.tm_year + 1900} / month{static_cast<unsigned>(local.tm_mon + 1)} /
                 day{static_cast<unsigned>(local.tm_mday)};
    stamp.time = hours{local.tm_hour} + minutes{local.tm_min} + seconds{local.tm_sec} + millis;
    return stamp;
}

void setFittedText(TField& field, const std::string& text) {
    field.SetAsString(fitWindows1252(text, static_cast<std::size_t>(field.Size())));
}

}  // namespace talvik::tabsmith
