/*
 * Implements the page source of the drawing commands, the one-line error reporter for their page
 * work, and --pages parsing. PageSource decides once, in its constructor, whether it holds a
 * loaded report or a list of metafile paths; count() and metafile() follow that choice, and
 * metafile() reads a page's file only when that page is asked for.
 */
#include "tools/qrptool/pages.h"

#include <charconv>
#include <iostream>

#include "platform/core/error.h"
#include "platform/core/littleendian.h"
#include "platform/core/stream.h"
#include "tools/qrptool/args.h"
#include "tools/qrptool/report.h"

namespace qrptool {

namespace {
bool looksLikeEmf(const std::string& path) {
    talvik::TFileStream file(path, talvik::TFileStream::Mode::OpenRead);
    uint8_t head[44];
    // A file shorter than the 44 bytes read is no metafile; the type word at offset 0 and the
    // signature at offset 40 must both match.
    if (file.Read(head, sizeof head) != int64_t(sizeof head)) return false;
    return talvik::readLE<uint32_t>(head) == talvik::EmfHeader::kType &&
           talvik::readLE<uint32_t>(head + 40) == talvik::EmfHeader::kSignature;
}
}  // namespace

PageSource::PageSource(const std::vector<std::string>& paths) {
    // A single argument that is not a metafile is loaded as a report; with several, every one must
    // be a metafile, so a report among them throws.
    if (paths.size() == 1 && !looksLikeEmf(paths.front())) {
        report_ = loadReport(paths.front());
        return;
    }
    for (const std::string& path : paths)
        if (!looksLikeEmf(path)) throw talvik::Error(talvik::Error::Kind::Corrupt, path + ": not an enhanced metafile");
    metafiles_ = paths;
}

int32_t PageSource::count() const {
    return report_ ? report_->PageCount() : int32_t(metafiles_.size());
}

std::unique_ptr<talvik::Metafile> PageSource::metafile(int32_t n) const {
    // Pages count from 1; a number outside 1..count() gives null instead of a file read.
    if (n < 1 || n > count()) return nullptr;
    const std::string& path = metafiles_[size_t(n - 1)];
    auto page = std::make_unique<talvik::Metafile>();
    try {
        page->loadFromBytes(talvik::readWholeFile(path));
    } catch (const talvik::Error& e) {
        throw talvik::Error(e.kind(), "page " + std::to_string(n) + ": " + path + ": " + e.what());
    }
    return page;
}

void reportError(const std::string& command, const std::exception_ptr& error) {
    std::string message;
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        message = "out of memory";
    } catch (const std::exception& e) {
        message = e.what();
    } catch (...) {
        message = "unexpected error";
    }
    // Line breaks in the message become spaces so the error stays on one line.
    for (char& ch : message)
        if (ch == '\n' || ch == '\r') ch = ' ';
    std::cerr << "qrptool " << command << ": " << message << "\n";
}

std::pair<int32_t, int32_t> pageRange(const std::optional<std::string>& text, int32_t count) {
    if (!text) return {1, count};
    const std::string& s = *text;
    auto number = [&](std::string_view part, int32_t fallback) {
        if (part.empty()) return fallback;
        int32_t v = 0;
        auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v);
        // Trailing text such as "3x", or a number too big for int32, is a usage error.
        if (ec != std::errc() || end != part.data() + part.size())
            usageError("bad page range " + s + " (use A-B)");
        return v;
    };
    size_t dash = s.find('-');
    int32_t a, b;
    if (dash == std::string::npos) {
        // A single number N means pages N-N, so "5" gives 5-5.
        a = b = number(s, -1);
    } else {
        // A missing end defaults to 1 or count: with 12 pages, "3-" gives 3-12, "-4" gives 1-4 and
        // "-" alone every page.
        a = number(std::string_view(s).substr(0, dash), 1);
        b = number(std::string_view(s).substr(dash + 1), count);
    }
    // With 12 pages, "0", "13", "5-3" and an empty text are all rejected here.
    if (s.empty() || a < 1 || b < a || b > count)
        usageError("page range " + s + " is outside the report's pages 1-" + std::to_string(count));
    return {a, b};
}

}  // namespace qrptool
