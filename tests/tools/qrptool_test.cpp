// Runs the built qrptool the way a user does and checks its output, files and exit status.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

using talvik::test::Result;
using talvik::test::writeFile;

// Reads the whole file as raw bytes so that unpacked pages can be compared byte for byte with the
// sample pages.
Bytes readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Each test gets its own temporary directory, which also serves as runProgram's scratch directory
// for captured output, and the two sample EMF pages from the source tree.
class Qrptool : public ::testing::Test {
protected:
    void SetUp() override {
        pages_ = {fs::path(TALVIK_SOURCE_DIR) / "tests/data/emf/page-1.emf",
                  fs::path(TALVIK_SOURCE_DIR) / "tests/data/emf/page-2.emf"};
    }

    Result run(const std::vector<std::string>& args) {
        return talvik::test::runProgram(QRPTOOL_PATH, args, dir_);
    }

    // Packs both sample pages, in order, into c.qrp or p.qrp in the temp directory and returns the
    // report path. A non-zero exit is recorded as a failure, but the path is still returned, so
    // the caller goes on and fails again on the missing file.
    std::string pack(bool compress) {
        std::string report = (dir_ / (compress ? "c.qrp" : "p.qrp")).string();
        std::vector<std::string> args = {"pack"};
        if (compress) args.push_back("--compress");
        args.insert(args.end(), {"-o", report, pages_[0].string(), pages_[1].string()});
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << r.err;
        return report;
    }

    // tmp_ must stay declared before dir_: members are built in declaration order, and dir_ is
    // initialised from tmp_.path().
    talvik::test::TempDir tmp_{"qrptool-test"};
    const fs::path dir_ = tmp_.path();
    std::vector<fs::path> pages_;
};

TEST_F(Qrptool, PacksInspectsVerifiesAndUnpacks) {
    // The same round trip runs on a plain and on a compressed report; SCOPED_TRACE tags each
    // failure with which one it was.
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        std::string report = pack(compress);

        Result info = run({"info", report, "--json"});
        ASSERT_EQ(info.status, 0) << info.err;
        // The JSON checks look for exact substrings with no spaces, so they rely on compact
        // output; the text form is only checked for a "pages:" label.
        EXPECT_NE(info.out.find("\"pages\":2"), std::string::npos) << info.out;
        EXPECT_NE(info.out.find(compress ? "\"compressed\":true" : "\"compressed\":false"), std::string::npos)
            << info.out;
        EXPECT_NE(info.out.find("\"header_size\":128"), std::string::npos) << info.out;
        EXPECT_EQ(info.out.front(), '{');

        Result text = run({"info", report});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find("pages:"), std::string::npos) << text.out;

        Result verify = run({"verify", report});
        EXPECT_EQ(verify.status, 0) << verify.err;
        EXPECT_EQ(verify.out, "ok\n");

        // The output directory is two levels that do not yet exist, so unpack must create missing
        // parents; pages come out numbered from 0001 with four digits.
        fs::path out = dir_ / (compress ? "unpacked-c" : "unpacked-p") / "nested";
        Result unpack = run({"unpack", report, "-o", out.string()});
        ASSERT_EQ(unpack.status, 0) << unpack.err;
        EXPECT_EQ(readFile(out / "page-0001.emf"), readFile(pages_[0]));
        EXPECT_EQ(readFile(out / "page-0002.emf"), readFile(pages_[1]));
        // Exactly the two packed pages are written, so no third page file may appear.
        EXPECT_FALSE(fs::exists(out / "page-0003.emf"));
    }
}

