/*
 * Tests the preview control on its own, without the window. It covers binding to a printer object,
 * paging, the zoom limits and their worked numbers, and messages the printer object posts. It also
 * covers teardown in either order and DrawPreviewPage, the free function that paints a page with
 * its frame and shadow. Control tests load a five-page A4 report, written by the fixture, into a
 * fresh printer object. ShownPage reads the left bound of the shown metafile's header, which these
 * tests compare with page numbers.
 */
#include "preview/qrpreview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <memory>

#include "platform/metafile/metafile.h"
#include "reportstore/qrprinter.h"
#include "tests/preview/fixtures.h"

namespace talvik {
namespace {

using testing::EnsureApplication;
using testing::WriteReport;

class PreviewControl : public ::testing::Test {
protected:
    void SetUp() override {
        EnsureApplication();
        ASSERT_TRUE(dir.isValid());
        file = WriteReport(dir, "five.qrp", 5);
    }

    // Each call gives a new printer object built on the fixture's report; the caller owns it.
    std::unique_ptr<TQRPrinter> LoadedPrinter(const QString& path) {
        auto printer = std::make_unique<TQRPrinter>(&report);
        printer->Load(QFile::encodeName(path).toStdString());
        return printer;
    }

    int ShownPage(const TQRPreview& preview) {
        const Metafile* m = preview.PreviewImage()->Metafile();
        // 0 when the image holds no metafile.
        return m ? m->header().bounds.left : 0;
    }

