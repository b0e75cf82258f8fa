// Leaks the leak checker should not lay at our door; only the sanitizer runtime calls this.
// - fontconfig keeps a few blocks of its configuration unreachable until the process ends;
// - libpx 0.6.8 does not free what PX_read_primary_index and PX_add_primary_index allocate
//   (the tests use pxlib as a second reader of our tables);
// - libdbus keeps a buffer of the session-bus connection that Qt's xcb platform opens when a test
//   shows real windows on an X display.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libpx.so\n"
           "leak:libdbus-1.so\n";
}
