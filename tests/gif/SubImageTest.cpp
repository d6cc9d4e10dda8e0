/*
 * Checks how a frame's geometry, pixel store, colour tables and flags behave, and what each change
 * does to the document that owns the frame. Most tests start from one document with a single frame
 * and a collector of warnings, change the frame, then look at frame, screen size and messages
 * together. Geometry is what ties them: a new size replaces the pixels, a new position keeps them,
 * and either can widen the screen and raise warnings. Refused changes are covered as well, with
 * what is left of the frame afterwards.
 */
#include <gtest/gtest.h>

#include "gif/GIFDocument.h"
#include "platform/Errors.h"
#include "tests/MessageOf.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// Warnings is attached before the frame is added, so it collects what the document reports from
// then on. Frame is the plain pointer that AddFrame returns after taking the unique_ptr; nothing
// here deletes it.
struct TDocumentWithFrame {
    TGIFDocument Document;
    TWarnings Warnings;
    TGIFFrame* Frame;
    TDocumentWithFrame() {
        Warnings.Attach(Document);
        Frame = Document.AddFrame(std::make_unique<TGIFFrame>(&Document));
    }
};

}  // namespace

TEST(SubImage, NewFrameIsEmptyAndHasNoRows) {
    TDocumentWithFrame d;
    EXPECT_TRUE(d.Frame->Empty());
    EXPECT_EQ(d.Frame->Descriptor().Separator, 0x2C);
    EXPECT_FALSE(d.Frame->Transparent());
    EXPECT_EQ(d.Frame->ControlExtension(), nullptr);
    EXPECT_EQ(MessageOf([&] { d.Frame->ScanLine(0); }), "Invalid pixel coordinates");
}

TEST(SubImage, StoreIsWidthTimesHeightZeroFilledWithoutRowPadding) {
    TDocumentWithFrame d;
    d.Frame->SetWidth(3);
    d.Frame->SetHeight(2);
    ASSERT_EQ(d.Frame->DataSize(), 6u);
    // Row 1 starts exactly 3 bytes after row 0, so the 3 x 2 store is 6 bytes with no alignment
    // between rows.
    EXPECT_EQ(d.Frame->ScanLine(1), d.Frame->ScanLine(0) + 3);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(d.Frame->Pixels()[i], 0);
    EXPECT_FALSE(d.Frame->Empty());
}

TEST(SubImage, PixelCoordinatesAreChecked) {
    TDocumentWithFrame d;
    d.Frame->ChangeGeometry(0, 0, 4, 3);
    // Each pair lies one step outside the 4 x 3 frame, whose columns run from 0 to 3 and rows from
    // 0 to 2.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{-1, 0}, {4, 0}, {0, 3}, {0, -1}}) {
        // Plain copies, because a lambda cannot capture structured bindings before C++20.
        const int px = x, py = y;
        EXPECT_EQ(MessageOf([&] { d.Frame->Pixel(px, py); }), "Invalid pixel coordinates") << px << "," << py;
    }
    // Column 3 of row 2 is the last pixel. ScanLine takes the row first and Pixel takes x first,
    // so a swap of the two would show here.
    d.Frame->ScanLine(2)[3] = 9;
    EXPECT_EQ(d.Frame->Pixel(3, 2), 9);
}

TEST(SubImage, ResizingGivesAFreshStoreMovingKeepsThePixels) {
    TDocumentWithFrame d;
    d.Frame->ChangeGeometry(0, 0, 4, 4);
    d.Frame->ScanLine(0)[0] = 7;
    d.Frame->SetLeft(2);
    d.Frame->SetTop(1);
    EXPECT_EQ(d.Frame->Pixel(0, 0), 7);
    // Going from 4 to 5 columns makes a new zeroed store of 5 x 4 = 20 bytes, so the 7 written
    // earlier is gone. The bounds keep the moved corner (2, 1) and end at 2 + 5 = 7 and 1 + 4 = 5.
    d.Frame->SetWidth(5);
    EXPECT_EQ(d.Frame->DataSize(), 20u);
    EXPECT_EQ(d.Frame->Pixel(0, 0), 0);
    EXPECT_EQ(d.Frame->BoundsRect(), Rect(2, 1, 7, 5));
    EXPECT_EQ(d.Frame->Width(), 5);
}

