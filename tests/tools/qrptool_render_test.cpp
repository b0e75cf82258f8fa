// qrptool render and text, run as a user runs them, on pages made with the metafile writer.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/littleendian.h"
#include "platform/metafile/writer.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/run_program.h"

namespace {

namespace fs = std::filesystem;

using talvik::test::Result;
using talvik::test::slurp;

// A landscape page of 20 x 10 mm at 254 dpi (200 x 100 pixels) with a red block at the left and
// one line of text.
std::vector<uint8_t> page(const QString& text, int blockRight = 50) {
    // The frame is given in hundredths of a millimetre (2000 x 1000 = 20 x 10 mm); at 254 dpi that
    // is 200 x 100 pixels, and the drawing coordinates below land on those pixels one to one.
    talvik::MetafileWriter w(2000, 1000, 254);
    w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));
    w.selectObject(talvik::MetafileWriter::stock(8));
    w.rectangle({0, 0, blockRight, 100});
    // Each character gets an advance of 8 units, one entry per UTF-16 unit of the text, so the
    // widths vector always matches the string's length.
    w.textOut(120, 40, text, std::vector<int32_t>(size_t(text.size()), 8));
    return w.finishBytes();
}

class QrptoolRender : public ::testing::Test {
protected:
    void SetUp() override {
        // Both texts carry non-ASCII characters (umlauts, ß, an en dash, the euro sign), so the
        // text and search tests below check that characters pass through unchanged. Page two's
        // block ends at 150 instead of 50, which lets a rendered image show which page it came
        // from.
        one_ = write("one.emf", page(QStringLiteral("Grüße aus Köln")));
        two_ = write("two.emf", page(QStringLiteral("Seite 2 – 9,99 €"), 150));
        // Every test starts from this two-page report; an ASSERT failing inside SetUp ends the
        // test before its body runs.
        Result r = run({"pack", "-o", (dir_ / "r.qrp").string(), one_, two_});
        ASSERT_EQ(r.status, 0) << r.err;
        report_ = (dir_ / "r.qrp").string();
    }

    // Writes the bytes into the test's folder and returns the full path, so a call can be used
    // directly as a command-line argument.
    std::string write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = dir_ / name;
        talvik::test::writeFile(p, bytes);
        return p.string();
    }

    // Each run starts qrptool as a separate process with the test folder as its working directory.
    Result run(const std::vector<std::string>& args) {
        return talvik::test::runProgram(QRPTOOL_PATH, args, dir_);
    }

    // tmp_ must be declared before dir_: members are initialised in declaration order, and dir_
    // reads tmp_.path().
    talvik::test::TempDir tmp_{"qrptool-render"};
    const fs::path dir_ = tmp_.path();
    std::string one_, two_, report_;
};

TEST_F(QrptoolRender, PngOfASinglePageIsTheNamedFileAtTheFramesSize) {
    std::string png = (dir_ / "one.png").string();
    Result r = run({"render", one_, "-o", png, "--dpi", "254"});
    ASSERT_EQ(r.status, 0) << r.err;
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(200, 100));
    // The mask drops the alpha byte. Pixel x 20 lies inside the red block (0 to 50) and x 70 lies
    // to its right, where the page is white.
    EXPECT_EQ(img.pixel(20, 50) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(70, 50) & 0xFFFFFF, 0xFFFFFFu);
    // 254 dots per inch / 0.0254 m per inch = 10000 dots per metre.
    EXPECT_EQ(img.dotsPerMeterX(), 10000);  // 254 dpi
    EXPECT_EQ(img.dotsPerMeterY(), 10000);

    // An image that cannot be written is an error, and leaves no file.
    const std::string lost = (dir_ / "missing" / "one.png").string();
    // The "missing" folder is never created, so the PNG cannot be written there.
    r = run({"render", one_, "-o", lost});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot write " + lost), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(lost));
}

