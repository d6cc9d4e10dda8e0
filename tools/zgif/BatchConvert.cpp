/*
 * Runs a piece of work over a list of items on several threads, while the calling thread keeps the
 * progress line moving. The workers draw item numbers from one shared counter, so a slow item
 * holds up only its own thread. One mutex covers the counts, the error stream and the status line;
 * the work itself runs outside it and writes to a private buffer. Failures are stored by item
 * number, so the closing list follows the order of the input and not the order of finishing.
 */
#include "tools/zgif/BatchConvert.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <ostream>
#include <sstream>
#include <system_error>
#include <thread>

#include "converter/StatusLine.h"
#include "platform/Threads.h"

namespace zandrel {

namespace {

// How often the progress line's clock moves while no file finishes.
constexpr auto ProgressInterval = std::chrono::milliseconds(200);

}  // namespace

unsigned DefaultJobs() { return static_cast<unsigned>(UsableProcessors()); }

int RunBatch(const std::vector<TBatchItem>& items, unsigned jobs, const TBatchWork& work, std::ostream& err,
             bool progress, const std::string& command) {
    const auto started = std::chrono::steady_clock::now();
    // Sized once and never grown, so an item's slot stays in place while workers fill others. An
    // empty slot means the item succeeded.
    std::vector<std::string> failures(items.size());
    std::atomic<size_t> next{0};
    std::mutex lock;  // guards err, the status line and the counts
    std::condition_variable changed;
    size_t done = 0, failed = 0;
    TStatusLine line(err);

    // Reads done and failed, so the caller must hold lock once threads are running.
    const auto status = [&] {
        return command + ": " + std::to_string(done) + " of " + std::to_string(items.size()) + " done, " +
               std::to_string(failed) + " failed, " + ElapsedText(std::chrono::steady_clock::now() - started);
    };
    const auto worker = [&] {
        // The atomic increment hands each index to one worker only. A worker stops when it draws
        // an index past the end.
        for (size_t i = next++; i < items.size(); i = next++) {
            std::ostringstream messages;
            std::string failure;
            try {
                failure = work(items[i], messages);
            } catch (const std::exception& e) {
                failure = e.what();
                messages << command << ": " << items[i].Input << ": " << failure << '\n';
            } catch (...) {
                failure = "unknown error";
                messages << command << ": " << items[i].Input << ": " << failure << '\n';
            }
            std::lock_guard<std::mutex> guard(lock);
            const std::string text = messages.str();
            if (!text.empty()) {
                // The progress line is taken away first, or the messages would be appended to it.
                line.Clear();
                err << text;
                err.flush();
            }
            ++done;
            if (!failure.empty()) {
                ++failed;
                failures[i] = failure;
            }
            if (progress) line.Show(status());
            changed.notify_one();
        }
    };

    // Asking for 8 jobs with 3 items gives 3, and 0 jobs gives 1. The inner maximum keeps the
    // upper bound at 1 for an empty list, since clamp needs bounds in order.
    jobs = static_cast<unsigned>(std::clamp<size_t>(jobs, 1, std::max<size_t>(items.size(), 1)));
    // The line stands before any file can finish, so a message always replaces it and it follows.
    if (progress) line.Show(status());
    std::vector<std::thread> threads;
    threads.reserve(jobs);
    for (unsigned i = 0; i < jobs; ++i) {
        // A system that gives fewer threads than asked gets the work done by those it gives.
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break;
        }
    }
    // When no thread could be started, the calling thread does all the items here and the wait
    // below ends at once.
    if (threads.empty()) worker();
    {
        std::unique_lock<std::mutex> guard(lock);
        // The wait gives up the lock while it sleeps. A timeout or a stray wake-up merely redraws
        // the line, because done is tested again.
        while (done < items.size()) {
            if (progress) line.Show(status());
            changed.wait_for(guard, ProgressInterval);
        }
        if (progress) line.Show(status());
        line.Finish();
    }
    // The workers use this function's locals by reference, so they must end before it returns.
    // After the joins the counts and failures are read without the lock.
    for (std::thread& thread : threads) thread.join();

    if (failed == 0) return 0;
    err << command << ": " << failed << " of " << items.size() << (items.size() == 1 ? " file" : " files")
        << " failed:\n";
    for (size_t i = 0; i < items.size(); ++i)
        if (!failures[i].empty()) err << "  " << items[i].Input << ": " << failures[i] << '\n';
    return 1;
}

}  // namespace zandrel
