// tabsmith: the table library on the command line. main() picks the command from the table below
// by its name and hands it the arguments that follow; --help anywhere before "--" prints the
// command's usage from the same table instead. A command that fails throws: a command line that
// does not fit ends with status 2, any other error with status 1, each as one line on standard
// error. The commands live in files of their own (create.cpp, copy.cpp, ...), read their
// arguments with args.h and reach tables and the library's exports through tables.h.
//
// create runs one of libtabsmith's exports by name, exactly as the suite's programs call it.
// protect, describe, dump and insert open a table file through the table engine: the session
// is given the password from --password or TABSMITH_PASSWORD, or else the suite's master
// password, so that the suite's protected tables open. Passwords are never printed.

#include <exception>
#include <iostream>
#include <string>

#include "tools/tabsmith/commands.h"

namespace {

using tabsmith_cli::Args;
using tabsmith_cli::Usage;

// One entry per command: its synopsis, then what it does, indented.
struct Command {
    const char* name;
    const char* help;
    int (*run)(const tabsmith_cli::Args& args);
};

const Command kCommands[] = {
    {"create",
     "create EXPORT DATABASE TABLE [LEVEL] [--replace]\n"
     "        run the export EXPORT (such as DatenbankAdrAnlegen) for the table TABLE in the\n"
     "        directory DATABASE; prints true or false, and why on standard error. An existing\n"
     "        table is replaced only with --replace; its files are kept as FILE.replaced-DATE-TIME\n"
     "        The dBase exports take their arguments in order, tables as paths of table files and\n"
     "        the level as a number:\n"
     "          AdressenDBase DATABASE TABLE LEVEL\n"
     "          ParadoxzuDbase SOURCE DATABASE TABLE LEVEL\n"
     "          ExportzuDbase SOURCE MAPPING DATABASE TABLE LEVEL\n",
     tabsmith_cli::runCreate},
    {"copy",
     "copy SOURCE TARGET [--level N] [--replace] [--salvage] [--unprotected]\n"
     "        a new table TARGET with every record of SOURCE, in its key order: a dBase table at\n"
     "        level N (3, 4, 5 or 7; default 4), or a Paradox table when TARGET ends in .db. An\n"
     "        existing TARGET is replaced only with --replace, and only once the copy is complete.\n"
     "        A value the target cannot hold exactly stops the copy. A SOURCE that lost records\n"
     "        gives no copy; with --salvage the records that could be read are copied, and the\n"
     "        exit status is still 1. A Paradox copy of a protected table gets the password that\n"
     "        opened SOURCE, unless --unprotected is given\n",
     tabsmith_cli::runCopy},
    {"create-all",
     "create-all DATABASE [--replace]\n"
     "        run every create export of the suite's Paradox tables into DATABASE (made first when\n"
     "        missing), under the names the suite uses; one line per table with true or false\n",
     tabsmith_cli::runCreateAll},
    {"list-exports",
     "list-exports\n"
     "        the library's exports: name, the suite's number, and whether this build carries it\n",
     tabsmith_cli::runListExports},
    {"protect",
     "protect TABLE (--new-password P | --master) [--old-password P]\n"
     "        put a new master password on the table file TABLE: P, or the suite's master password.\n"
     "        A protected table opens with --old-password (and only with it), else with the suite's\n"
     "        master password\n",
     tabsmith_cli::runProtect},
    {"describe",
     "describe TABLE [--password P] [--json]\n"
     "        level, protection, fields, indexes and record count of TABLE\n",
     tabsmith_cli::runDescribe},
    {"dump",
     "dump TABLE [--password P] [--index NAME] [--json] [--salvage]\n"
     "        the records of TABLE, in the order of index NAME when given. A table that lost\n"
     "        records is not dumped; with --salvage the records that could be read are, and the\n"
     "        exit status is still 1\n",
     tabsmith_cli::runDump},
    {"insert",
     "insert TABLE [--password P] FIELD=VALUE...\n"
     "        append one record; an empty VALUE leaves the field empty\n",
     tabsmith_cli::runInsert},
    {"check",
     "check TABLE [--password P]\n"
     "        check the Paradox table's header, block chain, record count, index files against\n"
     "        its records and blob references; exit 0 when sound, 1 with the first fault\n",
     tabsmith_cli::runCheck},
    {"repair",
     "repair TABLE [--password P]\n"
     "        write the Paradox table anew from the records it holds: the table file, its blob\n"
     "        file and every index rebuilt; the files replaced are kept as FILE.replaced-DATE-TIME\n",
     tabsmith_cli::runRepair},
};

constexpr const char* kFooter =
    "\n"
    "TABLE is the path of a table file. describe, dump, insert, check and repair open a protected\n"
    "table with the password of --password or of the environment variable TABSMITH_PASSWORD (copy\n"
    "and the dBase exports: of that variable) and with no other, else with the suite's master\n"
    "password (setting TABELLENPASSWORT in $XDG_CONFIG_HOME/Talvik/AMPLEX.conf), which is read\n"
    "only when a table needs it. Passwords are never printed.\n"
    "Exit status: 0 on success, 1 when the command fails, 2 when the command line is wrong.\n"
    "Every command takes --help.\n";

// The usage of one command, or of them all when command names none.
void printUsage(const std::string& command) {
    for (const Command& c : kCommands)
        if (command == c.name) {
            std::cout << "usage: tabsmith " << c.help << kFooter;
            return;
        }
    std::cout << "usage: tabsmith COMMAND [ARGS]\n\ncommands:\n";
    for (const Command& c : kCommands) std::cout << "  " << c.help;
    std::cout << kFooter;
}

bool wantsHelp(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") return false;
        if (a == "--help" || a == "-h") return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (wantsHelp(argc, argv)) {
        printUsage(argv[1]);
        return 0;
    }
    try {
        if (argc < 2) throw Usage("no command given");
        const std::string command = argv[1];
        for (const Command& c : kCommands)
            if (command == c.name) return c.run(Args(argv + 2, argv + argc));
        throw Usage("unknown command " + command);
    } catch (const Usage& e) {
        std::cerr << "tabsmith: " << e.what() << " (see tabsmith --help)" << std::endl;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "tabsmith: " << e.what() << std::endl;
    }
    return 1;
}
