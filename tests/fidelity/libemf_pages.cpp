// Writes pages of the kinds Windows programs record through GDI's metafile API, with libEMF (an
// independent implementation of that API) rather than a drawing program: a description in the
// header, mirrored mappings with turned text in both graphics modes, symbol-font text (Symbol, Wingdings 1 to
// 3, Webdings), clip art in MM_ANISOTROPIC with a small viewport, charts with axis titles.
//   libemf_pages OUTDIR   writes OUTDIR/libemf-NAME.emf for each page

#include <libEMF/emf.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A font as GDI programs create it; the height is negative, an em height in logical units.
HFONT font(HDC dc, const char* face, int height, int escapement, int orientation = -1,
           BYTE charSet = ANSI_CHARSET, int weight = FW_NORMAL) {
    LOGFONTA f;
    std::memset(&f, 0, sizeof f);
    f.lfHeight = height;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation < 0 ? escapement : orientation;
    f.lfWeight = weight;
    f.lfCharSet = charSet;
    f.lfQuality = DEFAULT_QUALITY;
    std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
    HFONT h = CreateFontIndirectA(&f);
    SelectObject(dc, h);
    return h;
}

void text(HDC dc, int x, int y, const std::string& s) {
    ExtTextOutA(dc, x, y, 0, nullptr, s.c_str(), UINT(s.size()), nullptr);
}

void solid(HDC dc, COLORREF fill, COLORREF line, int width = 1) {
    SelectObject(dc, CreateSolidBrush(fill));
    SelectObject(dc, CreatePen(PS_SOLID, width, line));
}

[[noreturn]] void fail(const std::string& path) {
    std::fprintf(stderr, "libemf_pages: cannot write %s\n", path.c_str());
    std::exit(1);
}

// libEMF's reference device: 1024 x 768 pixels over 320 x 240 mm.
constexpr double kPixelsPerMm = 3.2;
int devicePixels(int mm) {
    return int(mm * kPixelsPerMm);
}

// Frame in 0.01 mm.
struct Page {
    HDC dc;
    Page(const std::string& path, int widthMm, int heightMm, const char* description = nullptr) {
        RECT frame{0, 0, widthMm * 100, heightMm * 100};
        dc = CreateEnhMetaFileA(0, path.c_str(), &frame, description);
        if (!dc) fail(path);
    }
    ~Page() { DeleteEnhMetaFile(CloseEnhMetaFile(dc)); }
};

// libEMF has no SetGraphicsMode; GDI records the mode only in each text record (iGraphicsMode,
// at 24), so a page recorded in the advanced mode is the page with that field set to 2.
void advancedMode(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "r+b");
    if (!f) fail(path);
    std::vector<unsigned char> b;
    for (int c; (c = std::fgetc(f)) != EOF;) b.push_back((unsigned char)c);
    const auto u32 = [&b](size_t at) {
        return uint32_t(b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24);
    };
    for (size_t at = 0; at + 28 <= b.size() && u32(at + 4) >= 8; at += u32(at + 4))
        if (u32(at) == EMR_EXTTEXTOUTA || u32(at) == EMR_EXTTEXTOUTW) b[at + 24] = GM_ADVANCED;
    std::rewind(f);
    const bool written = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    if (std::fclose(f) != 0 || !written) fail(path);
}

