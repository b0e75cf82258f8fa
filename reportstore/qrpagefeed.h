#pragma once
// Pages of a report fetched, expanded and worked on by a few threads (as many as the machine has
// cores), their results handed back on the calling thread in page order. Each page is coded on
// its own, so pages expand independently; only copying a record out of the page list takes the
// list's lock (TQRPageList::ReadPageRecord), the rest runs on the worker.
//
// Workers run at most a few pages ahead of the page being delivered, so memory stays bounded
// however long the report is.

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/metafile/metafile.h"
#include "reportstore/qrpagelist.h"

namespace talvik {

// What one page gave: the work's value, or the error that stopped it (damage names the page);
// neither when the number is not a page of the report.
template <typename T>
struct TQRPageResult {
    int32_t page = 0;
    std::optional<T> value;
    std::exception_ptr error;
};

// The threads a parallel walk over pages uses: the machine's cores, at least one.
unsigned pageWorkerCount();

// Runs job(n) for n in first..last (indexes) on worker threads and then deliver(n) on the calling thread,
// in order of n. job must not throw. deliver(n) runs only after job(n) has returned, and job(n)
// only once deliver(n - window) has, window being a few pages per worker; the slot n % window is
// thus the page's alone between them. deliver returning false or throwing stops the walk: no job
// starts any more, and the call returns (or rethrows) once the running ones are done.
void runInPageOrder(int32_t first, int32_t last, size_t window, const std::function<void(int32_t n)>& job,
                    const std::function<bool(int32_t n)>& deliver);

// The window runInPageOrder is given by forEachInParallel.
size_t pageWindow();

// Fetches the given pages with fetch(n) in parallel (nullptr: n is no page), runs work(n, page) on
// the worker that fetched page n, and hands each page's result to deliver on the calling thread,
// in the order of pages. deliver returns false to stop.
template <typename T>
void forEachInParallel(const std::vector<int32_t>& pages,
                       const std::function<std::unique_ptr<Metafile>(int32_t n)>& fetch,
                       const std::function<T(int32_t n, std::unique_ptr<Metafile> page)>& work,
                       const std::function<bool(TQRPageResult<T>& result)>& deliver) {
    const size_t window = pageWindow();
    std::vector<TQRPageResult<T>> held(window);
    runInPageOrder(
        0, int32_t(pages.size()) - 1, window,
        [&](int32_t i) {
            TQRPageResult<T>& slot = held[size_t(i) % window];
            slot = TQRPageResult<T>{};
            slot.page = pages[size_t(i)];
            try {
                if (std::unique_ptr<Metafile> page = fetch(slot.page))
                    slot.value.emplace(work(slot.page, std::move(page)));
            } catch (...) {
                slot.error = std::current_exception();
            }
        },
        [&](int32_t i) {
            TQRPageResult<T>& slot = held[size_t(i) % window];
            bool more = deliver(slot);
            slot = TQRPageResult<T>{};
            return more;
        });
}

// The walk above over the pages of list; only copying a page's record out takes the list's lock.
template <typename T>
void forEachPageInParallel(TQRPageList& list, const std::vector<int32_t>& pages,
                           const std::function<T(int32_t n, std::unique_ptr<Metafile> page)>& work,
                           const std::function<bool(TQRPageResult<T>& result)>& deliver) {
    forEachInParallel<T>(
        pages,
        [&list](int32_t n) -> std::unique_ptr<Metafile> {
            std::optional<TQRPageRecord> record = list.ReadPageRecord(n);
            return record ? TQRPageList::DecodePage(std::move(*record)) : nullptr;
        },
        work, deliver);
}

// The page numbers first..last, for the walk above.
std::vector<int32_t> pageNumbers(int32_t first, int32_t last);

// Pages first..last handed to use(n, page) in order on the calling thread, read and expanded
// ahead on every core. The first page that cannot be read, or whose use throws an Error, ends
// the walk with that error, named "page N: ..."; the pages before it have been used.
void forEachPageInOrder(TQRPageList& list, int32_t first, int32_t last,
                        const std::function<void(int32_t n, const Metafile& page)>& use);

}  // namespace talvik
