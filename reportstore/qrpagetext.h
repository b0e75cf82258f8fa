#pragma once
// The text search over a report's pages: pages expanded and read on every core, and the text of
// the pages already read kept for the next search of the same report.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <unordered_map>
#include <vector>

#include "reportstore/qrpagelist.h"

namespace talvik {

// The text records of pages read before, page by page, up to a budget of bytes of text: a page
// that would go over it is not kept (and is read again by the next search). Used by one thread.
class TQRPageTextCache {
public:
    static constexpr size_t kDefaultBudget = size_t(32) << 20;
    explicit TQRPageTextCache(size_t budget = kDefaultBudget) : budget_(budget) {}

    const QStringList* Find(int32_t page) const;
    void Store(int32_t page, QStringList texts);
    void Clear();
    size_t Bytes() const { return bytes_; }

private:
    std::unordered_map<int32_t, QStringList> texts_;
    size_t bytes_ = 0;
    size_t budget_;
};

// The text of each text-output record of the page, in order, up to the first broken record; that
// record's error, if any, in broken.
QStringList PageTexts(const Metafile& page, std::exception_ptr& broken);

// Whether one of the records' texts holds text, as PageContainsText decides it for the page.
bool TextsContain(const QStringList& texts, const QString& text, bool matchCase);

// The pages first..last of list whose text holds text (PageContainsText), in ascending order.
// Pages in the cache are not read again; pages read whole are stored in it (no cache: nullptr). A
// page that cannot be read is passed to failed with its error and counts as a page without the
// text, unless the text stands before the fault: such a page is found (as PageContainsText, which
// stops at the first hit, finds it) and passed to failed all the same.
std::vector<int32_t> SearchPages(
    TQRPageList& list, int32_t first, int32_t last, const QString& text, bool matchCase,
    TQRPageTextCache* cache,
    const std::function<void(int32_t page, const std::exception_ptr& error)>& failed);

}  // namespace talvik
