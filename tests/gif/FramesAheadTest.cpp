// The frames of a document encoded ahead on several threads are written as one frame after another
// writes them: the same bytes, the same reports of rows in the same places, and a frame that cannot
// be written fails with the same message, leaving the stream just as writing in order leaves it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "gif/GIFDocument.h"
#include "gif/GIFFramesAhead.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/OneProcessor.h"
#include "tests/TempFolder.h"

namespace zandrel {

namespace {

// Frames of each kind the writer treats apart, in turn: noise of the global table (the string table
// fills and clears), an interlaced frame of a local table, a transparent index past its local table,
// a comment with no image, a flat frame of another size. badFrame (one of a local table) gets a pixel
// past its table.
std::unique_ptr<TGIFDocument> Animation(int frames, int badFrame) {
    auto document = std::make_unique<TGIFDocument>();
    for (int c = 0; c < 256; ++c) document->GlobalColorTable().Add(RGBColor(c, 255 - c, c / 2));
    uint32_t seed = 11;
    for (int i = 0; i < frames; ++i) {
        TGIFFrame* frame = document->AddFrame(std::make_unique<TGIFFrame>(document.get()));
        const int kind = i % 5;
        if (kind == 3) {
            auto comment = std::make_unique<TGIFCommentExtension>(frame);
            comment->TextLines = {"frame " + std::to_string(i)};
            frame->Extensions().Add(std::move(comment));
            continue;
        }
        frame->ChangeGeometry(uint16_t(i % 7), 0, kind == 4 ? 90 : 120, kind == 4 ? 40 : 90);
        const int colors = kind == 0 ? 256 : kind == 1 ? 16 : 4;
        if (kind != 0)
            for (int c = 0; c < colors; ++c) frame->LocalColorTable().Add(RGBColor(c * 15, c, 200 - c));
        frame->SetInterlaced(kind == 1);
        if (kind == 2) {
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
            control->SetTransparencyFlag(true);
            control->RestoreTransparentIndex(6);
            frame->Extensions().Add(std::move(control));
        }
        uint8_t* pixels = frame->Pixels();
        for (uint64_t k = 0; k < frame->DataSize(); ++k) {
            seed = seed * 1664525u + 1013904223u;
            pixels[k] = kind == 0   ? uint8_t(seed >> 24)
                        : kind == 1 ? uint8_t((k / 5 + k / 121) % 16)
                        : kind == 2 ? uint8_t((k / 9) % 2 ? 6 : (seed >> 30))
                                    : uint8_t(i % 4);
        }
        if (i == badFrame) pixels[frame->DataSize() / 2] = 255;
    }
    return document;
}

// What a save wrote and told: the bytes, each report of rows with the stream's size when it came, and
// the failure's message.
struct TSaved {
    std::vector<uint8_t> Bytes;
    std::vector<std::pair<int64_t, uint8_t>> Reports;
    std::string Error;
};

void Watch(TGIFDocument& document, TMemoryStream& stream, TSaved& saved) {
    document.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psRunning) saved.Reports.emplace_back(stream.Size(), percent);
    };
}

// The frames written one after another by the frames themselves, the reference.
TSaved InOrder(TGIFDocument& document) {
    TSaved saved;
    TMemoryStream stream;
    Watch(document, stream, saved);
    saved.Error = MessageOf<GIFException>([&] {
        for (int i = 0; i < document.Images().Count(); ++i) document.Images().Frame(i)->SaveToStream(stream);
    });
    saved.Bytes = stream.Data();
    return saved;
}

TSaved Ahead(TGIFDocument& document, int threads, uint64_t windowPixels) {
    TSaved saved;
    TMemoryStream stream;
    Watch(document, stream, saved);
    TGIFFramesAhead ahead(document.Images(), threads, true, windowPixels);
    saved.Error = MessageOf<GIFException>([&] {
        for (int i = 0; i < document.Images().Count(); ++i) ahead.Save(i, stream);
    });
    saved.Bytes = stream.Data();
    return saved;
}

