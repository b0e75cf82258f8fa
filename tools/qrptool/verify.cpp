#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"

namespace qrptool {

int runVerify(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {});
    if (parsed.help()) {
        printHelp("usage: qrptool verify ...\n");
        return 0;
    }
    throw talvik::Error(talvik::Error::Kind::Unsupported, "not available yet");
}

}  // namespace qrptool
