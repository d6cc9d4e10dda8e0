// A frame's rendered bitmap and mask, and drawing frames and documents on a canvas.
#include <gtest/gtest.h>

#include "gif/GIFDefaults.h"
#include "platform/Canvas.h"
#include "tests/frames/RenderTestFixtures.h"

namespace zandrel {

namespace {

// Rendering depends on the display; these tests pick it.
class RenderFrame : public ::testing::Test {
protected:
    // Off for each test, so frames keep the indices and colours of their own tables; the dithering
    // test turns it on for its second half.
    void SetUp() override { Document.PaletteDisplay = false; }
    TGIFImage Document;
};

}  // namespace

TEST_F(RenderFrame, BitmapIsBuiltOnDemandWithTheFramesIndicesAndColours) {
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 3, {0, 1, 2, 2, 1, 0}, {Red, Green, Blue});
    EXPECT_FALSE(frame->HasBitmap());
    TBitmap* bitmap = frame->Bitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(frame->HasBitmap());
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
    EXPECT_EQ(ColoursOf(*bitmap), (std::vector<TColor>{Red, Green, Blue, Blue, Green, Red}));
    // The six pixels of a frame 3 wide make two rows, so the second row begins with the fourth
    // pixel, index 2. The bitmap holds the frame's own indices, not matched colours.
    EXPECT_EQ(bitmap->ScanLine(1)[0], 2);
    EXPECT_EQ(frame->Bitmap(), bitmap) << "kept until released";
    frame->SetHasBitmap(false);
    EXPECT_FALSE(frame->HasBitmap());

    // A frame without pixels gives null instead of an error, so callers have to check for it.
    auto empty = std::make_unique<TGIFSubImage>(&Document);
    EXPECT_EQ(empty->Bitmap(), nullptr);
}

TEST_F(RenderFrame, MaskOnlyWhenSomePixelIsTransparent) {
    // Index 2 is declared transparent but no pixel uses it. Transparent reports the declaration,
    // while HasMask depends on the pixels and renders the frame to find out.
    TGIFSubImage* none = AddTestFrame(Document, 0, 0, 3, {0, 1, 0, 1, 0, 1}, {Red, Green, Blue}, 2);
    EXPECT_TRUE(none->Transparent());
    EXPECT_FALSE(none->HasMask());
    EXPECT_FALSE(none->MaskOutdated()) << "rendering settled the question";

    TGIFSubImage* some = AddTestFrame(Document, 0, 0, 3, {0, 1, 2, 1, 0, 1}, {Red, Green, Blue}, 2);
    ASSERT_TRUE(some->HasMask());
    // The leftmost pixel is the highest bit and a set bit means transparent, so pixel 2 is 0x80 >>
    // 2 = 0x20.
    EXPECT_EQ(some->TransparencyMask()->ScanLine(0)[0], 0x20) << "pixel 2 of row 0 of a 3-pixel frame";
    EXPECT_EQ(some->TransparencyMask()->ScanLine(1)[0], 0x00);
    some->ReleaseMask();
    // TransparencyMask hands out what exists and builds nothing; HasMask is the call that renders
    // again.
    EXPECT_EQ(some->TransparencyMask(), nullptr);
    EXPECT_TRUE(some->HasMask()) << "an outdated mask is built again";
}

TEST_F(RenderFrame, DitheringFollowsTheDisplayWhenAskedOnlyForPaletteDisplays) {
    // (51, 102, 153) is entry 51 of the 216-colour cube.
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 2, {1, 1}, {Red, RGBColor(51, 102, 153)});
    Document.DisplayOptions |= goDitherOutput | goDitherOnlyOnPaletteDisplays;
    EXPECT_EQ(frame->Bitmap()->ScanLine(0)[0], 1) << "a true-colour display renders plainly";  // caching its palette

    // The bitmap is kept until released, so without this the plain rendering would be returned
    // again after the display changes.
    frame->ReleaseBitmap();
    Document.PaletteDisplay = true;
    EXPECT_EQ(frame->Bitmap()->ScanLine(0)[0], 51) << "a palette display renders dithered";
    EXPECT_EQ(frame->Bitmap()->GetPixel(1, 0) & 0xFFFFFF, RGBColor(51, 102, 153))
        << "cube indices come with the cube, not with a palette cached before";
}