TEST_F(Qrptool, PackKeepsThePagesInTheOrderGiven) {
    std::string report = (dir_ / "order.qrp").string();
    // A page given twice is stored twice, in argument order: the arguments page-2, page-1, page-2
    // must unpack to 0001 = page-2, 0002 = page-1, 0003 = page-2.
    ASSERT_EQ(run({"pack", "-o", report, pages_[1].string(), pages_[0].string(), pages_[1].string()}).status,
              0);
    fs::path out = dir_ / "order";
    ASSERT_EQ(run({"unpack", report, "-o", out.string()}).status, 0);
    EXPECT_EQ(readFile(out / "page-0001.emf"), readFile(pages_[1]));
    EXPECT_EQ(readFile(out / "page-0002.emf"), readFile(pages_[0]));
    EXPECT_EQ(readFile(out / "page-0003.emf"), readFile(pages_[1]));
}

TEST_F(Qrptool, EveryCommandHasHelp) {
    // The empty command covers top-level help; for it the expected prefix is "usage: qrptool "
    // with a trailing space. rfind(..., 0) == 0 is a starts-with test. Help must go to standard
    // output with status 0 and nothing on standard error.
    for (std::string command : {"", "info", "verify", "pack", "unpack"}) {
        std::vector<std::string> args;
        if (!command.empty()) args.push_back(command);
        args.push_back("--help");
        Result r = run(args);
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind("usage: qrptool " + command, 0), 0u) << command << ": " << r.out;
        EXPECT_TRUE(r.err.empty()) << command;
    }
}

TEST_F(Qrptool, FailsWithOneLineOnStandardError) {
    // Bad inputs are built from a good compressed report: one missing its last 10 bytes, one with
    // 4 extra bytes, 3000 bytes of a fixed arithmetic pattern, a 200-byte file of 'x' named as an
    // EMF, and a path that is never created.
    std::string good = pack(true);
    Bytes file = readFile(good);
    fs::path truncated = dir_ / "truncated.qrp";
    writeFile(truncated, Bytes(file.begin(), file.end() - 10));
    fs::path trailing = dir_ / "trailing.qrp";
    Bytes longer = file;
    longer.insert(longer.end(), {1, 2, 3, 4});
    writeFile(trailing, longer);
    fs::path garbage = dir_ / "garbage.qrp";
    Bytes junk(3000);
    for (size_t i = 0; i < junk.size(); ++i) junk[i] = uint8_t(i * 131 + 7);
    writeFile(garbage, junk);
    fs::path notEmf = dir_ / "note.emf";
    writeFile(notEmf, Bytes(200, 'x'));
    std::string missing = (dir_ / "missing.qrp").string();

    // Each case pairs the arguments with a fragment the error must contain; where only the file
    // name is pinned, the fragment is just that name.
    struct Case {
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {{}, "missing command"},
        {{"frobnicate"}, "unknown command frobnicate"},
        {{"info", "--bogus", good}, "unknown option --bogus"},
        {{"info"}, "missing file argument"},
        {{"info", good, good}, "unexpected argument"},
        {{"info", missing}, missing},
        {{"info", garbage.string()}, "garbage.qrp"},
        {{"verify", truncated.string()}, "damaged report file: " + truncated.string()},
        {{"verify", trailing.string()}, "4 bytes follow the last page"},
        {{"pack", pages_[0].string()}, "missing -o"},
        {{"pack", "-o", (dir_ / "x.qrp").string()}, "no pages given"},
        {{"pack", "-o", (dir_ / "x.qrp").string(), notEmf.string()}, "note.emf: Metadatei ist ungültig"},
        {{"pack", "-o", (dir_ / "no-such-dir" / "x.qrp").string(), pages_[0].string()}, "x.qrp"},
        {{"unpack", good}, "missing -o DIR"},
        {{"unpack", missing, "-o", (dir_ / "out").string()}, missing},
    };
    // Every failure must exit with status 1 and print one line on standard error that starts with
    // "qrptool" and contains the fragment.
    for (const Case& c : cases) {
        std::string shown = ::testing::PrintToString(c.args);
        Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << shown << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << shown << ": " << r.err;
        EXPECT_EQ(r.err.rfind("qrptool", 0), 0u) << shown << ": " << r.err;
        // This check is needed before the newline check: on empty output, find returns npos and
        // size() - 1 wraps to that same value, so the newline check alone would pass.
        ASSERT_FALSE(r.err.empty()) << shown;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << shown << ": " << r.err;
    }
    // None of the failing pack calls may leave x.qrp behind, including the one whose page is
    // rejected after an output path was given.
    EXPECT_FALSE(fs::exists(dir_ / "x.qrp"));
}