TSaved WholeDocument(TGIFDocument& document) {
    TSaved saved;
    TMemoryStream stream;
    Watch(document, stream, saved);
    saved.Error = MessageOf<GIFException>([&] { document.SaveToStream(stream); });
    saved.Bytes = stream.Data();
    return saved;
}

void ExpectSame(const TSaved& saved, const TSaved& reference) {
    EXPECT_EQ(saved.Error, reference.Error);
    EXPECT_EQ(saved.Bytes.size(), reference.Bytes.size());
    EXPECT_TRUE(saved.Bytes == reference.Bytes);
    EXPECT_EQ(saved.Reports, reference.Reports);
}

TEST(FramesAhead, WriteWhatOneFrameAfterAnotherWrites) {
    const struct {
        const char* Name;
        int Frames, Threads;
        uint64_t WindowPixels;
        int BadFrame;   // -1: none
        bool KeptData;  // the document read back with its frames' data kept, which is written as it was
    } cases[] = {
        {"one window", 12, 4, TGIFFramesAhead::WindowPixels, -1, false},
        {"several windows", 40, 4, 150000, -1, false},
        {"one thread", 12, 1, TGIFFramesAhead::WindowPixels, -1, false},
        {"data kept from the file", 40, 4, 150000, -1, true},
        {"a pixel past the table, amid a window", 40, 4, 150000, 21, false},
        {"a pixel past the table, in the second frame", 12, 4, TGIFFramesAhead::WindowPixels, 1, false},
        {"a pixel past the table, in the last frame", 40, 3, 150000, 39, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        std::unique_ptr<TGIFDocument> document = Animation(c.Frames, c.BadFrame);
        if (c.KeptData) {
            TMemoryStream file;
            document->SaveToStream(file);
            file.SetPosition(0);
            TGIFReadOptions options = document->ReadOptions;
            options.KeepImageData = true;
            document = std::make_unique<TGIFDocument>();
            document->LoadFromStream(file, options);
            ASSERT_FALSE(document->Images().Frame(0)->ImageData().empty());
        }
        const TSaved reference = InOrder(*document);
        EXPECT_EQ(reference.Error, c.BadFrame < 0 ? "(nothing raised)" : "Color not in color table");
        // Data kept from the file is written whole, without counting rows.
        EXPECT_EQ(reference.Reports.empty(), c.KeptData);
        ExpectSame(Ahead(*document, c.Threads, c.WindowPixels), reference);
        // Twice over: frames encoded ahead keep nothing from it.
        ExpectSame(Ahead(*document, c.Threads, c.WindowPixels), reference);
    }
}

// Narrowed to one processor the document writes its frames one after another; otherwise they are
// encoded ahead. The bytes, the reports and a failure are the same either way, round after round.
TEST(FramesAhead, OneProcessorOrManyWriteTheSameDocument) {
    for (const int badFrame : {-1, 17}) {
        SCOPED_TRACE(badFrame);
        std::unique_ptr<TGIFDocument> document = Animation(30, badFrame);
        TSaved alone;
        {
            TOneProcessor one;
            ASSERT_TRUE(one.Narrowed());
            alone = WholeDocument(*document);
        }
        EXPECT_EQ(alone.Error, badFrame < 0 ? "(nothing raised)" : "Color not in color table");
        for (int round = 0; round < 3; ++round) ExpectSame(WholeDocument(*document), alone);
    }
}

// A frame that fails amid frames encoded ahead fails the whole save: the file it would replace stays.
TEST(FramesAhead, AFailedFrameLeavesTheFileTheSaveWouldReplace) {
    TTempFolder folder;
    const std::string path = folder.Path("keep.gif");
    { TFileStream(path, TFileMode::fmCreate).WriteBuffer("precious", 8); }
    std::unique_ptr<TGIFDocument> document = Animation(30, 17);
    EXPECT_EQ(MessageOf<GIFException>([&] { document->SaveToFile(path); }), "Color not in color table");
    TMemoryStream check;
    check.LoadFromFile(path);
    EXPECT_EQ(std::string(check.Data().begin(), check.Data().end()), "precious");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"keep.gif"});
}

}  // namespace

}  // namespace zandrel
