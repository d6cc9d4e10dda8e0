/*
 * Saves small GIF documents to memory or to a file and checks the bytes, exceptions and progress
 * reports that come out. All but two tests start from TDocumentFixture, which builds a document
 * with one frame, a local colour table and a predictable pattern of indices. A test then changes a
 * setting or puts an index outside the table, and saves. Results are checked at fixed byte
 * offsets, by loading them into a second document, or by comparing one save with another.
 */
#include <gtest/gtest.h>

#include <string>

#include "gif/GIFDocument.h"
#include "tests/MessageOf.h"
#include "tests/TempFolder.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// A document with one frame of the given size, its pixels 0, 1, 2, ... modulo the table size.
struct TDocumentFixture {
    TGIFDocument Document;
    // Points into Document, which took ownership in AddFrame, so it is valid only as long as the
    // fixture lives.
    TGIFFrame* Frame;
    explicit TDocumentFixture(int colors, uint16_t width = 3, uint16_t height = 2) {
        Frame = Document.AddFrame(std::make_unique<TGIFFrame>(&Document));
        // The size must be set before the pixels are filled, since DataSize follows from it. The
        // count of colours must be above 0, because the index pattern divides by it.
        Frame->ChangeGeometry(0, 0, width, height);
        for (int i = 0; i < colors; ++i) Frame->LocalColorTable().Add(RGBColor(static_cast<uint8_t>(i * 10), 1, 2));
        for (uint64_t i = 0; i < Frame->DataSize(); ++i)
            Frame->Pixels()[i] = static_cast<uint8_t>(i % static_cast<uint64_t>(colors));
    }
    TBytes Save() {
        TMemoryStream stream;
        Document.SaveToStream(stream);
        return stream.Data();
    }
};

std::string Version(const TBytes& file) { return std::string(file.begin(), file.begin() + 6); }

TEST(Writer, ChoosesTheOldestVersionThatHoldsTheDocument) {
    TDocumentFixture plain(4);
    EXPECT_EQ(Version(plain.Save()), "GIF87a");

    TDocumentFixture sortedGlobal(4);
    sortedGlobal.Document.GlobalColorTable().Add(clWhite);
    sortedGlobal.Document.GlobalColorTable().SetSortedByUse(true);
    // A sorted global table is a setting of the header itself, unlike the extension added below,
    // which is a block that only the later version has.
    EXPECT_EQ(Version(sortedGlobal.Save()), "GIF87a") << "the header's own settings do not raise the version";

    TDocumentFixture withControl(4);
    withControl.Frame->Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(withControl.Frame));
    EXPECT_EQ(Version(withControl.Save()), "GIF89a");
}

TEST(Writer, ADocumentWithoutFramesIsRefusedBeforeAnythingIsWritten) {
    TGIFDocument document;
    TMemoryStream stream;
    // A document without frames gives no version to choose, and the save stops there with an
    // exception.
    EXPECT_EQ(MessageOf<GIFException>([&] { document.SaveToStream(stream); }), "Unsupported GIF version");
    EXPECT_EQ(stream.Size(), 0);
}

TEST(Writer, PadsTablesAndRecomputesThePackedBytes) {
    TDocumentFixture f(16, 4, 4);
    f.Frame->SetInterlaced(true);
    f.Document.GlobalColorTable().Add(RGBColor(1, 2, 3));
    f.Document.GlobalColorTable().Add(RGBColor(4, 5, 6));
    f.Document.GlobalColorTable().Add(RGBColor(7, 8, 9));
    f.Document.Header().PackedFields = 0xFF;  // stale values must not survive
    const TBytes file = f.Save();
    // 13 bytes of header and screen descriptor, 4 global entries of 3 bytes, then the 10-byte
    // image descriptor. Stopping here keeps the fixed offsets below inside the file.
    ASSERT_GT(file.size(), 13u + 12 + 10);
    // Colour resolution: the 16-entry local table's 4 bits minus 1; global table of 3 written as 4.
    EXPECT_EQ(file[10], 0x80 | (3 << 4) | 1);
    const TBytes global(file.begin() + 13, file.begin() + 25);
    EXPECT_EQ(global, (TBytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0}));
    // The image descriptor follows the global table directly: 13 + 12 = 25. Its packed byte is the
    // tenth, at 25 + 9 = 34.
    EXPECT_EQ(file[25], 0x2C);
    // 0x80 marks a local table, 0x40 is interlacing, and the low bits 3 stand for 2^(3+1) = 16
    // entries.
    EXPECT_EQ(file[34], 0xC3) << "local table of 16 entries, interlace bit kept";
    EXPECT_EQ(file[35 + 48], 4) << "the minimum code size follows the 16-entry local table";
    EXPECT_EQ(file.back(), 0x3B);
}

TEST(Writer, AnEmptyFrameWritesOnlyItsExtensions) {
    TGIFDocument document;
    TGIFFrame* frame = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    frame->Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(frame));
    TMemoryStream stream;
    document.SaveToStream(stream);
    const TBytes& file = stream.Data();
    // Header and screen descriptor, one 8-byte graphic control extension and the trailer. A frame
    // that was given no size adds no image descriptor, which would be 10 bytes more.
    ASSERT_EQ(file.size(), 13u + 8 + 1);
    EXPECT_EQ(TBytes(file.begin() + 13, file.begin() + 15), (TBytes{0x21, 0xF9}));
    EXPECT_EQ(file.back(), 0x3B);
}

