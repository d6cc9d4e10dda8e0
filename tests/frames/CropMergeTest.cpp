// Cropping transparent frames and merging frames with the one shown before, on hand-built documents.
#include <gtest/gtest.h>

#include "frames/FrameCrop.h"
#include "tests/frames/HandBuiltFrames.h"

namespace zandrel {

namespace {

constexpr TColor Red = RGBColor(255, 0, 0), Green = RGBColor(0, 255, 0), Blue = RGBColor(0, 0, 255),
                 Black = RGBColor(0, 0, 0);

// Distinct colours for counts up to 256. Blue is fixed at 7, so black is never among them and a
// black added to the table is a new entry.
std::vector<TColor> Colours(int count) {
    std::vector<TColor> colours;
    for (int i = 0; i < count; ++i) colours.push_back(RGBColor(i, 255 - i, 7));
    return colours;
}

struct TCropCase {
    const char* Name;
    TFramePlan Frame;
    // Left and Top are in screen coordinates, and are not checked for a cleared frame.
    int Left, Top, Width, Height;  // afterwards; Width 0: the frame was cleared
    std::vector<uint8_t> Pixels;
};

TEST(CropFrame, KeepsTheSmallestRectangleWithAnOpaquePixel) {
    // The new position is the old one plus the columns and rows cut off. In the first case pixel 6
    // of a 4-wide frame is (2, 1), so a frame at (3, 5) moves to (5, 6). In the border case the
    // opaque pixels are (1, 1) and (3, 2), which leaves 3 x 2 pixels at (2, 2); transparent pixels
    // inside that rectangle stay. A frame without a transparent index keeps its border of zeros.
    const std::vector<TCropCase> cases = {
        {"one opaque pixel at (2, 1)",
         {3, 5, 4, 4, {0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, 0},
         5,
         6,
         1,
         1,
         {9}},
        {"opaque corners keep everything", {0, 0, 3, 2, {1, 0, 0, 0, 0, 1}, {}, 0}, 0, 0, 3, 2, {1, 0, 0, 0, 0, 1}},
        {"border of transparent rows and columns",
         {1, 1, 5, 4, {7, 7, 7, 7, 7, 7, 1, 7, 7, 7, 7, 7, 7, 2, 7, 7, 7, 7, 7, 7}, {}, 7},
         2,
         2,
         3,
         2,
         {1, 7, 7, 7, 7, 2}},
        {"every pixel transparent", {2, 2, 3, 3, std::vector<uint8_t>(9, 4), {}, 4}, 0, 0, 0, 0, {}},
        {"not transparent", {1, 1, 3, 1, {0, 5, 0}, {}, -1, 1, 0}, 1, 1, 3, 1, {0, 5, 0}},
    };
    for (const TCropCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        // The plans bring no table of their own, so their indices, 9 at most, refer to these 16
        // greys.
        for (int i = 0; i < 16; ++i) document.GlobalColorTable().Add(RGBColor(i, i, i));
        document.SetScreenWidth(10);
        document.SetScreenHeight(10);
        TGIFSubImage* frame = AddPlannedFrame(document, c.Frame);
        CropFrame(*frame);
        EXPECT_EQ(frame->Width(), c.Width);
        EXPECT_EQ(frame->Height(), c.Height);
        EXPECT_EQ(PixelsOf(*frame), c.Pixels);
        if (c.Width > 0) {
            EXPECT_EQ(frame->Left(), c.Left);
            EXPECT_EQ(frame->Top(), c.Top);
            // Cropping must not cost the frame its transparency, since transparent pixels can
            // remain inside the rectangle.
            EXPECT_EQ(frame->Transparent(), c.Frame.TransparentIndex >= 0);
        } else {
            EXPECT_TRUE(frame->Empty());
            // Clearing takes the extensions along with the pixels, so no control block stays on
            // the empty frame.
            EXPECT_EQ(frame->Extensions().Count(), 0);
        }
        // Only the frame shrinks; the screen keeps the size set above.
        EXPECT_EQ(document.Width(), 10);
        EXPECT_EQ(document.Height(), 10);
    }
}

struct TMergeCase {
    const char* Name;
    std::vector<TColor> Global;
    // Previous is the frame shown before, which Frame is compared with. Only Frame is expected to
    // change.
    TFramePlan Previous, Frame;
    std::vector<uint8_t> Pixels;          // of the frame afterwards
    int TransparentIndex;                 // of the frame afterwards; -1 not transparent
    std::vector<TColor> FrameTable;       // the frame's active table afterwards
    std::vector<TFramePlan> Others = {};  // frames before the two
};

TEST(MergeFrame, RepeatedPixelsBecomeTransparentAndThePictureStays) {
    // The two sides of the table limit: 255 colours leave index 255 free for a transparent entry,
    // 256 leave nothing.
    const std::vector<TColor> c255 = Colours(255), c256 = Colours(256);
    std::vector<TColor> c255Black = c255;
    c255Black.push_back(Black);
    const std::vector<TColor> rgb = {Red, Green, Blue};
    const std::vector<TColor> rgbBlack = {Red, Green, Blue, Black};
    // Pixels are compared by colour on the screen, not by index. With the tables Red, Green, Blue
    // and Blue, Red, Green, indices 0, 1, 2 and 1, 2, 0 show the same colours, so all three become
    // the new index 3. Where the previous frame covers only columns 1 and 2, column 0 keeps its
    // pixel. Nothing is merged when the previous frame is disposed to the background or restored,
    // as its pixels are then gone when the next frame is drawn.
    const std::vector<TMergeCase> cases = {
        {"identical opaque frames with 255 colours gain black as 255",
         {},
         {0, 0, 2, 2, {1, 2, 3, 4}, c255},
         {0, 0, 2, 2, {1, 2, 3, 4}, c255},
         {255, 255, 255, 255},
         255,
         c255Black},
        {"a 256-entry table without transparency is left alone",
         {},
         {0, 0, 2, 1, {1, 2}, c256},
         {0, 0, 2, 1, {1, 2}, c256},
         {1, 2},
         -1,
         c256},
        {"the previous frame disposed to the background",
         {},
         {0, 0, 2, 1, {1, 2}, rgb, -1, 2},
         {0, 0, 2, 1, {1, 2}, rgb},
         {1, 2},
         -1,
         rgb},
        {"the previous frame restored",
         {},
         {0, 0, 2, 1, {1, 2}, rgb, -1, 3},
         {0, 0, 2, 1, {1, 2}, rgb},
         {1, 2},
         -1,
         rgb},
        {"frames without overlap", {}, {0, 0, 2, 1, {1, 2}, rgb}, {2, 0, 2, 1, {1, 2}, rgb}, {1, 2}, -1, rgb},
        {"a transparent frame uses its own index",
         {},
         {0, 0, 3, 1, {0, 1, 2}, rgb},
         {0, 0, 3, 1, {0, 2, 2}, rgbBlack, 3},
         {3, 2, 3},
         3,
         rgbBlack},
        {"equal colours of different tables",
         {},
         {0, 0, 3, 1, {0, 1, 2}, {Red, Green, Blue}},
         {0, 0, 3, 1, {1, 2, 0}, {Blue, Red, Green}},
         {3, 3, 3},
         3,
         {Blue, Red, Green, Black}},
        {"only the overlap is compared",
         {},
         {1, 0, 2, 1, {0, 0}, rgb},
         {0, 0, 3, 1, {0, 0, 0}, rgb},
         {0, 3, 3},
         3,
         rgbBlack},
        {"transparent pixels beneath are not what is shown",
         {},
         {0, 0, 2, 1, {1, 2}, rgb, 2},
         {0, 0, 2, 1, {1, 2}, rgb},
         {3, 2},
         3,
         rgbBlack},
        {"a global table gains black", rgb, {0, 0, 2, 1, {1, 2}}, {0, 0, 2, 1, {1, 0}}, {3, 0}, 3, rgbBlack},
        {"another frame's transparent index of the global table is shared",
         rgbBlack,
         {0, 0, 2, 1, {1, 2}},
         {0, 0, 2, 1, {1, 0}},
         {3, 0},
         3,
         rgbBlack,
         {{0, 0, 1, 1, {0}, {}, 3}}},
        // Taking index 0 there would make the frame's red pixel vanish.
        {"a shared index the frame draws with is not taken",
         rgb,
         {0, 0, 2, 1, {1, 2}},
         {0, 0, 2, 1, {1, 0}},
         {3, 0},
         3,
         rgbBlack,
         {{0, 0, 1, 1, {1}, {}, 0}}},
    };
    for (const TMergeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        for (TColor colour : c.Global) document.GlobalColorTable().Add(colour);
        document.SetScreenWidth(4);
        document.SetScreenHeight(2);
        // The others go in first so that the two compared frames stay next to each other. Their
        // use of the global table still affects which index can be taken.
        for (const TFramePlan& other : c.Others) AddPlannedFrame(document, other);
        TGIFSubImage* previous = AddPlannedFrame(document, c.Previous);
        TGIFSubImage* frame = AddPlannedFrame(document, c.Frame);
        // Taken before the merge, because the merge changes the frame in place. The comparison at
        // the end proves that the new transparent pixels let the same colours show through.
        const auto shown = TimelineOf(document);
        MergeFrame(*frame, previous);
        EXPECT_EQ(PixelsOf(*frame), c.Pixels);
        EXPECT_EQ(frame->Transparent(), c.TransparentIndex >= 0);
        if (c.TransparentIndex >= 0) {
            // The control block is read right below, so a missing one must end the test.
            ASSERT_NE(frame->ControlExtension(), nullptr);
            EXPECT_TRUE(frame->ControlExtension()->TransparencyFlag());
            EXPECT_EQ(frame->ControlExtension()->TransparentIndex(), c.TransparentIndex);
        }
        // For a frame without a local table this is the global one, so these cases also show
        // whether the global table grew or was left as it was.
        EXPECT_EQ(TableOf(frame->ActiveColorTable()), c.FrameTable);
        EXPECT_EQ(TimelineOf(document), shown);
    }
}

TEST(MergeFrame, NothingWithoutAPreviousFrame) {
    TGIFImage document;
    TGIFSubImage* frame = AddPlannedFrame(document, {0, 0, 2, 1, {0, 1}, {Red, Green}});
    TGIFSubImage empty(&document);
    MergeFrame(*frame, nullptr);
    // A frame that was never given a size has no pixels to compare with, and counts like no
    // previous frame at all.
    MergeFrame(*frame, &empty);
    EXPECT_EQ(PixelsOf(*frame), (std::vector<uint8_t>{0, 1}));
    EXPECT_FALSE(frame->Transparent());
}

struct TRoomCase {
    const char* Name;
    // Numbers of colours; 0 stands for no table.
    int Local, Global;
    bool Room;
};

// The table the frame draws from decides. A full local table answers no even with only 10 global
// colours, because the frame does not use those. With no table at all there is nothing to add a
// colour to, so the answer is no although the count is below 256.
TEST(TransparentColorRoom, LocalTableFirstThenGlobal) {
    const std::vector<TRoomCase> cases = {
        {"local 255", 255, 0, true},        {"local 256", 256, 10, false},
        {"no local, global 3", 0, 3, true}, {"no local, global 256", 0, 256, false},
        {"no tables", 0, 0, false},
    };
    for (const TRoomCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        for (TColor colour : Colours(c.Global)) document.GlobalColorTable().Add(colour);
        // A count of 0 gives an empty colour list, which leaves the frame to the global table.
        TGIFSubImage* frame = AddPlannedFrame(document, {0, 0, 1, 1, {0}, Colours(c.Local)});
        EXPECT_EQ(HasRoomForTransparentColor(*frame), c.Room);
    }
}

}  // namespace

}  // namespace zandrel
