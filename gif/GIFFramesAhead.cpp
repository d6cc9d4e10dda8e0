#include "gif/GIFFramesAhead.h"

#include <algorithm>
#include <atomic>

#include "gif/GIFFrame.h"
#include "gif/GIFImageList.h"
#include "gif/LZWStringTable.h"
#include "platform/Streams.h"
#include "platform/Threads.h"

namespace zandrel {

namespace {
// The pool's threads and the caller: more gain little on work that is bound by memory as much as this.
constexpr int MostThreads = 8;
}  // namespace

TGIFFramesAhead::TGIFFramesAhead(TGIFFrameList& frames, int threads, bool countRows, uint64_t windowPixels)
    : FFrames(&frames), FThreads(std::max(threads, 1)), FCountRows(countRows), FWindowPixels(windowPixels) {}

int TGIFFramesAhead::Threads() { return std::clamp(UsableProcessors(), 1, MostThreads); }

void TGIFFramesAhead::Encode(int index, TEncoded& encoded) const {
    const TGIFFrame& frame = *FFrames->Frame(index);
    if (!frame.WritesImage()) return;
    // Whatever goes wrong here (a pixel not in the table, memory) happens again when the frame is
    // written afresh at its turn, with the stream and the reports just as writing in order leaves them.
    try {
        TMemoryStream memory;
        std::vector<TReport> reports;
        std::function<void(int)> rows;
        if (FCountRows) rows = [&](int done) { reports.push_back({size_t(memory.Size()), done, {}}); };
        frame.EncodeImageData(memory, rows, [&](const std::string& message) {
            reports.push_back({size_t(memory.Size()), -1, message});
        });
        encoded.Bytes = memory.TakeData();
        encoded.Reports = std::move(reports);
        encoded.Done = true;
    } catch (...) {
        encoded = TEncoded{};
    }
}

void TGIFFramesAhead::EncodeFrom(int index) {
    const int count = FFrames->Count();
    FFirst = index;
    FEncoded.clear();
    if (FThreads <= 1) {
        FEnd = count;
        return;
    }
    uint64_t pixels = 0;
    int images = 0, end = index;
    for (; end < count && (end == index || pixels < FWindowPixels); ++end) {
        const TGIFFrame& frame = *FFrames->Frame(end);
        if (!frame.WritesImage()) continue;
        pixels += PixelStoreSize(frame.Width(), frame.Height());
        ++images;
    }
    FEnd = end;
    const int threads = int(std::min<uint64_t>({uint64_t(FThreads), uint64_t(images), pixels / PixelsPerThread}));
    // Too little for a second thread: the frames are written as they come.
    if (threads <= 1) return;
    PrepareSpareCodeTables(size_t(threads));
    FEncoded.resize(size_t(end - index));
    std::atomic<int> next{0};
    const int frames = end - index;
    RunParts(threads, [&](int) {
        for (int k; (k = next.fetch_add(1)) < frames;) Encode(index + k, FEncoded[size_t(k)]);
    });
}

void TGIFFramesAhead::Save(int index, TStream& stream) {
    TGIFFrame& frame = *FFrames->Frame(index);
    if (index < FFirst || index >= FEnd) EncodeFrom(index);
    if (!frame.SaveHead(stream)) return;
    if (size_t(index - FFirst) >= FEncoded.size() || !FEncoded[size_t(index - FFirst)].Done) {
        frame.SaveImageData(stream);
        return;
    }
    TEncoded& encoded = FEncoded[size_t(index - FFirst)];
    size_t written = 0;
    for (const TReport& report : encoded.Reports) {
        stream.WriteBuffer(encoded.Bytes.data() + written, int64_t(report.At - written));
        written = report.At;
        if (report.Rows >= 0)
            frame.RowsSaved(report.Rows);
        else
            frame.Warn(GIFWarningSeverity, report.Warning);
    }
    stream.WriteBuffer(encoded.Bytes.data() + written, int64_t(encoded.Bytes.size() - written));
    encoded = TEncoded{};
}

}  // namespace zandrel
