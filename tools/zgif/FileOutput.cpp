#include "tools/zgif/FileOutput.h"

#include "platform/Errors.h"
#include "platform/Streams.h"

TFileBatch::~TFileBatch() {
    for (const TPending& file : FPending) RemoveFile(file.Temporary);
}

void TFileBatch::Add(const std::string& target, const std::vector<uint8_t>& data) {
    std::string temporary = target + ".~zgif.tmp";
    for (int n = 1; FileExists(temporary); ++n) temporary = target + ".~zgif" + std::to_string(n) + ".tmp";
    FPending.push_back({target, temporary});
    TFileStream stream(temporary, TFileMode::fmCreate);
    stream.WriteBuffer(data.data(), static_cast<int64_t>(data.size()));
}

void TFileBatch::Commit() {
    // A folder in a target's place is the one obstacle that can be seen before anything is moved.
    for (const TPending& file : FPending)
        if (DirectoryExists(file.Target))
            throw EFCreateError(Format("Cannot create file \"%s\". %s", file.Target.c_str(), "A folder has that name"));
    while (!FPending.empty()) {
        const TPending file = FPending.front();
        if (!MoveFileReplacing(file.Temporary, file.Target))
            throw EFCreateError(Format("Cannot create file \"%s\". %s", file.Target.c_str(), "The file could not be replaced"));
        FPending.erase(FPending.begin());
    }
}
