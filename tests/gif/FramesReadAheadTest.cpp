// The frames of an animation decoded ahead on several threads are read as one frame after another
// reads them: the same pixels, kept data, warnings in the same order, the same error and the stream
// left where reading in order leaves it. Frames that differ from the plain case are decoded at their
// turn; the frames around them still go ahead.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "gif/GIFDocument.h"
#include "gif/GIFFramesReadAhead.h"
#include "gif/GIFReadOptions.h"
#include "tests/MessageOf.h"
#include "tests/OneProcessor.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

constexpr uint8_t Side = 250;

// A frame's pixels, different in every frame: indices 0 to 3.
std::vector<uint8_t> FramePixels(int frame, size_t count) {
    std::vector<uint8_t> pixels(count);
    for (size_t k = 0; k < count; ++k) pixels[k] = uint8_t((k / 3 + k / 251 + size_t(frame)) % 4);
    return pixels;
}

// What sets a frame apart from the plain case.
enum class TFrameKind {
    Plain,
    Interlaced,
    LocalTable,  // a local table of 4 colours, a control block with a transparent index
    Commented,   // a comment before it, padding after it
    ShortData,   // the terminator after the first sub-block: "Decoder bit buffer under-run"
    ZeroSize,    // a descriptor sized 0 x 0: "Image exceeds Logical Screen size"
    Larger,      // 255 x 255, which a budget of Side x Side pixels refuses
    CutOff,      // the file ends inside its data: "Premature end of data"
    Small,       // 100 x 100
};

TBytes Frame(int index, TFrameKind kind) {
    const bool larger = kind == TFrameKind::Larger;
    const uint8_t side = larger ? 255 : kind == TFrameKind::Small ? 100 : Side;
    TBytes data = LiteralImageData(FramePixels(index, size_t(side) * side));
    TBytes head;
    uint8_t flags = 0;
    switch (kind) {
        case TFrameKind::Interlaced: flags = 0x40; break;
        case TFrameKind::LocalTable:
            head = ControlBlock(0x01, 5, 2);
            flags = 0x81;
            break;
        case TFrameKind::Commented: head = CommentBlock("frame " + std::to_string(index)); break;
        case TFrameKind::ShortData:
            data.resize(1 + 256);
            data.push_back(0);
            break;
        case TFrameKind::CutOff: data.resize(data.size() / 2); break;
        default: break;
    }
    const bool zero = kind == TFrameKind::ZeroSize;
    TBytes frame = head + Descriptor(0, 0, zero ? 0 : side, zero ? 0 : side, flags);
    if (flags & 0x80) frame = frame + TBytes{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    frame = frame + data;
    if (kind == TFrameKind::Commented) frame.push_back(0);
    return frame;
}

TBytes Animation(const std::vector<TFrameKind>& kinds) {
    TBytes file = ScreenWithTwoColors(255, 255);
    for (size_t i = 0; i < kinds.size(); ++i) file = file + Frame(int(i), kinds[i]);
    if (kinds.empty() || kinds.back() != TFrameKind::CutOff) file = file + Trailer;
    return file;
}

// What a read gave: every frame's size and pixels and kept data, the warnings, the progress, the
// error and where the stream was left.
struct TRead {
    std::vector<std::string> Frames;
    std::vector<std::string> Warnings;
    std::vector<int> Progress;
    std::string Error;
    int64_t Position = 0;
    bool operator==(const TRead&) const = default;
};

struct TSetUp {
    TGIFReadOptions Options = TGIFReadOptions::Defaults();
    int64_t PixelLimit = 0;  // 0: the document's own
    bool ReadPixels = true;
    bool Watch = false;            // progress reports recorded
    bool FirstPixelsOnly = false;  // the watcher stops the pixels being read once a frame is in
};

TRead Read(const TBytes& file, const TSetUp& setUp) {
    TRead read;
    TGIFDocument document;
    if (setUp.PixelLimit > 0) document.PixelBudget.SetLimit(setUp.PixelLimit);
    document.ReadPixels = setUp.ReadPixels;
    TWarnings warnings;
    warnings.Attach(document);
    if (setUp.Watch)
        document.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                                  const std::string&) {
            read.Progress.push_back(percent);
            if (setUp.FirstPixelsOnly && stage == TProgressStage::psRunning) document.ReadPixels = false;
        };
    TMemoryStream stream(file);
    stream.SetPosition(0);
    read.Error = MessageOf<GIFException>([&] { document.LoadFromStream(stream, setUp.Options); });
    read.Position = stream.Position();
    for (int i = 0; i < document.Images().Count(); ++i) {
        const TGIFFrame& frame = *document.Images().Frame(i);
        std::string text = std::to_string(frame.Width()) + "x" + std::to_string(frame.Height()) + ":";
        if (frame.Pixels()) text.append(reinterpret_cast<const char*>(frame.Pixels()), size_t(frame.DataSize()));
        text.push_back('|');
        text.append(frame.ImageData().begin(), frame.ImageData().end());
        read.Frames.push_back(std::move(text));
    }
    read.Warnings = warnings.Messages;
    return read;
}

