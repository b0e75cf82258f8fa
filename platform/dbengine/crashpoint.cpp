/*
 * Keeps one process-wide hook in an atomic pointer: setCrashPointHook swaps it and returns the old
 * one, and crashPoint calls whichever hook is set.
 */
#include "platform/dbengine/crashpoint.h"

#include <atomic>

namespace talvik::dbfiles {

namespace {
std::atomic<CrashPointHook> hook{nullptr};
}

CrashPointHook setCrashPointHook(CrashPointHook h) {
    return hook.exchange(h);
}

void crashPoint(const char* what) {
    if (CrashPointHook h = hook.load(std::memory_order_relaxed)) h(what);
}

}  // namespace talvik::dbfiles
