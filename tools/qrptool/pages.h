#pragma once
// Pages for the drawing commands (render, text): a report file's pages or a single .emf file,
// and the --pages A-B range over them.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "platform/core/error.h"
#include "platform/metafile/metafile.h"
#include "reportstore/qrpagelist.h"

namespace qrptool {

class PageSource {
public:
    // A report file, or an enhanced metafile recognised by its header; throws naming the file.
    explicit PageSource(const std::string& path);
    int32_t count() const;
    std::unique_ptr<talvik::Metafile> page(int32_t n);

private:
    std::unique_ptr<talvik::TQRPageList> report_;
    std::unique_ptr<talvik::Metafile> single_;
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

// "N" or "A-B" (either end may be left out: "A-", "-B"), checked against 1..count.
// No range: every page. Throws a usage error for anything else.
std::pair<int32_t, int32_t> pageRange(const std::optional<std::string>& text, int32_t count);

}  // namespace qrptool