TEST(Writer, WhatIsWrittenReadsBackTheSame) {
    // A width of 300 needs both bytes of its field, and 7 colours is no power of two, so the table
    // has to grow to 8 on saving.
    TDocumentFixture f(7, 300, 40);
    f.Frame->SetInterlaced(true);
    auto control = std::make_unique<TGIFGraphicControlExtension>(f.Frame);
    // Taken before the move below, after which control is null. The frame then owns the extension,
    // and the setters change the one it will write.
    TGIFGraphicControlExtension* gce = control.get();
    f.Frame->Extensions().Add(std::move(control));
    gce->SetDelayTime(25);
    gce->SetTransparencyFlag(true);
    gce->SetTransparentIndex(3);
    TMemoryStream stream(f.Save());
    TGIFDocument copy;
    copy.LoadFromStream(stream);
    ASSERT_EQ(copy.Images().Count(), 1);
    TGIFFrame* frame = copy.Images().Frame(0);
    EXPECT_EQ(frame->Width(), 300);
    EXPECT_EQ(frame->Height(), 40);
    EXPECT_TRUE(frame->Interlaced());
    ASSERT_NE(frame->ControlExtension(), nullptr);
    EXPECT_EQ(frame->ControlExtension()->DelayTime(), 25);
    EXPECT_TRUE(frame->Transparent());
    EXPECT_EQ(frame->ControlExtension()->TransparentIndex(), 3);
    EXPECT_EQ(frame->LocalColorTable().EntryCount(), 8) << "padded on the way out";
    // Equal pixels in the same order show that the interlaced row order used in the file is undone
    // on loading.
    EXPECT_TRUE(std::equal(frame->Pixels(), frame->Pixels() + frame->DataSize(), f.Frame->Pixels()));
}

// Options given to a write are the document's own from then on: the same bytes as its settings give.
TEST(Writer, OptionsPassedToAWriteAreKeptByTheDocument) {
    TDocumentFixture lzw(7, 30, 4), runs(7, 30, 4);
    TGIFWriteOptions options;
    options.DataEncoding = 1;
    TMemoryStream stream;
    runs.Document.SaveToStream(stream, options);
    EXPECT_EQ(runs.Document.DataEncoding, 1);
    // This save gets no options, so equal bytes show that the first one left its encoding in the
    // document.
    EXPECT_EQ(stream.Data(), runs.Save());
    EXPECT_NE(stream.Data(), lzw.Save()) << "run-length codes, not LZW";
    lzw.Document.DataEncoding = 1;
    EXPECT_EQ(stream.Data(), lzw.Save());
}

TEST(Writer, ProgressEndsAlsoWhenTheSaveFails) {
    TDocumentFixture f(2, 2, 1);
    f.Frame->Pixels()[1] = 5;  // outside the 2-entry table
    std::vector<std::pair<TProgressStage, int>> reports;
    f.Document.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                                const std::string& message) {
        EXPECT_EQ(message, "Saving...");
        reports.emplace_back(stage, percent);
    };
    TMemoryStream stream;
    EXPECT_EQ(MessageOf<GIFException>([&] { f.Document.SaveToStream(stream); }), "Color not in color table");
    // The bad index is met before the frame is reported, so the start is followed directly by the
    // end, at 0 percent.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], std::make_pair(TProgressStage::psStarting, 0));
    EXPECT_EQ(reports[1], std::make_pair(TProgressStage::psEnding, 0));

    f.Frame->Pixels()[1] = 1;
    reports.clear();
    f.Document.SaveToStream(stream);
    // One frame gives one running report, already at 100, between start and end.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[1], std::make_pair(TProgressStage::psRunning, 100));
    EXPECT_EQ(reports[2], std::make_pair(TProgressStage::psEnding, 100));
}

TEST(Writer, AFailedSaveLeavesTheFileItWouldReplace) {
    TTempFolder folder;
    const std::string path = folder.Path("keep.gif");
    { TFileStream(path, TFileMode::fmCreate).WriteBuffer("precious", 8); }
    TDocumentFixture f(2, 2, 1);
    f.Frame->Pixels()[0] = 9;
    EXPECT_THROW(f.Document.SaveToFile(path), GIFException);
    TMemoryStream check;
    check.LoadFromFile(path);
    EXPECT_EQ(std::string(check.Data().begin(), check.Data().end()), "precious");
    // The old file is still the only entry, so the failed save left no partial or temporary file
    // beside it.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"keep.gif"});

    // With a valid index the same path is replaced, which shows that the old content survived
    // because of the failure and not because saving ignores existing files.
    f.Frame->Pixels()[0] = 1;
    f.Document.SaveToFile(path);
    check.LoadFromFile(path);
    EXPECT_EQ(Version(check.Data()), "GIF87a");
}

}  // namespace

}  // namespace zandrel
