#pragma once
// Pages for the drawing commands (render, text, search): a report file's pages or enhanced
// metafiles, one page each, and the --pages A-B range over them.

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/error.h"
#include "platform/metafile/metafile.h"
#include "reportstore/qrpagefeed.h"
#include "reportstore/qrpagelist.h"

namespace qrptool {

class PageSource {
public:
    // One report file, or enhanced metafiles recognised by their headers; throws naming the file.
    explicit PageSource(const std::vector<std::string>& paths);
    int32_t count() const;

    // Pages first..last: work(n, page) runs for each as it is read (pages are read, expanded
    // and worked on by every core), and deliver gets the results in page order on the calling
    // thread; it returns false to stop.
    template <typename T>
    void each(int32_t first, int32_t last,
              const std::function<T(int32_t n, std::unique_ptr<talvik::Metafile> page)>& work,
              const std::function<bool(talvik::TQRPageResult<T>& result)>& deliver) {
        if (report_)
            talvik::forEachPageInParallel<T>(*report_, talvik::pageNumbers(first, last), work, deliver);
        else
            talvik::forEachInParallel<T>(
                talvik::pageNumbers(first, last), [this](int32_t n) { return metafile(n); }, work, deliver);
    }

private:
    // Page n of the metafiles given, read from its file.
    std::unique_ptr<talvik::Metafile> metafile(int32_t n) const;

    std::unique_ptr<talvik::TQRPageList> report_;
    std::vector<std::string> metafiles_;
};

// Runs draw for page n; an error it raises names the page.
template <typename F>
void onPage(int32_t n, F&& draw) {
    try {
        draw();
    } catch (const talvik::Error& e) {
        throw talvik::Error(e.kind(), "page " + std::to_string(n) + ": " + e.what());
    }
}

// Says on standard error, in one line, what stopped a command's work on a page:
// "qrptool COMMAND: MESSAGE".
void reportError(const std::string& command, const std::exception_ptr& error);

// "N" or "A-B" (either end may be left out: "A-", "-B"), checked against 1..count.
// No range: every page. Throws a usage error for anything else.
std::pair<int32_t, int32_t> pageRange(const std::optional<std::string>& text, int32_t count);

}  // namespace qrptool