TEST_F(QrptoolRender, FitDrawsEachPageAsLargeAsFitsKeepingItsShape) {
    // The page is 2:1. In a 400x400 box the width limits it, giving 400 x 200; in a 100x20 box the
    // height limits it, giving 40 x 20. A tenth of the width always falls inside the red block,
    // which covers the left quarter.
    for (const auto& [fit, size] :
         {std::pair{"400x400", QSize(400, 200)}, std::pair{"100x20", QSize(40, 20)}}) {
        std::string png = (dir_ / "fit.png").string();
        Result r = run({"render", one_, "-o", png, "--fit", fit});
        ASSERT_EQ(r.status, 0) << r.err;
        QImage img(QString::fromStdString(png));
        EXPECT_EQ(img.size(), size) << fit;
        EXPECT_EQ(img.pixel(size.width() / 10, size.height() / 2) & 0xFFFFFF, 0xFF0000u) << fit;
    }
}

// A page of few colours is written with a palette of the fewest bits that hold them; one of more
// than 256 colours as RGB. Either way every pixel reads back as drawn.
TEST_F(QrptoolRender, PngKeepsEveryColourWithTheSmallestPaletteThatHoldsThem) {
    struct Case {
        int colours;  // white and colours - 1 blocks
        int depth, colourType;
    };
    // Bit depth follows the palette size: up to 2 colours take 1 bit, up to 4 take 2, up to 16
    // take 4 and up to 256 take 8, all as colour type 3 (palette). From 257 colours on, type 2
    // (RGB) is used at 8 bits.
    for (const Case& c : {Case{1, 1, 3}, Case{2, 1, 3}, Case{3, 2, 3}, Case{4, 2, 3}, Case{5, 4, 3},
                          Case{16, 4, 3}, Case{17, 8, 3}, Case{256, 8, 3}, Case{257, 8, 2}, Case{300, 8, 2}}) {
        // Blocks of 10 x 6 pixels, 20 to a row, on the page of 200 x 100 pixels at 254 dpi (a
        // logical unit is a pixel).
        QImage expected(200, 100, QImage::Format_RGB32);
        expected.fill(Qt::white);
        talvik::MetafileWriter w(2000, 1000, 254);
        w.selectObject(talvik::MetafileWriter::stock(8));
        // White is one colour, so colours - 1 blocks are drawn. With 300 colours the last block, i
        // = 298, sits in row 14 at y 84..89, still on the 100-pixel page.
        for (int i = 0; i < c.colours - 1; ++i) {
            // For i of 256 and above the green channel steps by 40, which keeps the colours
            // distinct past 256; a blue of 100 means no block is ever white.
            const QRgb colour = qRgb(i % 256, 40 * (i / 256), 100);
            const QRect block((i % 20) * 10, (i / 20) * 6, 10, 6);
            w.selectObject(w.createBrush(0, colour));
            // Without a pen, GDI fills a rectangle one pixel short of its right and bottom edges.
            w.rectangle({block.left(), block.top(), block.right() + 2, block.bottom() + 2});
            for (int y = block.top(); y <= block.bottom(); ++y)
                for (int x = block.left(); x <= block.right(); ++x) expected.setPixel(x, y, colour);
        }
        const std::string png = (dir_ / ("colours" + std::to_string(c.colours) + ".png")).string();
        Result r = run({"render", write("colours.emf", w.finishBytes()), "-o", png, "--dpi", "254"});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::string bytes = slurp(png);
        // The PNG signature takes 8 bytes and the IHDR chunk's length and type take 8 more; width
        // and height fill bytes 16 to 23, so bytes 24 and 25 are the bit depth and the colour
        // type.
        ASSERT_GT(bytes.size(), 26u);
        EXPECT_EQ(int(uint8_t(bytes[24])), c.depth) << c.colours;  // IHDR's bit depth and colour type
        EXPECT_EQ(int(uint8_t(bytes[25])), c.colourType) << c.colours;
        // Comparing after conversion to RGB32 checks every pixel whatever format the file was
        // stored in.
        EXPECT_EQ(QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32), expected) << c.colours;
    }
}

TEST_F(QrptoolRender, PngOfAReportIsOneFilePerPageInAFolder) {
    fs::path out = dir_ / "pages";
    // At 127 dpi, half of 254, page 2 comes out as 100 x 50 pixels. Only page 2 is asked for, so
    // page-0001.png must not appear.
    Result r = run({"render", report_, "-o", out.string(), "--pages", "2-2", "--dpi", "127"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(out / "page-0001.png"));
    QImage img(QString::fromStdString((out / "page-0002.png").string()));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(100, 50));
    // Page 2's block ends at 150 units, which is 75 pixels at this size; page 1's ends at 25, so x
    // 70 tells the two pages apart.
    EXPECT_EQ(img.pixel(70, 45) & 0xFFFFFF, 0xFF0000u);  // page 2's wider block
}

