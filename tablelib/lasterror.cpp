#include "tablelib/lasterror.h"

#include <QString>
#include <string>

#include "tablelib/include/tabsmith.h"

namespace talvik::tabsmith {

namespace {

// Per thread, so that a caller on one thread never reads the reason of another thread's call.
thread_local std::u16string lastError;

}  // namespace

void clearLastError() { lastError.clear(); }

void setLastError(std::string_view text) {
    lastError = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).toStdU16String();
}

}  // namespace talvik::tabsmith

extern "C" const char16_t* TabsmithLastError(void) { return talvik::tabsmith::lastError.c_str(); }
