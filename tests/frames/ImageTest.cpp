// The document and frame as pictures: the reduction and display settings they start with, their
// palettes, and the document's place in the picture framework.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "tests/MessageOf.h"
#include "tests/TempFolder.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

TEST(Image, NewDocumentStartsWithTheDefaultSettings) {
    TGIFImage document;
    EXPECT_TRUE(document.Empty());
    EXPECT_EQ(document.DisplayOptions, 0x060F);
    EXPECT_EQ(document.ReductionMethod, 6);
    EXPECT_EQ(document.ReductionBitCount, 8);
    EXPECT_EQ(document.PainterPriority, 3);
    EXPECT_EQ(document.PlaybackSpeed, 100);
    EXPECT_EQ(document.BackgroundFill, 0x1FFFFFFFu);
    TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    EXPECT_TRUE(frame->MaskOutdated());
}

TEST(Image, DefaultsAreCopiedWhenTheDocumentIsMade) {
    TGIFImage before;
    const uint8_t saved = GIFDefaultReductionMethod;
    GIFDefaultReductionMethod = 8;
    TGIFImage after;
    GIFDefaultReductionMethod = saved;
    EXPECT_EQ(before.ReductionMethod, 6);
    EXPECT_EQ(after.ReductionMethod, 8);
}

TEST(Image, PaletteFollowsTheQueryOrder) {
    TGIFImage document;
    document.GlobalColorTable().Add(RGBColor(1, 2, 3));
    // A true-colour display: the global table's colours.
    EXPECT_EQ(document.Palette()->Count(), 1);

    // A palette display with the default options: the 216-colour cube, red varying slowest.
    TGIFImage dithered;
    dithered.GlobalColorTable().Add(RGBColor(1, 2, 3));
    dithered.PaletteDisplay = true;
    const TPaletteHandle cube = dithered.Palette();
    ASSERT_EQ(cube->Count(), 216);
    EXPECT_EQ(cube->ColorOf(1), RGBColor(0, 0, 51));
    EXPECT_EQ(cube->ColorOf(36), RGBColor(51, 0, 0));
    EXPECT_EQ(dithered.Palette(), cube);  // cached

    // A change of the global table drops the cached palette.
    document.GlobalColorTable().Add(clWhite);
    EXPECT_EQ(document.Palette()->Count(), 2);
}

TEST(Image, PaletteWithoutAnyColorTableFailsInsteadOfRecursing) {
    TGIFImage document;
    EXPECT_EQ(document.Palette(), nullptr);  // no frames
    document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    for (int attempt = 0; attempt < 2; ++attempt) {  // the guard is cleared after the failure
        EXPECT_EQ(MessageOf<GIFException>([&] { document.Palette(); }), "No global or local color table defined");
    }
    document.Images().Frame(0)->LocalColorTable().Add(clWhite);
    EXPECT_EQ(document.Palette()->ColorOf(0), clWhite);
}

TEST(Image, IsRegisteredWithThePictureFrameworkAndClipboard) {
    const TFileFormat* format = TPictureFormats::Find("GIF");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Extension, "gif");
    EXPECT_EQ(format->Description, "GIF Image");
    EXPECT_NE(dynamic_cast<TGIFImage*>(format->Factory().get()), nullptr);
    EXPECT_EQ(TPictureFormats::Filter<TGIFImage>(), "GIF Image (*.gif)|*.gif");
    EXPECT_EQ(GIFClipboardFormat(), RegisterClipboardFormatName("GIF Image"));
    ASSERT_TRUE(GraphicClassForClipboardFormat(GIFClipboardFormat()));
    EXPECT_FALSE(GraphicClassForClipboardFormat(GIFClipboardFormat() + 1));
}

TEST(Image, FramePaletteComesFromLocalTableThenDocument) {
    TGIFImage document;
    TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    document.DisplayOptions = 0;
    document.GlobalColorTable().Add(RGBColor(5, 5, 5));
    EXPECT_EQ(frame->Palette()->ColorOf(0), RGBColor(5, 5, 5));
    frame->LocalColorTable().Add(RGBColor(7, 7, 7));  // the change drops the frame's cached palette
    const TPaletteHandle local = frame->Palette();
    EXPECT_EQ(local->ColorOf(0), RGBColor(7, 7, 7));
    EXPECT_EQ(frame->Palette(), local);  // cached
}

TEST(Image, LoadsFromAFileThroughThePictureFramework) {
    TTempFolder folder;
    const TBytes file = ScreenWithTwoColors(2, 2) + Descriptor(0, 0, 2, 2) + LiteralImageData({0, 1, 1, 0}) + Trailer;
    {
        std::ofstream out(folder.Path("a.gif"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    std::unique_ptr<TGraphic> graphic = TPictureFormats::CreateForFile(folder.Path("a.gif"));
    ASSERT_NE(dynamic_cast<TGIFImage*>(graphic.get()), nullptr);
    graphic->LoadFromFile(folder.Path("a.gif"));
    EXPECT_EQ(graphic->Width(), 2);
    EXPECT_FALSE(graphic->Empty());
}

// Every way a frame gets into a document gives the document's own kind of frame: the graphic
// document's frames are all TGIFSubImage, which its frame list hands out, and the codec's stay plain.
TEST(Image, EveryFrameOfADocumentIsOfItsOwnKind) {
    const TBytes file = ScreenWithTwoColors(2, 2) + Descriptor(0, 0, 2, 2) + LiteralImageData({0, 1, 1, 0}) + Trailer;
    TGIFDocument codec;
    LoadBytes(codec, file);
    TGIFImage image;
    LoadBytes(image, file);
    TGIFImage copied;
    copied.Assign(&codec);
    TGIFImage added;
    // A plain frame given through the codec's call is copied into one of the document's own.
    static_cast<TGIFDocument&>(added).AddFrame(std::make_unique<TGIFFrame>(&added));
    added.AddFrame(codec.Images().Frame(0));
    struct TCase {
        const char* Name;
        const TGIFDocument& Document;
        int Frames;
        bool SubImages;
    };
    for (const TCase& c : {TCase{"read by the codec", codec, 1, false}, TCase{"read", image, 1, true},
                           TCase{"copied from the codec", copied, 1, true}, TCase{"added", added, 2, true}}) {
        SCOPED_TRACE(c.Name);
        ASSERT_EQ(c.Document.Images().Count(), c.Frames);
        for (int i = 0; i < c.Frames; ++i) {
            const TGIFFrame* frame = c.Document.Images().Frame(i);
            EXPECT_EQ(frame->Document(), &c.Document);
            EXPECT_EQ(dynamic_cast<const TGIFSubImage*>(frame) != nullptr, c.SubImages);
        }
    }
    // Walked in range-for, the graphic document's frames come as its own kind.
    std::vector<TGIFSubImage*> walked;
    for (TGIFSubImage* frame : added.Images()) walked.push_back(frame);
    EXPECT_EQ(walked, (std::vector<TGIFSubImage*>{added.Images().Frame(0), added.Images().Frame(1)}));
    // The graphic document draws what the codec read.
    ASSERT_NE(copied.Bitmap(), nullptr);
    EXPECT_EQ(copied.Bitmap()->Canvas().Pixels(1, 0), copied.GlobalColorTable().ColorAt(1));
}

}  // namespace zandrel
