#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"

namespace qrptool {

int runUnpack(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {});
    if (parsed.help()) {
        printHelp("usage: qrptool unpack ...\n");
        return 0;
    }
    throw talvik::Error(talvik::Error::Kind::Unsupported, "not available yet");
}

}  // namespace qrptool