TEST_F(RenderFrame, ReportsRenderingFromStartToEnd) {
    TProgressLog log;
    Document.OnProgress = log.Handler();
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 1, std::vector<uint8_t>(40, 0), {Red});
    frame->Bitmap();
    ASSERT_EQ(log.Reports.size(), 4u);
    for (const auto& r : log.Reports) {
        EXPECT_EQ(r.Message, "Rendering...");
        EXPECT_EQ(r.Sender, frame);
    }
    EXPECT_EQ(log.Percents(TProgressStage::psStarting), std::vector<int>{0});
    // 80 percent is 32 of the 40 rows; progress is not reported for each row.
    EXPECT_EQ(log.Percents(TProgressStage::psRunning), (std::vector<int>{0, 80}));
    EXPECT_EQ(log.Percents(TProgressStage::psEnding), std::vector<int>{100});
}

TEST_F(RenderFrame, AnAbortEndsQuietlyAndOtherErrorsPassAfterTheEndingReport) {
    TProgressLog log;
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 2, {0, 2, 2, 0}, {Red, Green, Blue}, 2);
    Document.OnProgress = [&](TObject* s, TProgressStage stage, uint8_t p, bool r, const TRect& rect,
                              const std::string& m) {
        log.Handler()(s, stage, p, r, rect, m);
        // Thrown after the report is logged, at the first running report, before any row counts as
        // done; the ending report therefore says 0 percent.
        if (stage == TProgressStage::psRunning) throw EAbort("stop");
    };
    EXPECT_EQ(frame->Bitmap(), nullptr);
    EXPECT_EQ(log.Percents(TProgressStage::psEnding), std::vector<int>{0});
    EXPECT_TRUE(frame->MaskOutdated()) << "the mask is still to be built";

    // The same interruption with an ordinary error: it reaches the caller, whereas EAbort just
    // left the result null.
    Document.OnProgress = [&](TObject*, TProgressStage stage, uint8_t, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psRunning) throw EInvalidGraphic("broken");
    };
    EXPECT_EQ(MessageOf([&] { frame->Bitmap(); }), "broken");
    EXPECT_FALSE(frame->HasBitmap());
    Document.OnProgress = nullptr;
    EXPECT_TRUE(frame->HasMask()) << "a later rendering still builds the mask";
}

TEST_F(RenderFrame, FrameWithoutAnyColourTableIsRefused) {
    // Adding a frame without colours is accepted; the error comes when it is rendered and neither
    // table has an entry.
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 1, {0}, {});
    EXPECT_EQ(MessageOf([&] { frame->Bitmap(); }), "No global or local color table defined");
}

TEST_F(RenderFrame, FrameAssignedToABitmapGivesItsRendering) {
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 2, {1, 0}, {Red, Green});
    TBitmap bitmap;
    bitmap.Assign(frame);
    EXPECT_EQ(ColoursOf(bitmap), (std::vector<TColor>{Green, Red}));
    TGIFHeader header(nullptr);
    // The message names the source first and then the destination, using the class of each.
    EXPECT_EQ(MessageOf([&] { header.Assign(frame); }), "Cannot assign a TGIFSubImage to a TGIFHeader");
}

namespace {

// A canvas of w x h filled grey, to see what drawing leaves.
std::unique_ptr<TBitmap> Target(int w, int h) { return FilledBitmap(w, h, Grey); }

}  // namespace