TEST(SubImage, GeometryGrowsTheScreenWarningOnlyWhenItWasNotEmpty) {
    TDocumentWithFrame d;
    d.Frame->ChangeGeometry(0, 0, 10, 10);
    EXPECT_EQ(d.Document.Width(), 10);
    EXPECT_EQ(d.Document.Height(), 10);
    EXPECT_TRUE(d.Warnings.Messages.empty());

    // The right edge moves to 5 + 10 = 15, past the width of 10, while the bottom stays at 10.
    // That is why the height is not mentioned among the messages.
    d.Frame->SetLeft(5);
    EXPECT_EQ(d.Document.Width(), 15);
    EXPECT_EQ(d.Warnings.Messages, (std::vector<std::string>{"Image width too small for contained frames",
                                                             "Image exceeds Logical Screen size"}));

    d.Warnings.Messages.clear();
    // Both edges now reach 20 + 10 = 30, past a screen of 15 x 10, so width and height each give a
    // message before the general one.
    d.Frame->ChangeGeometry(20, 20, 10, 10);
    EXPECT_EQ(d.Warnings.Messages, (std::vector<std::string>{"Image width too small for contained frames",
                                                             "Image height too small for contained frames",
                                                             "Image exceeds Logical Screen size"}));
}

TEST(SubImage, AFrameClearedToNothingLeavesTheScreenAsItWas) {
    // The reader keeps the screen a file gives, frames reaching past it and all; a frame of no pixels
    // covers nothing, so clearing one there neither widens the screen nor fails for the frame further
    // out.
    TGIFDocument document;
    // The screen is 2 wide while the frames start at columns 5 and 9, so both lie wholly outside
    // it.
    TMemoryStream file(ScreenWithTwoColors(2, 1) + Descriptor(5, 0, 2, 1) + LiteralImageData({0, 1}) +
                       Descriptor(9, 0, 1, 1) + LiteralImageData({1}) + Trailer);
    document.LoadFromStream(file);
    ASSERT_EQ(document.Images().Count(), 2);
    document.Images().Frame(0)->Clear();
    EXPECT_EQ(document.Width(), 2);
    EXPECT_EQ(document.Height(), 1);
}

TEST(SubImage, AFrameThatNoScreenCanHoldIsRefusedUnchanged) {
    TDocumentWithFrame d;
    d.Frame->ChangeGeometry(1, 1, 2, 2);
    // The right edge would be 65535 + 2 = 65537, more than the 16-bit screen width of a GIF can
    // hold. The earlier rectangle and the screen width of 3 must both survive the exception.
    EXPECT_THROW(d.Frame->ChangeGeometry(65535, 0, 2, 2), GIFException);
    EXPECT_EQ(d.Frame->BoundsRect(), Rect(1, 1, 3, 3));
    EXPECT_EQ(d.Document.Width(), 3);
}

TEST(SubImage, StoreSizeIsComputedIn64BitsAndRefusedWhenItCannotBeHeld) {
    // The product lies above the largest signed 32-bit value, 2147483647, so int arithmetic would
    // overflow.
    EXPECT_EQ(PixelStoreSize(65535, 65535), 4294836225ull);
    TDocumentWithFrame d;
    d.Document.ReadOptions.MaxPixelStoreSize = 1000;
    d.Frame->ChangeGeometry(0, 0, 10, 10);
    // With the limit at 1000 bytes, 10 x 10 = 100 is accepted and 1000 x 2 = 2000 is refused.
    // Unlike a refused position, this leaves the frame without its old pixels.
    EXPECT_THROW(d.Frame->ChangeGeometry(0, 0, 1000, 2), EOutOfMemory);
    EXPECT_EQ(d.Frame->DataSize(), 0u);
    EXPECT_TRUE(d.Frame->Empty());
}

TEST(SubImage, ActiveColorTableIsLocalThenGlobalThenTheEmptyLocal) {
    TDocumentWithFrame d;
    // Addresses are compared, since two empty tables would look equal by content.
    EXPECT_EQ(&d.Frame->ActiveColorTable(), &d.Frame->LocalColorTable());
    d.Document.GlobalColorTable().Add(clWhite);
    EXPECT_EQ(&d.Frame->ActiveColorTable(), &d.Document.GlobalColorTable());
    d.Frame->LocalColorTable().Add(clBlack);
    EXPECT_EQ(&d.Frame->ActiveColorTable(), &d.Frame->LocalColorTable());
}

TEST(SubImage, InterlaceFlagAndRequiredVersion) {
    TDocumentWithFrame d;
    d.Frame->SetDescriptorFlags(0x18);
    d.Frame->SetInterlaced(true);
    // Interlacing is bit 0x40: 0x18 with it set is 0x58, and clearing it must leave the other bits
    // as they were.
    EXPECT_EQ(d.Frame->DescriptorFlags(), 0x58);
    d.Frame->SetInterlaced(false);
    EXPECT_EQ(d.Frame->DescriptorFlags(), 0x18);

    EXPECT_EQ(d.Frame->RequiredVersion(), 1);
    d.Frame->Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(d.Frame));
    // A graphic control extension raises the version the frame needs, and the document's version
    // follows its frame.
    EXPECT_EQ(d.Frame->RequiredVersion(), 2);
    EXPECT_EQ(d.Document.DocumentVersion(), 2);
}

}  // namespace zandrel