// Images are drawn on every core, each thread with fonts of its own. Pages of text in several
// faces, sizes and turns, drawn together (from a report, and from the .emf files) and one by one,
// must give the same pixels.
TEST_F(QrptoolRender, PagesDrawnInParallelAreThePagesDrawnOneByOne) {
    const char* faces[] = {"Arial", "Times New Roman", "Courier New", "Tahoma", "Wingdings", "Symbol"};
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        talvik::MetafileWriter w(2000, 1000, 254);
        for (int line = 0; line < 4; ++line) {
            talvik::LogFont f;
            f.face = QString::fromLatin1(faces[(i + line) % 6]);
            f.height = -(10 + 3 * ((i + line) % 5));
            f.weight = line % 2 ? 700 : 400;
            f.italic = line == 3;
            f.escapement = i % 3 == 0 && line == 1 ? 150 : 0;
            w.selectObject(w.createFont(f));
            const QString text = QStringLiteral("Seite %1 Zeile %2: Grüße, 9,99 €").arg(i + 1).arg(line);
            w.textOut(5, 5 + 22 * line, text, std::vector<int32_t>(size_t(text.size()), 6 + line));
        }
        files.push_back(write("p" + std::to_string(i) + ".emf", w.finishBytes()));
    }
    std::vector<std::string> pack = {"pack", "-o", (dir_ / "many.qrp").string()};
    pack.insert(pack.end(), files.begin(), files.end());
    Result r = run(pack);
    ASSERT_EQ(r.status, 0) << r.err;
    // The same pages are rendered three ways: from the packed report into "all", from all the .emf
    // files in one run into "direct", and then each file alone. All three must agree pixel for
    // pixel.
    r = run({"render", (dir_ / "many.qrp").string(), "-o", (dir_ / "all").string(), "--dpi", "300"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> direct = {"render", "-o", (dir_ / "direct").string(), "--dpi", "300"};
    direct.insert(direct.end(), files.begin(), files.end());
    r = run(direct);
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string alone = (dir_ / ("alone" + std::to_string(i) + ".png")).string();
        r = run({"render", files[i], "-o", alone, "--dpi", "300"});
        ASSERT_EQ(r.status, 0) << r.err;
        char name[32];
        // Output files are numbered from 1 with four digits, so file index i becomes page-%04zu of
        // i + 1.
        std::snprintf(name, sizeof name, "page-%04zu.png", i + 1);
        const QImage together(QString::fromStdString((dir_ / "all" / name).string()));
        ASSERT_FALSE(together.isNull()) << name;
        EXPECT_EQ(together, QImage(QString::fromStdString(alone))) << name;
        EXPECT_EQ(together, QImage(QString::fromStdString((dir_ / "direct" / name).string()))) << name;
    }
}

