#pragma once
// Files written all or nothing: each goes to a temporary name beside its target, and only when every
// one was written whole are they moved over their targets. Until Commit, or when anything fails, the
// temporary files are removed and the targets are left as they were.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zandrel {

class TSafeFileStream;

class TFileBatch {
public:
    TFileBatch();
    ~TFileBatch();
    TFileBatch(const TFileBatch&) = delete;
    TFileBatch& operator=(const TFileBatch&) = delete;

    // Writes data under a temporary name; raises the platform's file errors (a folder or a file the
    // user may not write in the target's place is refused here, before anything is moved).
    void Add(const std::string& target, const std::vector<uint8_t>& data);
    // Moves every file into place. A move that fails raises, after the files not yet moved are removed.
    void Commit();

private:
    std::vector<std::unique_ptr<TSafeFileStream>> FPending;
};

}  // namespace zandrel
