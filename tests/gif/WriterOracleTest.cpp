// Whole documents written by our writer, read back by decoders nobody here wrote: giflib's DGifSlurp
// (linked into the native tests) and Pillow.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gif/GIFDocument.h"
#include "tests/TempFolder.h"
#include "tests/gif/EncoderTestHelpers.h"

#ifdef HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace zandrel {

namespace {

// Seed makes the noise the same on each run; with LongRuns set the pixels follow a fixed pattern
// and the seed has no effect on them.
struct TFrameCase {
    int Bits;  // local table of 2^Bits colours; 0 = use the global table
    uint16_t Width, Height, Left, Top;
    bool Interlaced;
    int Transparent;  // transparent index, or -1
    unsigned Seed;
    bool LongRuns;
};

// Comment applies to every frame of the document, and it also gives each of them a control
// extension, whether or not the frame is transparent.
struct TDocumentCase {
    const char* Name;
    int GlobalBits;    // 0 = no global table
    uint8_t Encoding;  // 0 LZW, 1 run-length
    std::vector<TFrameCase> Frames;
    bool Comment;
};

// Blue depends on the table and wraps at 256: table 1, entry 100 gives 40 + 300 = 340, stored as
// 84. Tables 0 to 3 thus differ in blue at every index, and a reader that picks the wrong table is
// caught.
TColor TableColor(int table, int i) {
    return RGBColor(static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(table * 40 + i * 3));
}

// Fills an empty document from its description. The geometry is set before the pixels are written,
// because a change of size gives a fresh store, and the global table comes first because frames
// with Bits 0 draw from it.
void Build(const TDocumentCase& wanted, TGIFDocument& document) {
    document.DataEncoding = wanted.Encoding;
    for (int i = 0; i < (wanted.GlobalBits ? 1 << wanted.GlobalBits : 0); ++i)
        document.GlobalColorTable().Add(TableColor(0, i));
    // Counts every frame, including those that use the global table, and starts at 1 so that no
    // local table repeats table 0.
    int table = 1;
    for (const TFrameCase& f : wanted.Frames) {
        TGIFFrame* frame = document.AddFrame(std::make_unique<TGIFFrame>(&document));
        frame->ChangeGeometry(f.Left, f.Top, f.Width, f.Height);
        // The size of the table the frame will use. It bounds the pixel values, so each index has
        // an entry: 4 bits give 16 colours and indices 0 to 15.
        const int colours = f.Bits ? 1 << f.Bits : 1 << wanted.GlobalBits;
        for (int i = 0; i < (f.Bits ? colours : 0); ++i) frame->LocalColorTable().Add(TableColor(table, i));
        ++table;
        frame->SetInterlaced(f.Interlaced);
        std::mt19937 random(f.Seed);
        // Long runs change index every 997 pixels, so 4000 x 3000 pixels make about 12,000 runs
        // that go through all 256 colours many times. The other branch draws a random index for
        // each pixel, which leaves LZW little to repeat.
        for (uint64_t i = 0; i < frame->DataSize(); ++i)
            frame->Pixels()[i] = static_cast<uint8_t>(f.LongRuns ? (i / 997) % static_cast<uint64_t>(colours)
                                                                 : random() % static_cast<unsigned>(colours));
        // A frame in a commented document gets the extension even without a transparent index,
        // which covers a delay with the transparency flag off.
        if (f.Transparent >= 0 || wanted.Comment) {
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
            // The plain pointer is taken before the move, which leaves control empty; the settings
            // below go through it to the extension now in the list.
            TGIFGraphicControlExtension* gce = control.get();
            frame->Extensions().Add(std::move(control));
            gce->SetDelayTime(7);
            if (f.Transparent >= 0) {
                gce->SetTransparencyFlag(true);
                gce->SetTransparentIndex(f.Transparent);
            }
        }
        if (wanted.Comment) {
            auto comment = std::make_unique<TGIFCommentExtension>(frame);
            comment->TextLines = {"written by the oracle test"};
            frame->Extensions().Add(std::move(comment));
        }
    }
}

std::vector<TDocumentCase> Cases() {
    std::vector<TDocumentCase> cases;
    // Each encoding gets eight small frames, a single pixel, one document of three frames and one
    // large picture, 11 cases; with the noise case at the end that makes 23.
    for (uint8_t encoding : {0, 1}) {
        for (int bits : {1, 2, 4, 8})
            for (bool interlaced : {false, true})
                cases.push_back({"one frame",
                                 0,
                                 encoding,
                                 {{bits, 37, 23, 0, 0, interlaced, -1, unsigned(bits * 10 + interlaced), false}},
                                 false});
        cases.push_back({"1 x 1", 0, encoding, {{1, 1, 1, 0, 0, false, -1, 1, false}}, false});
        // The later frames end at (50, 35) and (57, 39), inside the 60 x 40 of the first, so the
        // screen keeps the first frame's size. Only the middle frame has its own table.
        cases.push_back({"global table, frames at offsets, transparency, comments",
                         8,
                         encoding,
                         {{0, 60, 40, 0, 0, false, 5, 3, false},
                          {4, 20, 10, 30, 25, true, 2, 4, true},
                          {0, 7, 3, 50, 36, false, -1, 5, false}},
                         true});
        cases.push_back({"4000 x 3000, long runs", 0, encoding, {{8, 4000, 3000, 0, 0, false, -1, 6, true}}, false});
    }
    // Run with LZW only, and interlaced, so the largest noisy picture also goes through the row
    // reordering.
    cases.push_back({"4000 x 3000, noise", 0, 0, {{8, 4000, 3000, 0, 0, true, -1, 7, false}}, false});
    return cases;
}

#ifdef HAVE_GIFLIB
// giflib's frames: geometry, indices and colour table of each.
void CheckWithGiflib(const std::string& path, TGIFDocument& ours) {
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK) << GifErrorString(gif->Error);
    ASSERT_EQ(gif->ImageCount, ours.Images().Count());
    for (int k = 0; k < gif->ImageCount; ++k) {
        SCOPED_TRACE("frame " + std::to_string(k));
        const SavedImage& image = gif->SavedImages[k];
        TGIFFrame* frame = ours.Images().Frame(k);
        EXPECT_EQ(image.ImageDesc.Left, frame->Left());
        EXPECT_EQ(image.ImageDesc.Top, frame->Top());
        // Width and height must match before the pixels are compared, since the comparison reads
        // DataSize() bytes from giflib's raster.
        ASSERT_EQ(image.ImageDesc.Width, frame->Width());
        ASSERT_EQ(image.ImageDesc.Height, frame->Height());
        // giflib hands interlaced rasters back in file order unless asked; DGifSlurp puts them in display order.
        EXPECT_EQ(bool(image.ImageDesc.Interlace), frame->Interlaced());
        EXPECT_TRUE(std::equal(frame->Pixels(), frame->Pixels() + frame->DataSize(), image.RasterBits))
            << "indices differ";
        // The frame's own map comes first and the screen's second, the same choice that
        // ActiveColorTable makes on our side.
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        ASSERT_NE(map, nullptr);
        TGIFColorMap& table = frame->ActiveColorTable();
        for (int i = 0; i < table.EntryCount(); ++i)
            ASSERT_EQ(RGBColor(map->Colors[i].Red, map->Colors[i].Green, map->Colors[i].Blue), table.ColorAt(i))
                << "colour " << i;
        GraphicsControlBlock control;
        if (frame->ControlExtension() && DGifSavedExtensionToGCB(gif, k, &control) == GIF_OK) {
            // In the commented document the third frame has a control extension but no transparent
            // colour, so giflib must report NO_TRANSPARENT_COLOR for it and not the index stored
            // in the extension.
            EXPECT_EQ(control.TransparentColor,
                      frame->Transparent() ? frame->ControlExtension()->TransparentIndex() : NO_TRANSPARENT_COLOR);
            EXPECT_EQ(control.DelayTime, frame->ControlExtension()->DelayTime());
        }
    }
    DGifCloseFile(gif, &error);
}
#endif

