#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"

namespace qrptool {

int runInfo(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {});
    if (parsed.help()) {
        printHelp("usage: qrptool info ...\n");
        return 0;
    }
    throw talvik::Error(talvik::Error::Kind::Unsupported, "not available yet");
}

}  // namespace qrptool
