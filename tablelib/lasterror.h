#pragma once
// Why the last export call on this thread failed, for callers that get only a bool. Every export
// clears it on entry and sets it where it fails; TabsmithLastError() hands it out as UTF-16.

#include <string_view>

namespace talvik::tabsmith {

void clearLastError();
// Records text (UTF-8) as the reason of the current call's failure; the latest one counts.
void setLastError(std::string_view text);

}  // namespace talvik::tabsmith