// A bar chart recorded the way a statistics package records it: MM_ANISOTROPIC with y growing
// upwards (negative window extent, positive viewport extent), the vertical axis title at 2700.
void chart(const std::string& path) {
    Page page(path, 160, 100);
    HDC dc = page.dc;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, 0, 1000, nullptr);
    SetWindowExtEx(dc, 1600, -1000, nullptr);
    SetViewportExtEx(dc, devicePixels(160), devicePixels(100), nullptr);
    SetBkMode(dc, TRANSPARENT);
    solid(dc, RGB(0, 0, 0), RGB(0, 0, 0), 3);
    MoveToEx(dc, 200, 150, nullptr);
    LineTo(dc, 1500, 150);
    MoveToEx(dc, 200, 150, nullptr);
    LineTo(dc, 200, 900);
    const int bars[] = {420, 610, 300, 520, 700};
    const COLORREF colours[] = {RGB(47, 85, 151), RGB(197, 90, 17), RGB(84, 130, 53), RGB(47, 85, 151),
                                RGB(197, 90, 17)};
    for (int i = 0; i < 5; ++i) {
        solid(dc, colours[i], RGB(0, 0, 0));
        Rectangle(dc, 300 + 240 * i, 150 + bars[i], 460 + 240 * i, 150);
    }
    font(dc, "Arial", -40, 0);
    SetTextAlign(dc, TA_CENTER | TA_TOP);
    const char* labels[] = {"Leben", "Kfz", "Haftpflicht", "Hausrat", "Unfall"};
    for (int i = 0; i < 5; ++i) text(dc, 380 + 240 * i, 130, labels[i]);
    SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
    for (int v = 0; v <= 6; ++v) text(dc, 180, 150 + 100 * v - 12, std::to_string(10 * v));
    font(dc, "Arial", -60, 0, -1, ANSI_CHARSET, FW_BOLD);
    SetTextAlign(dc, TA_CENTER | TA_BASELINE);
    text(dc, 850, 940, "Beitrag nach Sparte");
    // The axis title: laid out to read bottom to top, centred on the axis.
    font(dc, "Arial", -50, 2700);
    SetTextAlign(dc, TA_CENTER | TA_BOTTOM);
    text(dc, 60, 525, "Tausend Euro");
}

// Text turned by 0, 45, 90 and 270 degrees under a mapping that mirrors y; with worldMirror a
// world transform mirrors y back, so that only the page mapping turns the text.
void mirroredText(const std::string& path, bool worldMirror) {
    Page page(path, 120, 100);
    HDC dc = page.dc;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1200, -1000, nullptr);
    SetViewportExtEx(dc, devicePixels(120), devicePixels(100), nullptr);
    SetWindowOrgEx(dc, 0, 1000, nullptr);
    SetBkMode(dc, TRANSPARENT);
    solid(dc, RGB(200, 0, 0), RGB(200, 0, 0));
    MoveToEx(dc, 50, 500, nullptr);
    LineTo(dc, 1150, 500);
    if (worldMirror) {
        const XFORM mirror{1, 0, 0, -1, 0, 1000};
        SetWorldTransform(dc, &mirror);
    }
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    const int angles[] = {0, 450, 900, 2700};
    for (int i = 0; i < 4; ++i) {
        font(dc, "Times New Roman", -60, angles[i]);
        text(dc, 150 + 250 * i, 500, "Gdi Text");
    }
}

// Clip art as an office gallery ships it: a description in the header, MM_ANISOTROPIC with a
// window of thousands of units on a small viewport, filled polygons, ellipses and a path.
void clipArt(const std::string& path) {
    Page page(path, 60, 45, "Microsoft Companion\0Meteo1.emf\0");
    HDC dc = page.dc;
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 6000, 4500, nullptr);
    SetViewportExtEx(dc, devicePixels(60), devicePixels(45), nullptr);
    solid(dc, RGB(255, 204, 0), RGB(204, 102, 0), 30);
    Ellipse(dc, 600, 500, 2600, 2500);
    for (int i = 0; i < 8; ++i) {  // rays: thin triangles pointing away from the sun
        const double a = i * 3.14159265 / 4, b = a + 0.12;
        const POINT ray[] = {{LONG(1600 + 1450 * std::cos(a)), LONG(1500 + 1450 * std::sin(a))},
                             {LONG(1600 + 1100 * std::cos(a - 0.12)), LONG(1500 + 1100 * std::sin(a - 0.12))},
                             {LONG(1600 + 1100 * std::cos(b)), LONG(1500 + 1100 * std::sin(b))}};
        Polygon(dc, ray, 3);
    }
    solid(dc, RGB(230, 230, 240), RGB(90, 90, 110), 25);
    BeginPath(dc);
    MoveToEx(dc, 1800, 3800, nullptr);
    const POINT cloud[] = {{1700, 3300}, {2200, 2800}, {2700, 3000}, {3000, 2300}, {4000, 2200},
                           {4300, 2900}, {5000, 2900}, {5400, 3400}, {5200, 3800}};
    PolyBezierTo(dc, cloud, 9);
    CloseFigure(dc);
    EndPath(dc);
    StrokeAndFillPath(dc);
    solid(dc, RGB(40, 110, 200), RGB(40, 110, 200));
    for (int i = 0; i < 5; ++i)
        Ellipse(dc, 2300 + 550 * i, 4000 - (i % 2) * 150, 2450 + 550 * i, 4300 - (i % 2) * 150);
}