    QTemporaryDir dir;
    QString file;
    TQRCustomReport report;
};

TEST_F(PreviewControl, BindingMakesTheControlTheClientAndShowsPageOne) {
    auto printer = LoadedPrinter(file);
    TQRPreview preview(nullptr);
    preview.SetQRPrinter(printer.get());
    EXPECT_EQ(printer->Client(), &preview);
    EXPECT_TRUE(printer->ShowingPreview());
    EXPECT_EQ(preview.PageNumber(), 1);
    EXPECT_EQ(ShownPage(preview), 1);
    preview.SetPageNumber(4);
    EXPECT_EQ(ShownPage(preview), 4);
    // The image keeps its own page number in step with the control.
    EXPECT_EQ(preview.PreviewImage()->PageNumber(), 4);
}

TEST_F(PreviewControl, PagesOutOfRangeAreIgnored) {
    auto printer = LoadedPrinter(file);
    TQRPreview preview(nullptr);
    preview.SetQRPrinter(printer.get());
    preview.SetPageNumber(3);
    // 6 is one past the last of five; every request here leaves both the page number and the shown
    // page at 3.
    for (int page : {0, -1, 6, 1000}) {
        preview.SetPageNumber(page);
        EXPECT_EQ(preview.PageNumber(), 3) << page;
        EXPECT_EQ(ShownPage(preview), 3) << page;
    }
}

TEST_F(PreviewControl, ZoomOutsideTwoToTwoThousandIsRejected) {
    const struct {
        int value;
        bool accepted;
    } cases[] = {{1, false}, {2001, false}, {-5, false}, {2, true}, {2000, true}};
    // Only 2 to 2000 inclusive is accepted; a rejected value keeps both the zoom and the width-fit
    // state.
    for (const auto& c : cases) {
        TQRPreview preview(nullptr);
        preview.ZoomToWidth();  // 250 wide without a printer object: round(250 / 215.9 * 95)
        ASSERT_EQ(preview.Zoom(), 110);
        preview.SetZoom(c.value);
        EXPECT_EQ(preview.Zoom(), c.accepted ? c.value : 110) << c.value;
        EXPECT_EQ(preview.ZoomState(), c.accepted ? qrZoomOther : qrZoomToWidth) << c.value;
    }
}

TEST_F(PreviewControl, WorkedExampleWithAnA4Report) {
    auto printer = LoadedPrinter(file);
    ASSERT_EQ(printer->PaperWidthValue(), 2100);
    TQRPreview preview(nullptr);
    preview.SetQRPrinter(printer.get());
    preview.resize(789, 548);
    preview.ZoomToFit();
    // Fit takes the smaller of the width and height ratios, as in the formula below. The height
    // gives round(548 / 1123 * 95) = 46 against 94 for the width.
    EXPECT_EQ(preview.Zoom(), 46);
    EXPECT_EQ(preview.ZoomState(), qrZoomToFit);
    // The image is XSize(2100 / 100 * 46) + 4 = 369 wide, by the landscape rule below. It is
    // centred, so (789 - 369) / 2 = 210 and (548 - 520) / 2 = 14.
    EXPECT_EQ(preview.PreviewImage()->size(), QSize(369, 520));
    EXPECT_EQ(preview.PreviewImage()->pos(), QPoint(210, 14));
    EXPECT_EQ(preview.PreviewImage()->Zoom(), 46);
    preview.ZoomToWidth();
    EXPECT_EQ(preview.Zoom(), 89);
    EXPECT_EQ(preview.ZoomState(), qrZoomToWidth);
}

TEST_F(PreviewControl, FitBelowTwoKeepsTheZoomButSetsTheMode) {
    TQRPreview preview(nullptr);
    preview.SetZoom(150);
    preview.resize(3, 3);
    // A 3 x 3 control would fit below the lower limit of 2, so the zoom stays at 150 while the
    // state still becomes fit.
    preview.ZoomToFit();
    EXPECT_EQ(preview.Zoom(), 150);
    EXPECT_EQ(preview.ZoomState(), qrZoomToFit);
}

TEST_F(PreviewControl, FittedZoomFollowsTheSizeAndPercentageSurvivesIt) {
    auto printer = LoadedPrinter(file);
    TQRPreview preview(nullptr);
    preview.SetQRPrinter(printer.get());
    preview.resize(789, 548);
    preview.show();
    preview.ZoomToFit();
    preview.resize(789, 1096);
    QApplication::processEvents();
    EXPECT_EQ(preview.Zoom(), 93);  // min(round(789 / 794 * 95), round(1096 / 1123 * 95))
    // Setting a percentage ends the fitted state, so the later resize leaves 150.
    preview.SetZoom(150);
    preview.resize(400, 400);
    QApplication::processEvents();
    EXPECT_EQ(preview.Zoom(), 150);
}

TEST_F(PreviewControl, LandscapePaperGivesALandscapeImage) {
    const QString landscape = WriteReport(dir, "wide.qrp", 2, 297, 210);
    auto printer = LoadedPrinter(landscape);
    ASSERT_EQ(printer->Orientation(), poLandscape);
    TQRPreview preview(nullptr);
    preview.SetQRPrinter(printer.get());
    preview.SetZoom(50);
    EXPECT_GT(preview.PreviewImage()->width(), preview.PreviewImage()->height());
    EXPECT_EQ(preview.PreviewImage()->width(), 565);  // XSize(2970 / 100 * 50) + 4
}

TEST_F(PreviewControl, PageAvailableFetchesOnlyTheShownPage) {
    // A printer object bound before it holds pages leaves the image blank until page 1 arrives.
    TQRPrinter printer(&report);
    TQRPreview preview(nullptr);
    std::vector<int> seen;
    preview.OnPageAvailable = [&](QObject* sender, int n) {
        EXPECT_EQ(sender, &preview);
        seen.push_back(n);
    };
    preview.SetQRPrinter(&printer);
    printer.Load(QFile::encodeName(file).toStdString());
    ASSERT_FALSE(preview.PreviewImage()->ImageOK());

    // A page-available message for page 2 reaches the handler but fetches nothing, since page 1 is
    // the page shown.
    QCoreApplication::postEvent(&preview, new TQRMessageEvent(CM_QRPAGEAVAILABLE, 2, 0));
    QCoreApplication::sendPostedEvents(&preview);
    EXPECT_FALSE(preview.PreviewImage()->ImageOK());

    printer.SetAvailablePages(1);  // posts 1025 with 1 to its client
    QCoreApplication::sendPostedEvents(&preview);
    EXPECT_TRUE(preview.PreviewImage()->ImageOK());
    EXPECT_EQ(ShownPage(preview), 1);
    // The handler saw both messages, with the control as sender.
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
}

TEST_F(PreviewControl, ProgressReachesTheOwnerOnlyWhenAssigned) {
    TQRPrinter printer(&report);
    TQRPreview preview(nullptr);
    preview.SetQRPrinter(&printer);
    printer.SetProgress(10);  // unassigned: ignored
    // Progress arrives as a posted message, so it is delivered here.
    QCoreApplication::sendPostedEvents(&preview);
    int progress = -1;
    preview.OnProgressUpdate = [&](QObject*, int p) { progress = p; };
    printer.SetProgress(42);
    QCoreApplication::sendPostedEvents(&preview);
    EXPECT_EQ(progress, 42);
}

TEST_F(PreviewControl, BindingASecondPrinterReleasesTheFirstOnlyIfItWasOurs) {
    auto first = LoadedPrinter(file);
    auto second = LoadedPrinter(file);
    TQRPreview preview(nullptr);
    preview.SetQRPrinter(first.get());
    preview.SetQRPrinter(second.get());
    // Binding the second printer object released the first.
    EXPECT_EQ(first->Client(), nullptr);
    EXPECT_FALSE(first->ShowingPreview());
    EXPECT_EQ(second->Client(), &preview);
    EXPECT_TRUE(second->ShowingPreview());

    // The second printer object now shows elsewhere; letting go must not take it from there.
    QObject elsewhere;
    second->SetClient(&elsewhere);
    preview.SetQRPrinter(first.get());
    EXPECT_EQ(second->Client(), &elsewhere);
    EXPECT_TRUE(second->ShowingPreview());
}

TEST_F(PreviewControl, PrinterDestroyedFirstLeavesNothingDangling) {
    auto printer = LoadedPrinter(file);
    auto preview = std::make_unique<TQRPreview>(nullptr);
    preview->SetQRPrinter(printer.get());
    printer.reset();
    // Both the control and its image drop their pointers when the printer object goes.
    EXPECT_EQ(preview->QRPrinter(), nullptr);
    EXPECT_EQ(preview->PreviewImage()->QRPrinter(), nullptr);
    preview->SetPageNumber(2);  // no printer object: ignored
    preview->ZoomToFit();
    preview.reset();  // touches nothing of the printer object (checked by the sanitizer build)
}

TEST_F(PreviewControl, ControlDestroyedFirstReleasesThePrinter) {
    auto printer = LoadedPrinter(file);
    {
        TQRPreview preview(nullptr);
        preview.SetQRPrinter(printer.get());
    }
    // Going out of scope unbinds the printer object.
    EXPECT_EQ(printer->Client(), nullptr);
    EXPECT_FALSE(printer->ShowingPreview());
}

// Handlers are copied into the image when binding. OnClick set before binding fires with the image
// as sender, while OnMouseDown set afterwards never reaches it.
TEST_F(PreviewControl, PointerHandlersAreCopiedWhenBinding) {
    auto printer = LoadedPrinter(file);
    TQRPreview preview(nullptr);
    preview.resize(400, 400);
    QObject* clickedBy = nullptr;
    preview.Handlers.OnClick = [&](QObject* sender) { clickedBy = sender; };
    preview.SetQRPrinter(printer.get());
    bool downAfterBinding = false;
    preview.Handlers.OnMouseDown = [&](QObject*, QMouseEvent*) { downAfterBinding = true; };
    preview.show();
    QTest::mouseClick(preview.PreviewImage(), Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clickedBy, preview.PreviewImage());
    EXPECT_FALSE(downAfterBinding);
}

// Pixel checks of the GDI rectangle rules on a 40 x 30 rectangle.
TEST(DrawPreviewPage, FrameOnlyDrawsGroundFrameAndShadow) {
    EnsureApplication();
    const QColor grey(0x80, 0x80, 0x80);
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(grey);
    {
        QPainter p(&image);
        // With no page and frame-only set, the white ground, the black frame and the shadow are
        // still painted.
        DrawPreviewPage(nullptr, p, QRect(0, 0, 40, 30), true);
    }
    const struct {
        int x, y;
        QColor colour;
    } pixels[] = {
        {0, 0, Qt::black},   {37, 0, Qt::black},  {0, 27, Qt::black},  {37, 27, Qt::black},  // frame corners
        {1, 1, Qt::white},   {36, 26, Qt::white}, {20, 15, Qt::white},                       // ground
        {38, 0, grey},       {38, 1, grey},       {38, 2, Qt::black},  {39, 29, Qt::black},  // right shadow
        {0, 28, grey},       {1, 29, grey},       {2, 28, Qt::black},  {20, 29, Qt::black},  // bottom shadow
        {38, 27, Qt::black}, {37, 28, Qt::black},
    };
    for (const auto& px : pixels) EXPECT_EQ(image.pixelColor(px.x, px.y), px.colour) << px.x << "," << px.y;
}

TEST(DrawPreviewPage, NothingWithoutPageUnlessFrameOnly) {
    EnsureApplication();
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::gray);
    QImage before = image;
    {
        QPainter p(&image);
        DrawPreviewPage(nullptr, p, QRect(0, 0, 40, 30), false);
    }
    // Without a page and without frame-only, no pixel changes.
    EXPECT_EQ(image, before);
}

TEST(DrawPreviewPage, PageIsStretchedInsideTheFrame) {
    EnsureApplication();
    Metafile page;
    page.loadFromBytes(testing::PageEmf(210, 297, 1));  // black over its left half
    QImage image(104, 144, QImage::Format_RGB32);
    image.fill(Qt::gray);
    {
        QPainter p(&image);
        // The rectangle covers 2..101 by 2..141. The frame starts at its corner, the page is drawn
        // inside the frame, and the shadow corner lands on the rectangle's last pixel.
        DrawPreviewPage(&page, p, QRect(2, 2, 100, 140), false);
    }
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::black));      // frame
    EXPECT_EQ(image.pixelColor(25, 70), QColor(Qt::black));    // the page's black left half
    EXPECT_EQ(image.pixelColor(75, 70), QColor(Qt::white));    // ground on the right half
    EXPECT_EQ(image.pixelColor(103, 143), QColor(Qt::gray));   // outside the rectangle
    EXPECT_EQ(image.pixelColor(101, 141), QColor(Qt::black));  // shadow corner
}

}  // namespace
}  // namespace talvik