TEST_F(Qrptool, InfoTellsTheOrientationAndPaperOfTheFirstPage) {
    // The fixture pages are A4 portrait recorded at 300 dpi; turning the frame makes them landscape.
    Bytes turned = readFile(pages_[0]);
    // The page must hold at least 88 bytes before bytes 32 to 39 are rearranged.
    ASSERT_GE(turned.size(), 88u);
    std::swap_ranges(turned.begin() + 32, turned.begin() + 36,
                     turned.begin() + 36);  // frame right <-> bottom
    const fs::path landscape = dir_ / "landscape.emf";
    writeFile(landscape, turned);
    const std::string landscapeReport = (dir_ / "l.qrp").string();
    ASSERT_EQ(run({"pack", "-o", landscapeReport, landscape.string()}).status, 0);
    const std::string empty = (dir_ / "empty.qrp").string();
    {
        // A file of 128 zero bytes must read as a report with no first page, so every orientation
        // and paper field is null in JSON and "-" in text.
        Bytes header(128, 0);  // a report file with no pages
        writeFile(empty, header);
    }

    // The text form aligns its values in one column, which is why "paper size:" is followed by two
    // spaces.
    const struct {
        std::string report;
        std::string json, text;
    } cases[] = {
        {pack(false), R"("orientation":"portrait","paper_size":9,"paper_name":"A4")",
         "orientation: portrait\npaper size:  9 (A4)\n"},
        {landscapeReport, R"("orientation":"landscape","paper_size":9,"paper_name":"A4")",
         "orientation: landscape\npaper size:  9 (A4)\n"},
        {empty, R"("orientation":null,"paper_size":null,"paper_name":null)",
         "orientation: -\npaper size:  -\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        Result json = run({"info", c.report, "--json"});
        ASSERT_EQ(json.status, 0) << json.err;
        EXPECT_NE(json.out.find(c.json), std::string::npos) << json.out;
        Result text = run({"info", c.report});
        ASSERT_EQ(text.status, 0) << text.err;
        EXPECT_NE(text.out.find(c.text), std::string::npos) << text.out;
    }
}

// The JSON of info holds any file name, as a JSON reader of another make reads it back: the
// characters JSON escapes, control characters, and a byte that is no UTF-8 (as U+FFFD).
TEST_F(Qrptool, InfoJsonHoldsAnyFileName) {
    // The name mixes a quote, a backslash, a tab, the control bytes 0x01 and backspace, and the
    // lone byte 0xE4.
    const std::string name =
        "q\"b\\c\td\x01"
        "e\bf\xE4.qrp";
    const fs::path report = dir_ / name;
    // The report is a copy of a normal one, so only its name differs.
    fs::copy_file(pack(false), report);
    Result info = run({"info", report.string(), "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    const fs::path json = dir_ / "info.json";
    // The output goes to a file byte for byte. The script decodes it as strict UTF-8, so any
    // invalid byte in the JSON makes it raise and exit non-zero.
    std::ofstream(json, std::ios::binary) << info.out;
    const char* script =
        "import json, sys\n"
        "text = open(sys.argv[1], 'rb').read().decode('utf-8')\n"
        "sys.stdout.buffer.write(json.loads(text)['file'].encode('utf-8'))\n";
    Result read = talvik::test::runProgram("python3", {"-c", script, json.string()}, dir_);
    ASSERT_EQ(read.status, 0) << read.err << info.out;
    // The name must read back unchanged except that 0xE4 becomes U+FFFD, encoded in UTF-8 as EF BF
    // BD.
    EXPECT_EQ(read.out, (dir_ / "q\"b\\c\td\x01"
                                "e\bf\xEF\xBF\xBD.qrp")
                            .string());
}

}  // namespace
