#include "tools/zgif/FileOutput.h"

#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

TFileBatch::TFileBatch() = default;
TFileBatch::~TFileBatch() = default;

void TFileBatch::Add(const std::string& target, const std::vector<uint8_t>& data) {
    // Each file is closed as soon as it is written, so a batch of any size holds no file open.
    auto file = std::make_unique<TSafeFileStream>(target);
    file->WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
    file->Finish();
    FPending.push_back(std::move(file));
}

void TFileBatch::Commit() {
    for (std::unique_ptr<TSafeFileStream>& file : FPending) {
        file->Commit();
        file.reset();
    }
    FPending.clear();
}

}  // namespace zandrel