using K = TFrameKind;

TEST(FramesReadAhead, ReadWhatOneFrameAfterAnotherReads) {
    const std::vector<K> plain(12, K::Plain);
    const auto with = [&plain](size_t at, K kind) {
        std::vector<K> kinds = plain;
        kinds[at] = kind;
        return kinds;
    };
    std::vector<K> longRun(40, K::Small);
    longRun.insert(longRun.begin(), K::Plain);
    longRun.insert(longRun.end(), 3, K::Plain);
    TSetUp keep;
    keep.Options.KeepImageData = true;
    TSetUp strict;
    strict.Options.Quirks = TGIFReadQuirks::Strict();
    TSetUp budget;
    budget.PixelLimit = int64_t(Side) * Side;
    TSetUp counting;
    counting.ReadPixels = false;
    TSetUp watched;
    watched.Watch = true;
    TSetUp firstPixels = watched;
    firstPixels.FirstPixelsOnly = true;
    const struct {
        const char* Name;
        std::vector<K> Kinds;
        TSetUp SetUp;
        const char* Error;  // nullptr: none
    } cases[] = {
        {"plain frames", plain, {}, nullptr},
        {"every kind of frame in turn",
         {K::Plain, K::Interlaced, K::LocalTable, K::Commented, K::Plain, K::ZeroSize, K::Plain, K::Interlaced,
          K::ShortData, K::Plain, K::LocalTable, K::Plain, K::Plain},
         {},
         nullptr},
        {"data kept",
         {K::Plain, K::Interlaced, K::ShortData, K::Plain, K::LocalTable, K::Plain, K::Plain},
         keep,
         nullptr},
        {"a short frame amid the frames", with(6, K::ShortData), {}, nullptr},
        {"a short frame, strict", with(6, K::ShortData), strict, "Decoder bit buffer under-run"},
        {"a frame the budget refuses", with(7, K::Larger), budget, "too large"},
        {"a file cut off in its last frame", with(11, K::CutOff), {}, nullptr},
        {"a file cut off, strict", with(11, K::CutOff), strict, "Premature end of data"},
        {"no pixels read", with(4, K::ShortData), counting, nullptr},
        {"progress watched", with(3, K::Commented), watched, nullptr},
        {"pixels of the first frame only", with(3, K::Commented), firstPixels, nullptr},
        {"one frame", {K::Plain}, {}, nullptr},
        {"small frames among the others",
         {K::Small, K::Plain, K::Small, K::Plain, K::Plain, K::Small, K::Plain},
         {},
         nullptr},
        {"a long run of small frames between large ones", longRun, {}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TBytes file = Animation(c.Kinds);
        TRead alone;
        {
            TOneProcessor one;
            ASSERT_TRUE(one.Narrowed());
            alone = Read(file, c.SetUp);
        }
        if (c.Error)
            EXPECT_NE(alone.Error.find(c.Error), std::string::npos) << alone.Error;
        else
            EXPECT_EQ(alone.Error, "(nothing raised)");
        // Twice over: nothing of a read stays for the next.
        for (int round = 0; round < 2; ++round) {
            const TRead many = Read(file, c.SetUp);
            EXPECT_EQ(many.Error, alone.Error);
            EXPECT_EQ(many.Warnings, alone.Warnings);
            EXPECT_EQ(many.Position, alone.Position);
            EXPECT_EQ(many.Progress, alone.Progress);
            EXPECT_EQ(many.Frames.size(), alone.Frames.size());
            EXPECT_TRUE(many == alone);
        }
    }
}

// The frames are found and decoded ahead window by window, and handed only to the frame they were
// decoded for; a frame cut short, or one asked for with another size, is left to its turn.
TEST(FramesReadAhead, DecodesTheFramesOfEachWindow) {
    const std::vector<K> kinds = {K::Plain, K::Interlaced, K::Plain, K::ShortData, K::Plain, K::Plain, K::Plain};
    const TBytes file = Animation(kinds);
    // Where each frame's image data starts.
    std::vector<int64_t> starts;
    int64_t at = int64_t(ScreenWithTwoColors(255, 255).size());
    for (size_t i = 0; i < kinds.size(); ++i) {
        starts.push_back(at + 10);
        at += int64_t(Frame(int(i), kinds[i]).size());
    }
    const uint64_t frame = uint64_t(Side) * Side;
    const struct {
        uint64_t Window;
        std::vector<int> Decoded;  // frames of the window decoded ahead, when each frame is taken; 0: not taken
    } cases[] = {
        // Three frames to a window, the short one among them decoded at its turn; the last alone, at its turn.
        {frame * 3, {3, 3, 3, 0, 2, 2, 0}},
        {frame * 8, {6, 6, 6, 0, 6, 6, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Window);
        TGIFFramesReadAhead ahead(frame, frame, 4, c.Window);
        TMemoryStream stream(file);
        std::vector<int> decoded;
        for (size_t i = 0; i < kinds.size(); ++i) {
            stream.SetPosition(starts[i]);
            const bool interlaced = kinds[i] == K::Interlaced;
            TGIFDecodedAhead pixels;
            // Asked for with another size: not handed over, and still there for its own frame.
            if (i == 1) {
                EXPECT_FALSE(ahead.Take(stream, Side, Side - 1, interlaced, pixels));
            }
            const bool taken = ahead.Take(stream, Side, Side, interlaced, pixels);
            EXPECT_EQ(stream.Position(), starts[i]);
            decoded.push_back(taken ? ahead.DecodedInWindow() : 0);
            if (!taken) continue;
            const std::vector<uint8_t> expected = FramePixels(int(i), size_t(frame));
            if (!interlaced) {
                EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels.Pixels.get())) << i;
            }
            EXPECT_EQ(pixels.Data,
                      TBytes(file.begin() + starts[i], file.begin() + starts[i] + int64_t(pixels.Data.size())));
            EXPECT_EQ(pixels.Data.back(), 0);
        }
        EXPECT_EQ(decoded, c.Decoded);
    }
}

// One thread, a single frame, frames too large or too small: nothing goes ahead.
TEST(FramesReadAhead, NothingAheadWithoutWorkForTwoThreads) {
    const uint64_t frame = uint64_t(Side) * Side;
    const struct {
        const char* Name;
        int Threads;
        size_t Frames;
        uint64_t Window;
        K Kind;
    } cases[] = {
        {"one thread", 1, 6, frame * 8, K::Plain},
        {"one frame", 4, 1, frame * 8, K::Plain},
        {"a frame larger than the window", 4, 6, frame - 1, K::Plain},
        {"small frames", 4, 40, frame * 8, K::Small},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TBytes file = Animation(std::vector<K>(c.Frames, c.Kind));
        const uint16_t side = c.Kind == K::Small ? 100 : Side;
        TGIFFramesReadAhead ahead(frame, frame, c.Threads, c.Window);
        TMemoryStream stream(file);
        stream.SetPosition(int64_t(ScreenWithTwoColors(255, 255).size()) + 10);
        TGIFDecodedAhead decoded;
        EXPECT_FALSE(ahead.Take(stream, side, side, false, decoded));
        EXPECT_EQ(ahead.DecodedInWindow(), 0);
    }
}

}  // namespace

}  // namespace zandrel
