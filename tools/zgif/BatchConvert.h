#pragma once
// Many files worked on at once by a pool of threads, with one progress line on a terminal. A file
// that fails does not stop the others; the failures are listed at the end.
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

namespace zandrel {

struct TBatchItem {
    std::string Input;
    std::string Output;
};

// Does one item and writes its messages to err (a buffer of its own, printed whole when the item is
// done so that lines of parallel items never mix); answers why it failed, empty on success. An
// exception counts as a failure with its message.
using TBatchWork = std::function<std::string(const TBatchItem& item, std::ostream& err)>;

// Runs work on every item with jobs threads (at least 1, at most one per item). When progress is set,
// err is a terminal and gets a line of files done, failures and the time taken, rewritten in place.
// Answers 0, or 1 when any item failed.
int RunBatch(const std::vector<TBatchItem>& items, unsigned jobs, const TBatchWork& work, std::ostream& err,
             bool progress, const std::string& command);

// The default number of jobs: the processors the process may run on, at least 1.
unsigned DefaultJobs();

}  // namespace zandrel
