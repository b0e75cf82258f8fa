/*
 * Starts Xvfb and openbox as child processes the first time instance() is called, and runs X tools
 * such as xdotool and xprop as further children with DISPLAY set, waiting for each to exit. spawn
 * builds the environment, program path and argument arrays before forking, so the child only
 * redirects descriptors and calls execve. Failed or refused commands turn into std::runtime_error.
 * The destructor stops the window manager, then Xvfb, and removes openbox's folder.
 */
#include "tests/support/x_session.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

namespace talvik::test {
namespace {

// The program's file, looked up in PATH the way the shell does it.
std::string programPath(const std::string& name) {
    // A name with a slash is taken as a path, as the shell does.
    if (name.find('/') != std::string::npos) return name;
    std::istringstream path(::getenv("PATH") ? ::getenv("PATH") : "/usr/bin:/bin");
    for (std::string dir; std::getline(path, dir, ':');) {
        // An empty PATH entry stands for the current directory.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    // Not found: execve then fails in the child, which exits with 127.
    return name;
}

// Starts a program with these arguments and extra environment entries; returns its process id.
// The test process has threads (Qt's, the input thread), so everything the child needs is made
// before the fork: between fork and exec the child may only make calls that take no lock, or it
// can hang on a lock another thread held at the moment of the fork.
// Its standard output goes to stdoutFd when given, else to /dev/null.
int spawn(const std::vector<std::string>& argv, const std::vector<std::pair<std::string, std::string>>& env,
          int keepFd = -1, int stdoutFd = -1) {
    // Inherited entries whose name appears in env are dropped and the new ones appended, so
    // {"DISPLAY", ":5"} replaces any inherited DISPLAY instead of adding a second one.
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [n, v] : env) replaced = replaced || n == name;
        if (!replaced) environment.push_back(entry);
    }
    for (const auto& [name, value] : env) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    // Resolved before the fork, since the lookup allocates.
    const std::string program = programPath(argv.at(0));
    std::vector<char*> args;
    // execve takes char*; the strings stay alive in argv until the exec.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The servers' chatter would bury the test's own output.
        const int devnull = ::open("/dev/null", O_WRONLY);
        // stdoutFd is copied before the /dev/null redirection, which then only takes stdout when
        // no stdoutFd was given.
        if (stdoutFd >= 0) ::dup2(stdoutFd, STDOUT_FILENO);
        if (devnull >= 0) {
            if (stdoutFd < 0) ::dup2(devnull, STDOUT_FILENO);
            ::dup2(devnull, STDERR_FILENO);
        }
        // Closing inherited descriptors keeps the child from holding the parent's pipe ends; a
        // stray write end would stop output() from ever seeing end-of-file. keepFd survives for
        // Xvfb's -displayfd.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) ::close(fd);
        ::execve(program.c_str(), args.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

int waitExit(int pid) {
    int status = 0;
    // Retries only when a signal interrupted the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal reports -1, which callers treat as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Sends SIGTERM, reaps the child and clears the id, so a second call does nothing.
void stop(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    waitExit(pid);
    pid = -1;
}

}  // namespace

XSession& XSession::instance() {
    static XSession session;
    // Already started: every later call returns the same session.
    if (!session.display_.empty()) return session;

    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    // With -displayfd, Xvfb picks a free display and writes its number and a newline to that
    // descriptor, which keepFd leaves open in the child.
    session.xvfbPid_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24",
                              "-nolisten", "tcp", "-noreset"},
                             {}, fds[1]);
    ::close(fds[1]);
    std::string number;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    // No digits before end-of-file means Xvfb exited without taking a display.
    if (number.empty()) {
        stop(session.xvfbPid_);
        throw std::runtime_error("Xvfb did not start (is the xvfb package installed?)");
    }
    session.display_ = ":" + number;
    ::setenv("DISPLAY", session.display_.c_str(), 1);

    // A folder of its own keeps openbox from reading or writing the user's configuration.
    char home[] = "/tmp/talvik-x-XXXXXX";
    if (!::mkdtemp(home)) throw std::runtime_error("cannot make a folder for openbox");
    session.home_ = home;
    session.windowManagerPid_ =
        spawn({"openbox", "--sm-disable"}, {{"HOME", session.home_},
                                            {"XDG_CONFIG_HOME", session.home_ + "/.config"},
                                            {"XDG_CACHE_HOME", session.home_ + "/.cache"}});
    // The window manager is running once it names its check window on the root window.
    for (int i = 0; i < 200; ++i) {
        // grep -q exits 0 only when xprop printed the check window's id, and sh passes that status
        // on.
        const int pid = spawn({"sh", "-c", "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'"}, {});
        if (waitExit(pid) == 0) return session;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    throw std::runtime_error("openbox did not start on " + session.display_ +
                             " (are the openbox and x11-utils packages installed?)");
}

void XSession::xdotool(const std::vector<std::string>& arguments) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    // A failing command is thrown with its whole argument line for the test's message.
    if (waitExit(spawn(argv, {{"DISPLAY", display_}})) != 0) {
        std::string line;
        for (const std::string& a : argv) line += a + " ";
        throw std::runtime_error("failed: " + line);
    }
}

std::string XSession::output(const std::vector<std::string>& argv) const {
    int fds[2];
    // O_CLOEXEC keeps both ends out of other children forked meanwhile; dup2 onto stdout clears
    // the flag for this child only.
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    int pid = -1;
    // If spawn throws, both pipe ends are closed before rethrowing.
    try {
        pid = spawn(argv, {{"DISPLAY", display_}}, -1, fds[1]);
    } catch (...) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw;
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    // The pipe is drained before waiting, so a child with much output never blocks on a full pipe.
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buffer, size_t(n));
    }
    ::close(fds[0]);
    // A nonzero exit throws even when output was read.
    if (waitExit(pid) != 0) throw std::runtime_error("failed: " + argv.at(0));
    return text;
}

void XSession::key(const std::string& keys) const {
    // Each whitespace-separated word becomes one key argument, so "shift+F3 shift+F3" presses the
    // combination twice; --clearmodifiers releases held modifiers first.
    std::vector<std::string> arguments{"key", "--clearmodifiers", "--delay", "30"};
    std::istringstream words(keys);
    for (std::string word; words >> word;) arguments.push_back(word);
    xdotool(arguments);
}

void XSession::type(const std::string& text) const {
    xdotool({"type", "--delay", "20", text});
}

void XSession::click(int x, int y) const {
    // --sync waits until the pointer has arrived before the click is sent.
    xdotool({"mousemove", "--sync", std::to_string(x), std::to_string(y), "click", "1"});
}

XSession::~XSession() {
    // The window manager stops before the display it runs on.
    stop(windowManagerPid_);
    stop(xvfbPid_);
    if (!home_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
}

}  // namespace talvik::test