// Text of a form: tenths of a millimetre, on baselines, without a background.
void formText(HDC dc) {
    SetMapMode(dc, MM_LOMETRIC);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
}

// A form with Wingdings check boxes and a formula in the Symbol font (A records, symbol codes).
void symbols(const std::string& path) {
    Page page(path, 120, 60);
    HDC dc = page.dc;
    formText(dc);
    const char* rows[] = {"Hausrat", "Kfz", "Leben", "Unfall"};
    const char boxes[] = {char(0xFE), char(0xFD), char(0xA8), char(0xFE)};
    for (int i = 0; i < 4; ++i) {
        font(dc, "Wingdings", -50, 0, -1, SYMBOL_CHARSET);
        text(dc, 50, -80 - 90 * i, std::string(1, boxes[i]));
        font(dc, "Arial", -45, 0);
        text(dc, 130, -80 - 90 * i, rows[i]);
    }
    font(dc, "Wingdings", -70, 0, -1, SYMBOL_CHARSET);
    text(dc, 600, -100, "\x28\x2A\x51\xFC\xFB");  // telephone, envelope, aeroplane, check, cross
    font(dc, "Symbol", -70, 0, -1, SYMBOL_CHARSET);
    text(dc, 600, -250, "a + b \xA3 \xE5 p\xD7r\xB2");
    font(dc, "Symbol", -70, 0, -1, SYMBOL_CHARSET);
    text(dc, 600, -380, "\x44 = \x62\xB2 \xB3 0");
}

// Rows in the other picture fonts a form or a brochure uses: Wingdings 2 boxes, marks and
// numbers, Wingdings 3 arrows and triangles, Webdings pictures (A records, symbol codes).
void dingbats(const std::string& path) {
    Page page(path, 120, 60);
    HDC dc = page.dc;
    formText(dc);
    struct Row {
        const char* face;
        const char* codes;
    };
    const Row rows[] = {
        {"Wingdings 2", "\x52\x54\xA3\x51 \x4F\x50 \x6A\x6B\x6C \x98\xA2"},
        {"Wingdings 3", "\x21\x22\x23\x24 \x70\x71\x74\x75 \x86\xC6"},
        {"Webdings", "\x61\x63\x72 \x48\x8E\xC8 \xCA\xCF\xE9"},
    };
    for (int i = 0; i < 3; ++i) {
        font(dc, "Arial", -40, 0);
        text(dc, 50, -110 - 150 * i, rows[i].face);
        font(dc, rows[i].face, -70, 0, -1, SYMBOL_CHARSET);
        text(dc, 350, -110 - 150 * i, rows[i].codes);
    }
}

// Text turned in MM_HIMETRIC (y up) by every quarter, with its reference points marked.
void himetricText(const std::string& path) {
    Page page(path, 100, 100);
    HDC dc = page.dc;
    SetMapMode(dc, MM_HIMETRIC);
    SetBkMode(dc, TRANSPARENT);
    solid(dc, RGB(0, 0, 200), RGB(0, 0, 200));
    Rectangle(dc, 4900, -4900, 5100, -5100);
    SetTextAlign(dc, TA_LEFT | TA_BASELINE);
    const int angles[] = {0, 900, 1800, 2700};
    for (int a : angles) {
        font(dc, "Courier New", -600, a);
        text(dc, 5000, -5000, "Winkel");
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs("usage: libemf_pages OUTDIR\n", argc == 2 ? stdout : stderr);
        return argc == 2 ? 0 : 1;
    }
    const std::string out = std::string(argv[1]) + "/libemf-";
    chart(out + "chart-compatible.emf");
    chart(out + "chart-advanced.emf");
    advancedMode(out + "chart-advanced.emf");
    mirroredText(out + "mirrored-compatible.emf", false);
    mirroredText(out + "mirrored-advanced.emf", false);
    advancedMode(out + "mirrored-advanced.emf");
    mirroredText(out + "world-mirrored-advanced.emf", true);
    advancedMode(out + "world-mirrored-advanced.emf");
    clipArt(out + "clipart.emf");
    symbols(out + "symbols.emf");
    dingbats(out + "dingbats.emf");
    himetricText(out + "himetric-text.emf");
    return 0;
}
