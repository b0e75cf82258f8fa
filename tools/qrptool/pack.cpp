/*
 * Implements qrptool pack: builds a page list over a stream that keeps up to kMemoryLimit in
 * memory, adds each named metafile as a page in the order given, finishes the list and saves it to
 * the -o file. A metafile that fails to load stops the run with an error naming that file, before
 * anything is saved.
 */
#include "platform/core/error.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/commands.h"
#include "tools/qrptool/report.h"

namespace qrptool {

namespace {
// The memory limit a report gets by default; bigger reports go through a temporary file.
constexpr int32_t kMemoryLimit = 1000000;
}  // namespace

int runPack(const Args& args) {
    ParsedArgs parsed = parseArgs(args, {{"--compress", false}, {"-o", true}});
    if (parsed.help()) {
        printHelp(
            "usage: qrptool pack [--compress] -o OUT.qrp PAGE.emf...\n\n"
            "Makes a report file of the given enhanced-metafile pages, in the order given.\n"
            "  --compress   store the pages compressed\n"
            "  -o FILE      the report file to write (replaced if it exists)\n");
        return 0;
    }
    std::optional<std::string> out = parsed.value("-o");
    // "-o=" gives an empty value, which counts the same as no -o at all.
    if (!out || out->empty()) usageError("missing -o OUT.qrp");
    if (parsed.positional().empty()) usageError("no pages given");

    talvik::TQRPageList list;
    list.SetStream(std::make_unique<talvik::TQRStream>(kMemoryLimit));
    list.SetCompression(parsed.has("--compress"));
    for (const std::string& page : parsed.positional()) {
        talvik::Metafile metafile;
        try {
            metafile.loadFromBytes(talvik::readWholeFile(page));
        } catch (const talvik::Error& e) {
            // The error is rethrown with the page's path so the message says which input failed.
            rethrowNaming(page, e);
        }
        list.AddPage(metafile);
    }
    list.Finish();
    list.SaveToFile(*out);  // replaces OUT only once the new report is complete
    printWritten(list.PageCount(), *out);
    return 0;
}

}  // namespace qrptool