TEST_F(RenderFrame, DrawPlacesTheFrameScaledOnTheLogicalScreen) {
    // A 2 x 1 frame at (1, 1) of a 4 x 2 screen, drawn into 8 x 4 at (0, 0): it covers (2, 2)-(6, 4).
    AddTestFrame(Document, 0, 0, 4, {0, 0, 0, 0, 0, 0, 0, 0}, {Blue});  // sets the screen
    TGIFSubImage* frame = AddTestFrame(Document, 1, 1, 2, {0, 1}, {Red, Green});
    auto target = Target(8, 4);
    // The last two arguments are transparency and tiling, both off. The scale is 8 / 4 = 2 across
    // and 4 / 2 = 2 down, applied to the frame's place as well as its size, which leaves the top
    // two rows and the outer columns grey.
    frame->Draw(target->Canvas(), Rect(0, 0, 8, 4), false, false);
    const TColor G = Grey;
    EXPECT_EQ(ColoursOf(*target),
              (std::vector<TColor>{G, G, G,   G,   G,     G,     G, G,  //
                                   G, G, G,   G,   G,     G,     G, G,  //
                                   G, G, Red, Red, Green, Green, G, G, G, G, Red, Red, Green, Green, G, G}));
}

TEST_F(RenderFrame, TransparentDrawKeepsTheCanvasUnderTransparentPixels) {
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 3, {0, 1, 2}, {Red, Green, Blue}, 1);
    // Each source pixel covers 2 x 2 on the target. With transparency off the middle shows green,
    // the colour that the transparent index has in the table.
    for (bool transparent : {true, false}) {
        auto target = Target(6, 2);  // stretched two by two, through the masked copy
        frame->Draw(target->Canvas(), Rect(0, 0, 6, 2), transparent, false);
        const TColor middle = transparent ? Grey : Green;
        EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{Red, Red, middle, middle, Blue, Blue,  //
                                                           Red, Red, middle, middle, Blue, Blue}))
            << transparent;
    }
    // Without transparent pixels there is no mask and the frame is drawn plainly.
    TGIFSubImage* opaque = AddTestFrame(Document, 0, 0, 3, {0, 0, 2}, {Red, Green, Blue}, 1);
    auto target = Target(3, 1);
    opaque->Draw(target->Canvas(), Rect(0, 0, 3, 1), true, false);
    EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{Red, Red, Blue}));
}

TEST_F(RenderFrame, TilesStepByTheScreenFromTheFramesPlace) {
    // Screen 3 x 1; a 1 x 1 frame at (1, 0) tiled over 7 x 2: tiles at x = 1 and 4 (and 7, outside),
    // rows 0 and 1. Drawn transparently the tiles are blitted unscaled.
    AddTestFrame(Document, 0, 0, 3, {0, 0, 0}, {Blue});
    TGIFSubImage* frame = AddTestFrame(Document, 1, 0, 1, {0}, {Red});
    for (bool transparent : {false, true}) {
        auto target = Target(7, 2);
        // The step is the screen's 3 x 1, not the frame's 1 x 1, which would fill the area red.
        // The rectangle is the area to cover and does not stretch the tiles.
        frame->Draw(target->Canvas(), Rect(0, 0, 7, 2), transparent, true);
        const TColor G = Grey;
        EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{G, Red, G, G, Red, G, G,  //
                                                           G, Red, G, G, Red, G, G}))
            << transparent;
    }
}

