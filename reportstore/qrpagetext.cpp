/*
 * Finds the report pages whose text contains a search string. SearchPages decides pages already
 * held in a TQRPageTextCache at once and hands the rest to forEachPageInParallel, where PageTexts
 * collects each page's text records and TextsContain tests them. Results come back to one
 * callback, which records hits, reports faults and stores fully read pages in the cache.
 */
#include "reportstore/qrpagetext.h"

#include <algorithm>

#include "platform/core/error.h"
#include "platform/metafile/pagetext.h"
#include "reportstore/qrpagefeed.h"

namespace talvik {

const QStringList* TQRPageTextCache::Find(int32_t page) const {
    auto it = texts_.find(page);
    return it == texts_.end() ? nullptr : &it->second;
}

void TQRPageTextCache::Store(int32_t page, QStringList texts) {
    size_t size = 0;
    // Estimated cost of the page: one QString object plus two bytes per UTF-16 unit of each text;
    // texts of 5 and 10 units cost 2*sizeof(QString)+30.
    for (const QString& t : texts) size += sizeof(QString) + size_t(t.size()) * sizeof(QChar);
    // A page already stored keeps its first entry, and a page over budget is dropped without
    // evicting others.
    if (texts_.count(page) || bytes_ + size > budget_) return;
    bytes_ += size;
    texts_.emplace(page, std::move(texts));
}

void TQRPageTextCache::Clear() {
    texts_.clear();
    bytes_ = 0;
}

QStringList PageTexts(const Metafile& page, std::exception_ptr& broken) {
    QStringList texts;
    // Cleared first so a reused pointer never carries an earlier page's error; exceptions other
    // than Error still propagate.
    broken = nullptr;
    try {
        forEachPageText(page, [&](QStringView text) {
            texts.append(text.toString());
            return true;
        });
    } catch (const Error&) {
        broken = std::current_exception();
    }
    return texts;
}

bool TextsContain(const QStringList& texts, const QString& text, bool matchCase) {
    if (text.isEmpty()) return false;
    const Qt::CaseSensitivity cs = matchCase ? Qt::CaseSensitive : Qt::CaseInsensitive;
    return std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(text, cs); });
}

std::vector<int32_t> SearchPages(
    TQRPageList& list, int32_t first, int32_t last, const QString& text, bool matchCase,
    TQRPageTextCache* cache,
    const std::function<void(int32_t page, const std::exception_ptr& error)>& failed) {
    std::vector<int32_t> found;
    std::vector<int32_t> toRead;
    for (int32_t n = first; n <= last; ++n) {
        const QStringList* texts = cache ? cache->Find(n) : nullptr;
        if (!texts)
            toRead.push_back(n);
        else if (TextsContain(*texts, text, matchCase))
            found.push_back(n);
    }
    struct Read {
        QStringList texts;
        bool found;
        std::exception_ptr broken;
    };
    forEachPageInParallel<Read>(
        list, toRead,
        [&](int32_t, std::unique_ptr<Metafile> page) {
            std::exception_ptr broken;
            QStringList texts = PageTexts(*page, broken);
            const bool hit = TextsContain(texts, text, matchCase);
            return Read{std::move(texts), hit, broken};
        },
        [&](TQRPageResult<Read>& result) {
            if (result.error) {
                if (failed) failed(result.page, result.error);
            } else if (result.value) {
                if (result.value->found) found.push_back(result.page);
                // A broken page can still be found from the texts before its fault, but it is not
                // cached, so the next search reads it again.
                if (result.value->broken) {
                    if (failed) failed(result.page, result.value->broken);
                } else if (cache) {
                    cache->Store(result.page, std::move(result.value->texts));
                }
            }
            return true;
        });
    // Cached hits were gathered before the read ones, so sorting restores ascending page order.
    std::sort(found.begin(), found.end());
    return found;
}

}  // namespace talvik
