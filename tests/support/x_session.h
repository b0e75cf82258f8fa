#pragma once
// A private X display for tests that go through the window system: Xvfb on a free display number
// (it picks one itself) with openbox as its window manager, and real input through xdotool.
//
// One session serves a test program; it sets DISPLAY for the process, so create it before the
// first Qt application, and it stops both servers when the program ends.

#include <chrono>
#include <string>
#include <vector>

namespace talvik::test {

class XSession {
public:
    // The session of this test process. Throws std::runtime_error with the reason when Xvfb or
    // openbox cannot start.
    static XSession& instance();

    std::string display() const { return display_; }  // ":N"

    // Runs xdotool with these arguments on the session's display (real input: the XTEST
    // extension, as a keyboard and a mouse would). Throws when xdotool fails.
    void xdotool(const std::vector<std::string>& arguments) const;
    // Runs a program (xprop, xwininfo, xdotool) on the session's display and returns what it
    // wrote to its standard output. Throws when it fails.
    std::string output(const std::vector<std::string>& argv) const;
    // Presses keys one after the other ("ctrl+o", "shift+F3 shift+F3") where the keyboard focus is.
    void key(const std::string& keys) const;
    // Types text where the keyboard focus is.
    void type(const std::string& text) const;
    // Moves the pointer to the screen point and clicks the left button.
    void click(int x, int y) const;

    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

private:
    XSession() = default;
    std::string display_;
    std::string home_;  // openbox's private configuration folder
    int xvfbPid_ = -1;
    int windowManagerPid_ = -1;
};

}  // namespace talvik::test