TEST_F(RenderFrame, DocumentDrawsItsFirstFrameOnlyAndNeverReentersItself) {
    AddTestFrame(Document, 0, 0, 2, {0, 1}, {Red, Green}, 1);
    AddTestFrame(Document, 0, 0, 2, {0, 0}, {Blue});
    // With animation off the document draws frame 0 directly; the blue frame after it must not
    // show.
    Document.DisplayOptions &= static_cast<uint16_t>(~goPlayAnimation);
    auto target = Target(2, 1);
    Document.Draw(target->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{Red, Grey})) << "frame 0, with its transparency";
    EXPECT_FALSE(Document.DrawingNow);

    // Without goUseTransparency the pixel with the transparent index is drawn in its table colour,
    // so green takes the place of grey.
    Document.DisplayOptions &= static_cast<uint16_t>(~goUseTransparency);
    Document.DisplayOptions |= goPlayAnimation;  // no painter here: the first frame stands still
    target = Target(2, 1);
    target->Canvas().Draw(0, 0, Document);
    EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{Red, Green}));

    // Once the document has a bitmap an animated document shows that, opaque as it was built.
    Document.DisplayOptions |= goUseTransparency;
    // Builds and keeps the document's bitmap. The next Draw uses it, so green stays although
    // transparency is on again.
    Document.Bitmap();
    target = Target(2, 1);
    Document.Draw(target->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{Red, Green}));

    // Sets the state a drawing in progress would have. Draw then returns without touching the
    // canvas, which keeps a document from drawing itself inside its own drawing.
    Document.DrawingNow = true;
    target = Target(2, 1);
    Document.Draw(target->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{Grey, Grey}));
    Document.DrawingNow = false;

    TGIFImage empty;
    empty.Draw(target->Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(ColoursOf(*target), (std::vector<TColor>{Grey, Grey}));
}

TEST_F(RenderFrame, DocumentBitmapPutsASmallerFrameAtItsPlace) {
    AddTestFrame(Document, 1, 2, 2, {0, 1}, {Red, Green});
    // The frame reaches to x = 3 and y = 3, so the height stays at 2 + 1 = 3 and just the width is
    // enlarged, leaving a column free on the right.
    Document.SetScreenWidth(4);
    EXPECT_EQ(Document.Width(), 4);
    EXPECT_EQ(Document.Height(), 3);
    TBitmap bitmap;
    bitmap.Assign(&Document);
    ASSERT_EQ(bitmap.Width(), 4);
    ASSERT_EQ(bitmap.Height(), 3);
    EXPECT_EQ(bitmap.GetPixel(1, 2) & 0xFFFFFF, Red);
    EXPECT_EQ(bitmap.GetPixel(2, 2) & 0xFFFFFF, Green);
    // Bitmap builds when needed and CachedBitmap returns what is there, so equal pointers show
    // that the built bitmap was kept.
    EXPECT_EQ(Document.Bitmap(), Document.CachedBitmap());
    EXPECT_EQ(Document.Bitmap(), Document.Bitmap()) << "cached";
}

TEST_F(RenderFrame, DocumentBitmapOfAFullScreenFrameIsItsRendering) {
    TGIFSubImage* frame = AddTestFrame(Document, 0, 0, 2, {1, 0}, {Red, Green});
    TBitmap* bitmap = Document.Bitmap();
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->PixelFormat(), pf8bit);
    EXPECT_EQ(ColoursOf(*bitmap), (std::vector<TColor>{Green, Red}));
    // Releasing one rendering must not leave the other with a dangling pointer, hence two bitmaps
    // even though the frame fills the screen.
    EXPECT_NE(bitmap, frame->RenderedBitmap()) << "a copy, owned by the document";
    Document.ReleaseRendering();
    EXPECT_EQ(Document.CachedBitmap(), nullptr);
}

TEST_F(RenderFrame, AssigningADocumentToABitmapOrElsewhere) {
    // Starts with a size of 3 x 3, so that being empty afterwards comes from the assignment.
    TBitmap bitmap(3, 3, pf24bit);
    TGIFImage empty;
    bitmap.Assign(&empty);
    EXPECT_TRUE(bitmap.Empty()) << "an empty document empties the bitmap";
    TGIFHeader header(nullptr);
    EXPECT_EQ(MessageOf([&] { header.Assign(&empty); }), "Cannot assign a TGIFImage to a TGIFHeader");
}

}  // namespace zandrel