// Saves every case once and keeps the documents in memory as the reference, then reads the files
// back with giflib if it is built in, with Pillow if it is installed, and last with our own
// reader.
TEST(WriterOracles, GiflibAndPillowReadEveryDocumentWeWrite) {
    const bool pillow = HavePillow();
#ifndef HAVE_GIFLIB
    // A build with giflib goes on without Pillow; the test is skipped only when there is no
    // foreign decoder at all.
    if (!pillow) GTEST_SKIP() << "neither giflib nor Pillow is here";
#endif
    TTempFolder folder;
    const auto cases = Cases();
    std::vector<std::unique_ptr<TGIFDocument>> documents;
    std::vector<std::string> files, singleFrameFiles;
    for (size_t i = 0; i < cases.size(); ++i) {
        auto document = std::make_unique<TGIFDocument>();
        Build(cases[i], *document);
        const std::string path = folder.Path(std::to_string(i) + ".gif");
        document->SaveToFile(path);
        files.push_back(path);
        // Pillow is given only documents of one frame, in the order of the cases.
        if (cases[i].Frames.size() == 1) singleFrameFiles.push_back(path);
        documents.push_back(std::move(document));
    }
#ifdef HAVE_GIFLIB
    for (size_t i = 0; i < cases.size(); ++i) {
        // Many cases share the name "one frame", so the encoding and the number are needed to tell
        // which one failed.
        SCOPED_TRACE(std::string(cases[i].Name) + (cases[i].Encoding ? ", run-length" : ", LZW") + ", case " +
                     std::to_string(i));
        CheckWithGiflib(files[i], *documents[i]);
    }
#endif
    if (pillow) {
        // Must succeed before the loop, which reads a .pil file of plain indices beside each GIF.
        ASSERT_TRUE(DecodeWithPillow(singleFrameFiles));
        // Moves on only for cases of one frame and so keeps in step with singleFrameFiles: case 9
        // has three frames and is passed over, and case 10 then reads entry 9.
        size_t single = 0;
        for (size_t i = 0; i < cases.size(); ++i) {
            if (cases[i].Frames.size() != 1) continue;
            SCOPED_TRACE(std::string(cases[i].Name) + ", case " + std::to_string(i));
            TGIFFrame* frame = documents[i]->Images().Frame(0);
            EXPECT_TRUE(ReadFile(singleFrameFiles[single++] + ".pil") ==
                        std::vector<uint8_t>(frame->Pixels(), frame->Pixels() + frame->DataSize()));
        }
    }
    // Our own reader agrees as well.
    for (size_t i = 0; i < cases.size(); ++i) {
        TGIFDocument back;
        back.LoadFromFile(files[i]);
        // An equal count is needed before the loop uses k for the frames of both documents.
        ASSERT_EQ(back.Images().Count(), documents[i]->Images().Count());
        for (int k = 0; k < back.Images().Count(); ++k) {
            TGIFFrame* a = back.Images().Frame(k);
            TGIFFrame* b = documents[i]->Images().Frame(k);
            EXPECT_TRUE(std::equal(a->Pixels(), a->Pixels() + a->DataSize(), b->Pixels()))
                << "case " << i << " frame " << k;
        }
    }
}

}  // namespace

}  // namespace zandrel
