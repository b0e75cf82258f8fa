#pragma once
// One function per qrptool command. Each takes the arguments after the command name, handles its
// own --help, prints its result on standard output and returns the exit status (0 or 1; search
// follows grep: 0, 1 or 2, and reports its errors itself). Errors are thrown as talvik::Error,
// a command line that does not fit as talvik::tools::UsageError (args.h); main() turns any
// std::exception into one line on standard error and status 1. To add a command, declare it
// here, define it in its own file and add a row to the table in main.cpp.

#include <string>
#include <vector>

namespace qrptool {

using Args = std::vector<std::string>;

int runInfo(const Args& args);
int runVerify(const Args& args);
int runPack(const Args& args);
int runUnpack(const Args& args);
int runRender(const Args& args);
int runText(const Args& args);
int runPrint(const Args& args);
int runSearch(const Args& args);

}  // namespace qrptool
