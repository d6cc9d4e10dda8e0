#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/DocumentProgress.h"
#include "converter/GifFiles.h"
#include "frames/GIFImage.h"
#include "tests/TempFolder.h"
#include "tests/converter/ConverterFixtures.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

// After a GIF save a reduced working bitmap is 24-bit, an indexed one keeps its format.
TEST(GifFiles, SavingLeavesAReducedBitmapAt24Bits) {
    TTempFolder folder;
    struct TCase {
        TPixelFormat Before, After;
    };
    for (TCase c : {TCase{pf32bit, pf24bit}, TCase{pf24bit, pf24bit}, TCase{pf8bit, pf8bit}, TCase{pf4bit, pf4bit}}) {
        TBitmap bitmap(5, 3, c.Before);
        bitmap.SetPixel(1, 1, clWhite);
        SaveBitmapAsGif(bitmap, folder.Path("out.gif"), false, clNone, false);
        EXPECT_EQ(bitmap.PixelFormat(), c.After) << int(c.Before);
        EXPECT_EQ(bitmap.GetPixel(1, 1) & 0xFFFFFF, clWhite);
    }
}

// A save reduces with the octree on its own document: the process-wide default, which conversions on
// other threads start from, stays as it was.
TEST(GifFiles, SavingReducesByOctreeWithoutChangingTheProcessWideDefault) {
    TTempFolder folder;
    const uint8_t before = GIFDefaultReductionMethod;
    TBitmap bitmap(2, 1, pf24bit);
    const TColor odd = RGBColor(10, 200, 30);  // no colour of the web cube
    bitmap.SetPixel(0, 0, odd);
    bitmap.SetPixel(1, 0, clWhite);
    SaveBitmapAsGif(bitmap, folder.Path("out.gif"), false, clNone, false);
    EXPECT_EQ(GIFDefaultReductionMethod, before);
    EXPECT_EQ(TGIFImage().ReductionMethod, before);
    TGIFImage saved;
    saved.LoadFromFile(folder.Path("out.gif"));
    TGIFSubImage& frame = *saved.Images().Frame(0);
    EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(0, 0)), odd) << "the octree keeps the colour exactly";
}

// The converter reads an animation for its first frame: the later frames still give the options
// (here the transparent colour, from the second frame's own table), the bitmap is the first frame
// alone, and the front end's progress handler hears the file's blocks as they are read and every frame.
TEST(GifFiles, AnAnimationLoadsItsFirstFrameWithTheOptionsOfAllAndReportsEachFrame) {
    TTempFolder folder;
    const TBytes secondTable = {0, 0, 0, 10, 20, 30};  // a local table of 2 entries: black, (10, 20, 30)
    const std::string path = folder.Path("anim.gif");
    WriteFile(path, ScreenWithTwoColors(2, 1) + Descriptor(0, 0, 2, 1) + LiteralImageData({1, 0}) +
                        ControlBlock(0x01, 0, 1) + Descriptor(0, 0, 2, 1, 0x80) + secondTable +
                        LiteralImageData({0, 0}) + Descriptor(1, 0, 1, 1) + LiteralImageData({0}) + Trailer);
    std::vector<TProgressStage> stages;
    SetDocumentProgress([&stages](TObject*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
        stages.push_back(stage);
    });
    TBitmap bitmap;
    TGifLoadInfo info;
    LoadGifIntoBitmap(path, bitmap, info);
    SetDocumentProgress(nullptr);

    EXPECT_TRUE(info.Transparent);
    EXPECT_EQ(info.TransparentColor, RGBColor(10, 20, 30));
    ASSERT_EQ(bitmap.Width(), 2);
    ASSERT_EQ(bitmap.Height(), 1);
    EXPECT_EQ(bitmap.GetPixel(0, 0) & 0xFFFFFF, clWhite);
    EXPECT_EQ(bitmap.GetPixel(1, 0) & 0xFFFFFF, clBlack);
    // The file's one block as it is read, then each of the three frames.
    const std::vector<TProgressStage> expected = {TProgressStage::psStarting, TProgressStage::psRunning,
                                                  TProgressStage::psRunning,  TProgressStage::psRunning,
                                                  TProgressStage::psRunning,  TProgressStage::psEnding};
    EXPECT_EQ(stages, expected);
}

// Only the first frame becomes the bitmap, yet every frame's image data is read as the reader reads
// it: a later frame the reader refuses refuses the file with the reader's message, and a later frame
// whose codes need the slow path (a code past the next one) reads as it always did.
TEST(GifFiles, AnAnimationIsRefusedForALaterFrameTheReaderRefuses) {
    struct TCase {
        const char* Name;
        TBytes SecondFrameData;
        std::string Error;
    };
    const TCase cases[] = {
        {"well-formed", LiteralImageData({0, 1}), ""},
        {"a code past the next one, then a clear",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {4, 3}, {0, 3}, {5, 3}})), ""},
        {"an entry that names itself", ImageData(2, PackCodes({{4, 3}, {6, 3}, {0, 3}, {6, 3}, {5, 3}})),
         "Circular decoder table entry"},
    };
    TTempFolder folder;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = folder.Path("anim.gif");
        WriteFile(path, ScreenWithTwoColors(2, 1) + Descriptor(0, 0, 2, 1) + LiteralImageData({1, 0}) +
                            Descriptor(0, 0, 2, 1) + c.SecondFrameData + Trailer);
        TBitmap bitmap;
        TGifLoadInfo info;
        std::string error;
        try {
            LoadGifIntoBitmap(path, bitmap, info);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.Error);
        if (c.Error.empty()) {
            ASSERT_EQ(bitmap.Width(), 2);
            EXPECT_EQ(bitmap.GetPixel(0, 0) & 0xFFFFFF, clWhite);
        }
    }
}

}  // namespace zandrel
