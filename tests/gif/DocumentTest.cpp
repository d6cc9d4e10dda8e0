#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "gif/GIFCommentExtension.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/Errors.h"
#include "tests/MessageOf.h"
#include "tests/gif/GIFTestBytes.h"

TEST(Document, NewDocumentIsEmpty) {
    TGIFImage document;
    EXPECT_TRUE(document.Empty());
    EXPECT_EQ(document.Width(), 0);
    EXPECT_EQ(document.Height(), 0);
    EXPECT_EQ(document.DocumentVersion(), 0);
    EXPECT_FALSE(document.IsTransparent());
    EXPECT_EQ(document.DisplayOptions, 0x060F);
    EXPECT_EQ(document.ReductionMethod, 6);
    EXPECT_EQ(document.ReductionBitCount, 8);
    EXPECT_EQ(document.PainterPriority, 3);
    EXPECT_EQ(document.PlaybackSpeed, 100);
    EXPECT_EQ(document.BackgroundFill, 0x1FFFFFFFu);
}

TEST(Document, DefaultsAreCopiedWhenTheDocumentIsMade) {
    TGIFImage before;
    const uint8_t saved = GIFDefaultReductionMethod;
    GIFDefaultReductionMethod = 8;
    TGIFImage after;
    GIFDefaultReductionMethod = saved;
    EXPECT_EQ(before.ReductionMethod, 6);
    EXPECT_EQ(after.ReductionMethod, 8);
}

TEST(Document, DestroyedFrameLeavesTheFrameList) {
    TGIFImage document;
    TGIFSubImage* first = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    TGIFSubImage* second = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    delete first;
    ASSERT_EQ(document.Images().Count(), 1);
    EXPECT_EQ(document.Images().Frame(0), second);
    document.Images().Delete(0);
    EXPECT_TRUE(document.Empty());
}

TEST(Document, FramesAndExtensionsInRangeFor) {
    TGIFImage document;
    std::vector<TGIFSubImage*> added;
    for (int i = 0; i < 3; ++i) added.push_back(document.AddFrame(std::make_unique<TGIFSubImage>(&document)));
    added[1]->Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(added[1]));
    added[1]->Extensions().Add(std::make_unique<TGIFCommentExtension>(added[1]));
    std::vector<TGIFSubImage*> walked;
    std::vector<std::string> kinds;
    for (TGIFSubImage* frame : document.Images()) {
        walked.push_back(frame);
        for (TGIFExtension* extension : frame->Extensions()) kinds.push_back(extension->ClassName());
    }
    EXPECT_EQ(walked, added);
    EXPECT_EQ(kinds, (std::vector<std::string>{"TGIFGraphicControlExtension", "TGIFCommentExtension"}));
    EXPECT_EQ(std::distance(document.Images().begin(), document.Images().end()), 3);
    const TGIFImage& constant = document;
    EXPECT_EQ(*constant.Images().begin(), added[0]);
    TGIFImage empty;
    EXPECT_EQ(empty.Images().begin(), empty.Images().end());
}

TEST(Document, DestroyedControlExtensionLeavesItsFrame) {
    TGIFImage document;
    TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    auto* first = new TGIFGraphicControlExtension(frame);
    frame->Extensions().Add(std::unique_ptr<TGIFExtension>(first));
    frame->Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(frame));
    EXPECT_EQ(frame->ControlExtension(), first);  // the second does not take over
    first->SetTransparencyFlag(true);
    EXPECT_TRUE(frame->Transparent());
    EXPECT_TRUE(document.IsTransparent());

    delete first;
    EXPECT_EQ(frame->Extensions().Count(), 1);
    EXPECT_FALSE(frame->Transparent());
    EXPECT_EQ(frame->ControlExtension(), nullptr);
}

TEST(Document, ScreenSizeCannotCutAFrame) {
    TGIFImage document;
    TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    frame->ChangeGeometry(2, 3, 10, 10);
    int changes = 0;
    document.OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(MessageOf<GIFException>([&] { document.SetWidth(11); }), "Image width too small for contained frames");
    EXPECT_EQ(MessageOf<GIFException>([&] { document.SetHeight(12); }), "Image height too small for contained frames");
    EXPECT_EQ(document.Width(), 12);
    EXPECT_EQ(document.Height(), 13);
    document.SetWidth(12);  // unchanged: no notification
    EXPECT_EQ(changes, 0);
    document.SetWidth(40);
    EXPECT_EQ(document.Width(), 40);
    EXPECT_EQ(changes, 1);
}

TEST(Document, PaletteFollowsTheQueryOrder) {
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

TEST(Document, PaletteWithoutAnyColorTableFailsInsteadOfRecursing) {
    TGIFImage document;
    EXPECT_EQ(document.Palette(), nullptr);  // no frames
    document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    for (int attempt = 0; attempt < 2; ++attempt) {  // the guard is cleared after the failure
        EXPECT_EQ(MessageOf<GIFException>([&] { document.Palette(); }), "No global or local color table defined");
    }
    document.Images().Frame(0)->LocalColorTable().Add(clWhite);
    EXPECT_EQ(document.Palette()->ColorOf(0), clWhite);
}

TEST(Document, VersionColorDepthAndBackground) {
    TGIFImage document;
    TWarnings warnings;
    warnings.Attach(document);
    for (int i = 0; i < 3; ++i) document.GlobalColorTable().Add(RGBColor(static_cast<uint8_t>(i), 0, 0));
    TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    for (int i = 0; i < 9; ++i) frame->LocalColorTable().Add(RGBColor(0, static_cast<uint8_t>(i), 0));
    EXPECT_EQ(document.BitsPerPixel(), 4);
    EXPECT_EQ(document.ColorResolution(), 3);
    EXPECT_EQ(document.DocumentVersion(), 1);
    document.Header().BackgroundColorIndex = 2;
    EXPECT_EQ(document.BackgroundColor(), RGBColor(2, 0, 0));
    document.Header().BackgroundColorIndex = 3;
    EXPECT_EQ(document.BackgroundColor(), RGBColor(0, 0, 0));
    EXPECT_EQ(warnings.Messages, std::vector<std::string>{"Invalid color index"});
}

TEST(Document, AddFrameCopiesAFrameOfAnotherDocument) {
    TGIFImage document, other;
    TGIFSubImage* added = document.AddFrame(std::make_unique<TGIFSubImage>(&other));
    ASSERT_EQ(document.Images().Count(), 1);
    EXPECT_EQ(added->Document(), &document);
    EXPECT_TRUE(other.Empty());
}

TEST(Document, IsRegisteredWithThePictureFrameworkAndClipboard) {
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

TEST(Document, HeaderPackedByteFollowsTheColorTables) {
    TGIFImage document;
    for (int i = 0; i < 3; ++i) document.GlobalColorTable().Add(RGBColor(static_cast<uint8_t>(i), 0, 0));
    TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    for (int i = 0; i < 16; ++i) frame->LocalColorTable().Add(RGBColor(0, static_cast<uint8_t>(i), 0));
    document.Header().Prepare();
    // A global table of 4 entries (low bits 1), colour resolution 3 from the local table's 16.
    EXPECT_EQ(document.Header().PackedFields, 0x80 | 0x30 | 0x01);
    EXPECT_EQ(document.Header().RequiredVersion(), 1);
    document.Header().PixelAspectRatio = 49;
    EXPECT_EQ(document.Header().RequiredVersion(), 2);
}
