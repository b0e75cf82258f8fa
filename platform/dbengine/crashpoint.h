#pragma once
// Points in the engine's writes at which a crash leaves the files in a state the next open must
// cope with: after each block written in place, before and after each rename, link or unlink of
// a save, after each journal record. A test program sets a hook and ends itself at one of them,
// to prove that every such state opens as a whole table. Production programs never set it.

namespace talvik::dbfiles {

// 'what' names the kind of point ("pwrite", "rename", ...), for a test to see that it reached
// every kind.
using CrashPointHook = void (*)(const char* what);

// Sets the hook (nullptr: none); returns the previous one.
CrashPointHook setCrashPointHook(CrashPointHook hook);

// Calls the hook when one is set.
void crashPoint(const char* what);

}  // namespace talvik::dbfiles
