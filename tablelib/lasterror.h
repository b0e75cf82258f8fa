#pragma once
// Why the last export call on this thread failed, for callers that get only a bool. Every export
// clears it on entry and sets it where it fails; TabsmithLastError() hands it out as UTF-16.

#include <functional>
#include <string_view>

namespace talvik::tabsmith {

void clearLastError();
// Records text (UTF-8) as the reason of the current call's failure; the latest one counts.
void setLastError(std::string_view text);

// The body of an export: clears the reason, runs body and gives its result. No exception leaves
// it: one that body throws becomes false, its kind and text the reason.
bool runExport(const std::function<bool()>& body) noexcept;

}  // namespace talvik::tabsmith
