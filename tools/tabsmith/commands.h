#pragma once
// One function per tabsmith command. Each takes the arguments after the command's name, prints its
// result on standard output and returns the exit status (0, or 1 when the command did not fully
// succeed). A command line that does not fit is thrown as Usage (args.h), anything else that
// fails as talvik::Error (or any std::exception); main() turns them into one line on standard
// error and status 2 or 1. main() answers --help from its table of commands. To add a command,
// declare it here, define it in its own file and add a row with its help to the table in main.cpp.

#include "tools/tabsmith/args.h"

namespace tabsmith_cli {

int runCreate(const Args& args);
int runCopy(const Args& args);
int runCreateAll(const Args& args);
int runListExports(const Args& args);
int runProtect(const Args& args);
int runDescribe(const Args& args);
int runDump(const Args& args);
int runInsert(const Args& args);
int runCheck(const Args& args);
int runRepair(const Args& args);

}  // namespace tabsmith_cli