TEST_F(QrptoolRender, PdfHasAPagePerReportPageSizedByTheFrameWithText) {
    std::string pdf = (dir_ / "r.pdf").string();
    Result r = run({"render", report_, "-o", pdf, "--format", "pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string bytes = slurp(pdf);
    EXPECT_EQ(bytes.rfind("%PDF", 0), 0u);
    size_t boxes = 0;
    // Counts every page box in the file; each of the report's two pages must contribute exactly
    // one.
    for (size_t at = bytes.find("/MediaBox"); at != std::string::npos; at = bytes.find("/MediaBox", at + 1)) {
        ++boxes;
        // 20 x 10 mm in whole points (as PDF page boxes are written), landscape.
        EXPECT_NE(bytes.substr(at, 40).find("[0 0 57.000000 28.000000]"), std::string::npos)
            << bytes.substr(at, 40);
    }
    EXPECT_EQ(boxes, 2u);
    EXPECT_NE(bytes.find("/ToUnicode"), std::string::npos);  // text stays text
}

TEST_F(QrptoolRender, SvgIsOneFilePerPage) {
    fs::path out = dir_ / "svg";
    Result r = run({"render", report_, "-o", out.string(), "--format", "svg"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(slurp(out / "page-0001.svg").find("<svg"), std::string::npos);
    EXPECT_NE(slurp(out / "page-0002.svg").find("<svg"), std::string::npos);
}

// A banner of 10 m x 10 cm: 37,795 pixels wide at 96 dpi, more than one image holds. The image
// is drawn at the largest resolution that fits, the vector output at full size.
TEST_F(QrptoolRender, HugePagesAreDrawnSmallerNeverRefused) {
    // The frame is 1,000,000 x 10,000 hundredths of a millimetre, i.e. 10 m x 10 cm. At the scale
    // used in page(), that is 100,000 x 1,000 logical units, so the red block covers the left half
    // at full height.
    talvik::MetafileWriter w(1000000, 10000, 254);
    w.selectObject(w.createBrush(0, qRgb(255, 0, 0)));
    w.selectObject(talvik::MetafileWriter::stock(8));
    w.rectangle({0, 0, 50000, 1000});
    const std::string banner = write("banner.emf", w.finishBytes());

    const std::string png = (dir_ / "banner.png").string();
    Result r = run({"render", banner, "-o", png});
    ASSERT_EQ(r.status, 0) << r.err;
    // 10000 mm / 25.4 x 96 = 37795 pixels and 100 mm gives 378. At 76 dpi the same page is 29921 x
    // 299 pixels; the warning on stderr names both sizes.
    EXPECT_EQ(
        r.err,
        "qrptool render: page 1 of 37795 x 378 pixels at 96 dpi is drawn at 76 dpi (29921 x 299 pixels)\n");
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(29921, 299));
    EXPECT_EQ(img.pixel(100, 100) & 0xFFFFFF, 0xFF0000u);
    // After scaling, the block ends at about 14960 pixels, so x 20000 lies beyond it and must be
    // white.
    EXPECT_EQ(img.pixel(20000, 100) & 0xFFFFFF, 0xFFFFFFu);

    const std::string pdf = (dir_ / "banner.pdf").string();
    r = run({"render", banner, "-o", pdf, "--format", "pdf"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The PDF keeps the full size, because 10 m is 28346.46 points and 10 cm is 283.46 points.
    EXPECT_NE(slurp(pdf).find("[0 0 28346.000000 283.000000]"), std::string::npos);  // 10 m x 10 cm
}

TEST_F(QrptoolRender, TextPrintsEachRecordPagesSeparatedByFormFeeds) {
    Result r = run({"text", report_});
    ASSERT_EQ(r.status, 0) << r.err;
    // Pages are joined by a form feed, and each page's text ends with a newline.
    EXPECT_EQ(r.out, "Grüße aus Köln\n\fSeite 2 – 9,99 €\n");
    r = run({"text", report_, "--pages", "2"});
    EXPECT_EQ(r.out, "Seite 2 – 9,99 €\n");
    r = run({"text", one_});
    EXPECT_EQ(r.out, "Grüße aus Köln\n");
    // Pages are counted across all the files named, in order: here two_, one_, two_, so pages 2
    // and 3 are one_ and then two_.
    r = run({"text", two_, one_, two_, "--pages", "2-3"});
    EXPECT_EQ(r.out, "Grüße aus Köln\n\fSeite 2 – 9,99 €\n");
}

TEST_F(QrptoolRender, BadArgumentsAndDamagedPagesFailWithOneLine) {
    std::vector<uint8_t> broken = page(QStringLiteral("x"));
    // Overwrites the 4 bytes at offset 4 of the first record after the 108-byte header with 6.
    uint32_t headerSize = 108, bad = 6;
    std::memcpy(broken.data() + headerSize + 4, &bad, 4);  // the first record after the header
    std::string damaged = write("damaged.emf", broken);
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::string png = (dir_ / "x.png").string();
    // The expected message only has to appear somewhere in stderr; each case must also exit with 1
    // and write exactly one line.
    for (const Case& c :
         {Case{{"render", report_, "-o", png, "--pages", "3"}, "outside"},
          Case{{"render", report_, "-o", png, "--pages", "2-1"}, "outside"},
          Case{{"render", report_, "-o", png, "--pages", "a-b"}, "page range"},
          Case{{"render", report_, "-o", png, "--format", "bmp"}, "format"},
          Case{{"render", report_, "-o", png, "--dpi", "0"}, "dpi"}, Case{{"render", report_}, "-o"},
          Case{{"render", report_, "-o", png, "--fit", "400"}, "--fit"},
          Case{{"render", report_, "-o", png, "--fit", "0x10"}, "--fit"},
          Case{{"render", report_, "-o", png, "--fit", "40x10", "--format", "svg"}, "--fit"},
          Case{{"render", damaged, "-o", png}, "page 1: Metadatei ist ungültig"},
          Case{{"text", damaged}, "page 1: Metadatei ist ungültig"},
          Case{{"text", (dir_ / "missing.qrp").string()}, "missing.qrp"},
          Case{{"text", one_, report_}, report_ + ": not an enhanced metafile"}}) {
        Result r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.args[0] << " " << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A compressed report of seven pages "Seite 1" ... "Seite 7" whose page 4 claims a metafile
// longer than its coded bytes can hold: pages are read on several threads, and the damaged one
// must be named while every other one is still read, in order.
TEST_F(QrptoolRender, ADamagedPageInTheMiddleIsNamedAndEveryOtherPageIsRead) {
    std::vector<std::string> args = {"pack", "--compress", "-o", (dir_ / "seven.qrp").string()};
    for (int n = 1; n <= 7; ++n)
        args.push_back(write("p" + std::to_string(n) + ".emf", page(QStringLiteral("Seite %1").arg(n))));
    Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string file = slurp(dir_ / "seven.qrp");
    // Follows the page chain from offset 128: the word at at + 4 points to the next page, so three
    // hops leave at pointing to page 4.
    size_t at = 128;
    for (int n = 1; n < 4; ++n)
        at = talvik::readLE<uint32_t>(reinterpret_cast<const uint8_t*>(file.data()) + at + 4);
    const uint32_t next = talvik::readLE<uint32_t>(reinterpret_cast<const uint8_t*>(file.data()) + at + 4);
    // The length claimed for page 4 is one more than eight times the bytes between at + 12 and the
    // next page's at - 4, which the existing comment calls more than those coded bytes can hold.
    // It is written at at + 8.
    const uint32_t tooLong = 8 * (next - 4 - uint32_t(at + 12)) + 1;
    std::memcpy(file.data() + at + 8, &tooLong, 4);
    const std::string damaged = write("seven-damaged.qrp", std::vector<uint8_t>(file.begin(), file.end()));
    auto namesPage4Once = [](const Result& r) {
        EXPECT_NE(r.err.find("page 4: page length"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    };

    r = run({"text", damaged});
    EXPECT_EQ(r.status, 1);
    // Page 4 keeps its place as an empty record, so its two form feeds stand next to each other
    // and the later pages keep their numbers.
    EXPECT_EQ(r.out, "Seite 1\n\fSeite 2\n\fSeite 3\n\f\fSeite 5\n\fSeite 6\n\fSeite 7\n");
    namesPage4Once(r);

    r = run({"search", damaged, "seite"});
    // Search exits with 2 when a page fails, yet it still prints the matches it found on the other
    // pages.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "1\n2\n3\n5\n6\n7\n");
    namesPage4Once(r);

    r = run({"render", damaged, "-o", (dir_ / "png").string()});
    EXPECT_EQ(r.status, 1);
    namesPage4Once(r);
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(fs::exists(dir_ / "png" / ("page-000" + std::to_string(n) + ".png")), n != 4) << n;

    const fs::path pdf = dir_ / "seven.pdf";
    r = run({"render", damaged, "-o", pdf.string(), "--format", "pdf"});
    EXPECT_EQ(r.status, 1);
    namesPage4Once(r);
    const std::string document = slurp(pdf);
    size_t pages = 0;
    // Counts page objects; the damaged page is left out, so six of seven remain.
    for (size_t p = document.find("/Type /Page\n"); p != std::string::npos;
         p = document.find("/Type /Page\n", p + 1))
        ++pages;
    EXPECT_EQ(pages, 6u);

    // The same pages as .emf files, page 4's first record damaged.
    std::vector<uint8_t> four = page(QStringLiteral("Seite 4"));
    const uint32_t badType = 6;
    // The same damage as in the earlier test, here at the fixed header size of 108.
    std::memcpy(four.data() + 108 + 4, &badType, 4);
    std::vector<std::string> text = {"text"};
    for (int n = 1; n <= 7; ++n)
        text.push_back(n == 4 ? write("p4-damaged.emf", four) : (dir_ / ("p" + std::to_string(n) + ".emf")).string());
    std::vector<std::string> render = text;
    render.front() = "render";
    // Same file list as the text run, with the command word changed and an output folder added.
    render.insert(render.end(), {"-o", (dir_ / "from-files").string()});
    auto namesDamagedPage4Once = [](const Result& r) {
        EXPECT_NE(r.err.find("page 4: Metadatei ist ungültig"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    };
    r = run(text);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "Seite 1\n\fSeite 2\n\fSeite 3\n\f\fSeite 5\n\fSeite 6\n\fSeite 7\n");
    namesDamagedPage4Once(r);
    r = run(render);
    EXPECT_EQ(r.status, 1);
    namesDamagedPage4Once(r);
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(fs::exists(dir_ / "from-files" / ("page-000" + std::to_string(n) + ".png")), n != 4) << n;
}

TEST_F(QrptoolRender, APdfWithoutADrawablePageLeavesTheFileThatWasThere) {
    const fs::path pdf = dir_ / "kept.pdf";
    // A file already exists at the target; a failed render must leave its three bytes as they
    // were.
    talvik::test::writeFile(pdf, std::vector<uint8_t>{'o', 'l', 'd'});
    std::vector<uint8_t> broken = page(QStringLiteral("x"));
    uint32_t bad = 6;
    std::memcpy(broken.data() + 108 + 4, &bad, 4);
    Result r = run({"render", write("broken.emf", broken), "-o", pdf.string(), "--format", "pdf"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(slurp(pdf), "old");
    // No file whose name starts with "kept.pdf." may remain in the folder after the failed run.
    for (const fs::directory_entry& e : fs::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find("kept.pdf."), std::string::npos)
            << "left behind: " << e.path();
}

TEST_F(QrptoolRender, HelpDescribesTheCommands) {
    for (const char* command : {"render", "text", "search"}) {
        Result r = run({command, "--help"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind(std::string("usage: qrptool ") + command, 0), 0u) << r.out;
    }
}

TEST_F(QrptoolRender, SearchListsTheMatchingPagesWithGrepsExitStatus) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // Matching ignores case by default, so "KÖLN" finds "Köln" on page 1. With --match-case,
    // "seite" misses and exits with 1. An empty pattern also finds nothing and exits with 1.
    // --json prints the page list, empty when nothing matched.
    for (const Case& c : {Case{{"KÖLN"}, "1\n", 0}, Case{{"€"}, "2\n", 0}, Case{{"e"}, "1\n2\n", 0},
                          Case{{"seite", "--match-case"}, "", 1}, Case{{"Seite", "--match-case"}, "2\n", 0},
                          Case{{"e", "--json"}, "{\"pages\":[1,2]}\n", 0},
                          Case{{"Brief", "--json"}, "{\"pages\":[]}\n", 1}, Case{{""}, "", 1}}) {
        std::vector<std::string> args = {"search", report_};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = run(args);
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << r.err;
        EXPECT_EQ(r.out, c.out) << c.args[0];
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(QrptoolRender, SearchErrorsExitWithTwo) {
    std::vector<uint8_t> broken = page(QStringLiteral("x"));
    uint32_t bad = 6;
    std::memcpy(broken.data() + 108 + 4, &bad, 4);
    std::string damaged = write("damaged.emf", broken);
    Result r = run({"pack", "-o", (dir_ / "d.qrp").string(), damaged, two_});
    ASSERT_EQ(r.status, 0) << r.err;
    // The damaged page is reported, the others are still searched.
    r = run({"search", (dir_ / "d.qrp").string(), "Seite"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "2\n");
    EXPECT_NE(r.err.find("page 1: Metadatei ist ungültig"), std::string::npos) << r.err;
    // A missing report, a missing pattern and the --regex case all exit with 2, write one line to
    // stderr and print nothing to stdout.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"search", (dir_ / "missing.qrp").string(), "x"},
          std::vector<std::string>{"search", report_},
          std::vector<std::string>{"search", report_, "x", "--regex"}}) {
        r = run(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

}  // namespace
