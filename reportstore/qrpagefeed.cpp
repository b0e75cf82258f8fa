/*
 * Runs one job per page on worker threads and delivers the results in page order on the calling
 * thread, through a ring of window slots. runInPageOrder is the engine: workers take page numbers
 * under one mutex, and the caller waits for each page's slot in turn. forEachPageInOrder builds on
 * it to hand expanded pages to a callback, naming the page in any Error.
 */
#include "reportstore/qrpagefeed.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/core/error.h"

namespace talvik {

unsigned pageWorkerCount() {
    return std::max(1u, std::thread::hardware_concurrency());
}

std::vector<int32_t> pageNumbers(int32_t first, int32_t last) {
    std::vector<int32_t> pages;
    for (int32_t n = first; n <= last; ++n) pages.push_back(n);
    return pages;
}

void forEachPageInOrder(TQRPageList& list, int32_t first, int32_t last,
                        const std::function<void(int32_t n, const Metafile& page)>& use) {
    using Page = std::unique_ptr<Metafile>;
    forEachPageInParallel<Page>(
        list, pageNumbers(first, last), [](int32_t, Page page) { return page; },
        [&](TQRPageResult<Page>& result) {
            try {
                if (result.error) std::rethrow_exception(result.error);
                // A fetch that gave nullptr (no such page) or an empty metafile is reported as an
                // invalid metafile, which the catch below then names with the page.
                if (!result.value || !*result.value) throwInvalidMetafile();
                use(result.page, **result.value);
            } catch (const Error& e) {
                throw Error(e.kind(), "page " + std::to_string(result.page) + ": " + e.what());
            }
            return true;
        });
}

size_t pageWindow() {
    return 4 * size_t(pageWorkerCount());
}

void runInPageOrder(int32_t first, int32_t last, size_t window, const std::function<void(int32_t n)>& job,
                    const std::function<bool(int32_t n)>& deliver) {
    if (last < first) return;
    std::mutex mutex;
    std::condition_variable changed;
    int32_t next = first;        // the next page a worker takes
    int32_t delivering = first;  // the next page to deliver
    std::vector<char> done(window, 0);
    bool stop = false;

    auto worker = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            changed.wait(lock, [&] {
                // A worker may take page next only while it lies within window pages of the next
                // page to deliver. With delivering 5 and window 16, pages 5 to 20 may run, so slot
                // next % window is free. int64_t keeps delivering + window from overflowing.
                return stop || next > last || int64_t(next) < int64_t(delivering) + int64_t(window);
            });
            if (stop || next > last) return;
            const int32_t n = next++;
            lock.unlock();
            job(n);
            lock.lock();
            done[size_t(n) % window] = 1;
            changed.notify_all();
        }
    };

    // No more threads than pages: for pages 3..4, count is the smaller of the core count and 2.
    const size_t count = std::min<size_t>(pageWorkerCount(), size_t(int64_t(last) - first + 1));
    std::vector<std::thread> workers;
    // Whatever way the walk ends, the workers are stopped and joined before the slots go.
    struct Join {
        std::vector<std::thread>& workers;
        std::mutex& mutex;
        std::condition_variable& changed;
        bool& stop;
        ~Join() {
            {
                std::lock_guard<std::mutex> lock(mutex);
                stop = true;
            }
            changed.notify_all();
            for (std::thread& t : workers) t.join();
        }
    } join{workers, mutex, changed, stop};
    for (size_t i = 0; i < count; ++i) workers.emplace_back(worker);

    for (int32_t n = first; n <= last; ++n) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return done[size_t(n) % window] != 0; });
        }
        // A walk that stops lets no further job start, so the window is not moved on.
        if (!deliver(n)) return;
        {
            std::lock_guard<std::mutex> lock(mutex);
            done[size_t(n) % window] = 0;
            // Moving delivering on lets a worker take page n + window, which reuses this slot.
            delivering = n + 1;
        }
        changed.notify_all();
    }
}

}  // namespace talvik
