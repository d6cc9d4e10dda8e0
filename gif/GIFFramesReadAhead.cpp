#include "gif/GIFFramesReadAhead.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "gif/GIFBytes.h"
#include "gif/GIFFrame.h"
#include "gif/GIFHeader.h"
#include "gif/GIFPixelBudget.h"
#include "gif/GIFUnknownExtension.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"
#include "platform/Threads.h"

namespace zandrel {

namespace {
// The pool's threads and the caller: more gain little on work that is bound by memory as much as this.
constexpr int MostThreads = 8;
// Frames a window passes over, one after another, before it ends without them.
constexpr int MostPassedOver = 32;

// Passes over sub-blocks up to and including their terminator, adding their bytes to dataBytes;
// answers false where the stream ends first.
bool PassSubBlocks(TStream& stream, int64_t size, uint64_t& dataBytes) {
    uint8_t length;
    while (TryReadByte(stream, length)) {
        if (length == 0) return true;
        const int64_t at = stream.Position();
        if (size - at < length) return false;
        stream.Seek(length, TSeekOrigin::soCurrent);
        dataBytes += length;
    }
    return false;
}
}  // namespace

void TGIFDecodedAhead::TFree::operator()(uint8_t* pixels) const { std::free(pixels); }

// A frame's image data in the window: where it lies, the frame it is for, and what decoding it gave.
struct TGIFFramesReadAhead::TFrameData {
    int64_t Start = 0, End = 0;
    uint16_t Width = 0, Height = 0;
    bool Interlaced = false;
    bool Done = false;  // decoded, every pixel given, nothing told
    TGIFDecodedAhead Decoded;
};

TGIFFramesReadAhead::TGIFFramesReadAhead(uint64_t pixelLimit, uint64_t storeLimit, int threads, uint64_t windowPixels)
    : FThreads(std::max(threads, 0)), FPixelLimit(pixelLimit), FStoreLimit(storeLimit), FWindowPixels(windowPixels) {}

TGIFFramesReadAhead::~TGIFFramesReadAhead() = default;

int TGIFFramesReadAhead::Threads() { return std::clamp(UsableProcessors(), 1, MostThreads); }

void TGIFFramesReadAhead::Walk(TStream& stream, uint16_t width, uint16_t height, bool interlaced) {
    const int64_t size = stream.Size();
    uint64_t pixels = 0, bytes = 0;
    int64_t at = stream.Position();
    // Frames passed over since the last one taken: a long run of frames too small to go ahead ends
    // the window, so that an animation of small frames after a large first one is not walked twice.
    int passed = 0;
    for (;;) {
        // At the image data of a frame of width x height. A frame larger than a window is decoded at
        // its turn, and its data not even passed over here: a one-frame picture pays nothing.
        const uint64_t store = PixelStoreSize(width, height);
        if (store == 0 || store > FWindowPixels || store > FPixelLimit || store > FStoreLimit) return;
        if (!FFrames.empty() && (pixels + store > FWindowPixels || bytes >= WindowBytes)) return;
        uint8_t minCodeSize;
        uint64_t dataBytes = 0;
        if (!TryReadByte(stream, minCodeSize) || !PassSubBlocks(stream, size, dataBytes)) return;
        FTo = stream.Position();
        // Data too short to fill its frame may be charged to the pixel budget: such a frame goes at its
        // turn, as a small frame does, and one with more data than a window copies.
        if (store >= MinFramePixels && dataBytes <= WindowBytes && GIFFillablePixels(dataBytes, minCodeSize) >= store) {
            TFrameData frame;
            frame.Start = at;
            frame.End = FTo;
            frame.Width = width;
            frame.Height = height;
            frame.Interlaced = interlaced;
            frame.Decoded.DataBytes = dataBytes;
            frame.Decoded.MinCodeSize = minCodeSize;
            FFrames.push_back(std::move(frame));
            pixels += store;
            bytes += dataBytes;
            passed = 0;
        } else if (++passed > MostPassedOver) {
            return;
        }
        // On to the next image descriptor, past padding and extensions; anything else ends the window.
        uint8_t b;
        const auto nextBlock = [&] {
            do {
                if (!TryReadByte(stream, b)) return false;
            } while (b == 0);
            return true;
        };
        if (!nextBlock()) return;
        while (b == GIFExtensionIntroducer)
            if (!TryReadByte(stream, b) || !SubBlocksAreWhole(stream) || !nextBlock()) return;
        if (b != GIFImageSeparator) return;
        uint8_t d[9];
        if (stream.Read(d, sizeof d) != sizeof d) return;
        width = uint16_t(d[4] | d[5] << 8);
        height = uint16_t(d[6] | d[7] << 8);
        interlaced = d[8] & GIFInterlaced;
        if (d[8] & GIFHasLocalColorTable) {
            const int64_t table = int64_t{3} * (2 << (d[8] & GIFLocalColorTableSizeMask));
            if (size - stream.Position() < table) return;
            stream.Seek(table, TSeekOrigin::soCurrent);
        }
        at = stream.Position();
    }
}

void TGIFFramesReadAhead::ReadWindow(TStream& stream, uint16_t width, uint16_t height, bool interlaced) {
    FFrames.clear();
    FNext = 0;
    FDecodedInWindow = 0;
    FFrom = stream.Position();
    FTo = FFrom + 1;
    try {
        Walk(stream, width, height, interlaced);
        uint64_t pixels = 0, bytes = 0;
        for (const TFrameData& frame : FFrames) {
            pixels += PixelStoreSize(frame.Width, frame.Height);
            bytes += frame.Decoded.DataBytes;
        }
        // Flat frames decode many pixels from few codes: the codes are the work as much as the pixels.
        const uint64_t parts = std::min(pixels / PixelsPerThread, bytes / BytesPerThread);
        // The processors are asked for only where there is work for two threads: a small file's read
        // pays nothing for them.
        if (FThreads == 0 && FFrames.size() > 1 && parts > 1) FThreads = Threads();
        const int threads = int(std::min<uint64_t>({uint64_t(FThreads), FFrames.size(), parts}));
        // Too little for a second thread: the frames are decoded at their turns.
        if (threads <= 1) FFrames.clear();
        for (TFrameData& frame : FFrames) {
            // The stores are made here, one after another: made by the threads at once, each mapping
            // of fresh memory would wait for the others' page faults.
            frame.Decoded.Pixels.reset(
                static_cast<uint8_t*>(std::malloc(size_t(PixelStoreSize(frame.Width, frame.Height)))));
            frame.Decoded.Data.resize(size_t(frame.End - frame.Start));
            stream.SetPosition(frame.Start);
            stream.ReadBuffer(frame.Decoded.Data.data(), int64_t(frame.Decoded.Data.size()));
        }
        std::atomic<size_t> next{0};
        RunParts(threads, [&](int) {
            for (size_t k; (k = next.fetch_add(1)) < FFrames.size();) {
                TFrameData& frame = FFrames[k];
                // Whatever goes wrong here (memory, a code the table lacks) happens again at the frame's turn.
                try {
                    const size_t store = size_t(PixelStoreSize(frame.Width, frame.Height));
                    if (!frame.Decoded.Pixels) continue;
                    bool told = false;
                    TMemoryStream data(std::move(frame.Decoded.Data));
                    const size_t reached = DecodeLZW(data, frame.Decoded.Pixels.get(), frame.Width, frame.Height,
                                                     frame.Interlaced, [&told](const std::string&) { told = true; });
                    const bool whole = data.Position() == data.Size();
                    frame.Decoded.Data = data.TakeData();
                    frame.Done = !told && whole && reached == store;
                } catch (...) {
                    frame.Done = false;
                }
                if (!frame.Done) frame.Decoded = TGIFDecodedAhead{};
            }
        });
        for (const TFrameData& frame : FFrames) FDecodedInWindow += frame.Done;
    } catch (...) {
        // A source that cannot be read ahead (it fails, or gives less than its size promises) is read
        // frame by frame, and fails, if it does, at its turn.
        FFrames.clear();
    }
    stream.SetPosition(FFrom);
}

bool TGIFFramesReadAhead::Take(TStream& stream, uint16_t width, uint16_t height, bool interlaced,
                               TGIFDecodedAhead& decoded) {
    if (FThreads == 1) return false;
    const int64_t at = stream.Position();
    if (at < FFrom || at >= FTo) {
        // A window starts only at a frame that may go ahead: a file of small frames is never walked.
        if (PixelStoreSize(width, height) < MinFramePixels) return false;
        ReadWindow(stream, width, height, interlaced);
    }
    while (FNext < FFrames.size() && FFrames[FNext].Start < at) FFrames[FNext++].Decoded = TGIFDecodedAhead{};
    if (FNext == FFrames.size()) return false;
    TFrameData& frame = FFrames[FNext];
    // The frame must be the one the data was decoded for; another reading of the blocks on the way
    // (a quirk of the file) leaves it to its turn.
    if (frame.Start != at || frame.Width != width || frame.Height != height || frame.Interlaced != interlaced ||
        !frame.Done)
        return false;
    decoded = std::move(frame.Decoded);
    ++FNext;
    return true;
}

}  // namespace zandrel
