// The whole-document optimisation on hand-built documents: each step's effect, the progress reports,
// the painter registry held for the run, failures, and pictures that stay the same.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "colour/ColorReduction.h"
#include "frames/AnimationOptimizer.h"
#include "frames/DocumentOptimizer.h"
#include "tests/MessageOf.h"
#include "tests/frames/HandBuiltFrames.h"

namespace zandrel {

namespace {

// Runs OptimizeDocument with chosen option bits on small documents and checks what each step
// removes, shortens or keeps. Screen sets up the global table and screen, AddPlannedFrame adds the
// frames, and Optimize starts the run. Where pictures could suffer, TimelineOf is taken before the
// run and must be equal afterwards, in one test even after saving and reading back. The progress
// tests hook OnProgress and ask for the painter registry from a second thread, which shows whether
// the run holds it. The last test reads the saved bytes to find the code size of the first frame.
constexpr TColor Red = RGBColor(255, 0, 0), Green = RGBColor(0, 255, 0), Blue = RGBColor(0, 0, 255),
                 Black = RGBColor(0, 0, 0);
constexpr uint8_t All = OptimizeOptions::All;

// The default method keeps the colours as they are, so colours can be compared exactly; only the
// test of the given palette passes another method.
void Optimize(TGIFImage& document, uint8_t options, TReductionMethod method = TReductionMethod::KeepTrueColor) {
    document.OptimizeDocument(options, method, TDitherStyle::NearestColor, 8);
}

// A document on a screen of width x height with a global table of red, green, blue.
void Screen(TGIFImage& document, int width, int height, std::vector<TColor> global = {Red, Green, Blue}) {
    for (TColor c : global) document.GlobalColorTable().Add(c);
    document.SetScreenWidth(width);
    document.SetScreenHeight(height);
}

// The raw pointer is taken before the move, as the frame's list owns the extension afterwards. It
// is good only while the list keeps the extension, so use it before optimising, which may remove
// it.
template <class T>
T* AddExtension(TGIFSubImage& frame) {
    auto extension = std::make_unique<T>(&frame);
    T* added = extension.get();
    frame.Extensions().Add(std::move(extension));
    return added;
}

template <class T>
int CountOf(const TGIFSubImage& frame) {
    int n = 0;
    for (int e = 0; e < frame.Extensions().Count(); ++e)
        n += dynamic_cast<const T*>(frame.Extensions().Extension(e)) != nullptr;
    return n;
}

struct TControlCase {
    const char* Name;
    int Frames, Delay, Disposal;
    bool Transparent, UserInput, Kept;  // Kept: frame 0 keeps its control extension
};

// With a single frame neither the delay nor the disposal has a following frame to act on, so only
// user input or transparency in use keeps the extension. In an animation a delay of 10 or disposal
// 2 keeps it too, while delay 0 with disposal 1 still carries nothing.
TEST(OptimizeDocument, ControlExtensionsThatCarryNothingGo) {
    const std::vector<TControlCase> cases = {
        {"one frame, delay 0, disposal 1", 1, 0, 1, false, false, false},
        {"one frame, delay 10", 1, 10, 1, false, false, false},
        {"one frame, disposal 2", 1, 0, 2, false, false, false},
        {"one frame, user input", 1, 0, 0, false, true, true},
        {"one frame, transparent", 1, 0, 0, true, false, true},
        {"animation, delay 0, disposal 1", 2, 0, 1, false, false, false},
        {"animation, delay 10", 2, 10, 0, false, false, true},
        {"animation, disposal 2", 2, 0, 2, false, false, true},
    };
    for (const TControlCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        Screen(document, 2, 1);
        // Pixel 1 of frame 0 is its transparent index, so transparency is in use; frame 1 differs
        // everywhere, so nothing merges away.
        AddPlannedFrame(document, {0, 0, 2, 1, {0, 1}, {}, c.Transparent ? 1 : -1, c.Disposal, c.Delay});
        if (c.UserInput) document.Images().Frame(0)->ControlExtension()->SetUserInputFlag(true);
        // Not covering frame 0, whose disposal then matters.
        if (c.Frames == 2) AddPlannedFrame(document, {0, 0, 1, 1, {2}, {}, -1, -1, 5});
        Optimize(document, OptimizeOptions::DropRedundant);
        ASSERT_EQ(document.Images().Count(), c.Frames);
        // The accessor and the list are checked separately, as the extension must be gone from
        // both or be present once in both.
        EXPECT_EQ(document.Images().Frame(0)->ControlExtension() != nullptr, c.Kept);
        EXPECT_EQ(CountOf<TGIFGraphicControlExtension>(*document.Images().Frame(0)), c.Kept ? 1 : 0);
    }
}

// The loop count of an animation lives in its first loop block, wherever that is: readers find it
// there, and the painter starts each repeat at its frame. It stays; a later block goes only when it
// repeats the count (readers that take the last block find the same), and in a one-frame document.
TEST(OptimizeDocument, TheFirstLoopBlockStaysWhereItIs) {
    struct TLoop {
        int Frame, Count;
    };
    struct TCase {
        const char* Name;
        int Frames;
        std::vector<TLoop> Loops;
        std::vector<int> Kept;  // loop blocks left on each frame
        bool Repeated = false;  // frame 2 repeats frame 1, so merges to nothing
    };
    for (const TCase& c : std::vector<TCase>{
             {"frame 0 of three", 3, {{0, 7}}, {1, 0, 0}},
             {"frame 1 of three", 3, {{1, 7}}, {0, 1, 0}},
             {"frame 2 of three, on a frame that merges to nothing", 3, {{2, 7}}, {0, 0, 1}, true},
             {"a repeat of the count", 3, {{1, 7}, {2, 7}}, {0, 1, 0}},
             {"another count", 3, {{1, 7}, {2, 3}}, {0, 1, 1}},
             {"one frame", 1, {{0, 7}}, {0}},
         }) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        Screen(document, 1, 1);
        for (int i = 0; i < c.Frames; ++i)
            AddPlannedFrame(document, {0, 0, 1, 1, {static_cast<uint8_t>(i)}, {}, -1, -1, 10});
        for (const TLoop& loop : c.Loops) {
            TGIFSubImage& frame = *document.Images().Frame(loop.Frame);
            AddExtension<TGIFAppExtNSLoop>(frame)->LoopCount = static_cast<uint16_t>(loop.Count);
            AddExtension<TGIFCommentExtension>(frame)->TextLines = {"made by hand"};
            AddExtension<TGIFTextExtension>(frame);
            AddExtension<TGIFUnknownAppExtension>(frame);
        }
        if (c.Repeated) document.Images().Frame(2)->Pixels()[0] = 1;
        Optimize(document, All);
        ASSERT_EQ(document.Images().Count(), c.Frames);
        for (int i = 0; i < c.Frames; ++i) {
            const TGIFSubImage& frame = *document.Images().Frame(i);
            EXPECT_EQ(CountOf<TGIFAppExtNSLoop>(frame), c.Kept[static_cast<size_t>(i)]) << "frame " << i;
            EXPECT_EQ(CountOf<TGIFCommentExtension>(frame) + CountOf<TGIFTextExtension>(frame) +
                          CountOf<TGIFUnknownAppExtension>(frame),
                      0);
        }
        if (!c.Loops.empty() && c.Frames > 1) {
            const TGIFAppExtNSLoop* first = nullptr;
            for (int i = 0; i < c.Frames && !first; ++i)
                for (int e = 0; e < document.Images().Frame(i)->Extensions().Count() && !first; ++e)
                    first =
                        dynamic_cast<const TGIFAppExtNSLoop*>(document.Images().Frame(i)->Extensions().Extension(e));
            ASSERT_NE(first, nullptr);
            EXPECT_EQ(first->LoopCount, c.Loops[0].Count);
        }
    }
}

// A frame with two control blocks: readers take the first one's delay and disposal. Freeing a block
// that carries nothing must not hand the frame the other's delay; the frame is left with one block,
// holding the first's timing and the transparency the frame shows.
TEST(OptimizeDocument, AFrameKeepsTheDelayOfItsFirstControlBlock) {
    struct TCase {
        const char* Name;
        int FirstDelay, SecondDelay, SecondTransparent;
        int Delay;  // after, -1 without a control block
        bool Transparent;
    };
    for (const TCase& c : std::vector<TCase>{
             {"a first block that carries nothing", 0, 30, -1, -1, false},
             {"a first block with a delay", 20, 30, -1, 20, false},
             {"transparency from the second block", 20, 30, 2, 20, true},
         }) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        Screen(document, 2, 1);
        AddPlannedFrame(document, {0, 0, 2, 1, {0, 1}, {}, -1, -1, 10});
        TGIFSubImage* frame = AddPlannedFrame(document, {0, 0, 2, 1, {2, 1}, {}, -1, -1, c.FirstDelay});
        TGIFGraphicControlExtension* second = AddExtension<TGIFGraphicControlExtension>(*frame);
        second->SetDelayTime(static_cast<uint16_t>(c.SecondDelay));
        if (c.SecondTransparent >= 0) {
            second->SetTransparencyFlag(true);
            second->SetTransparentIndex(c.SecondTransparent);
        }
        Optimize(document, OptimizeOptions::DropRedundant);
        ASSERT_EQ(document.Images().Count(), 2);
        frame = document.Images().Frame(1);
        EXPECT_EQ(CountOf<TGIFGraphicControlExtension>(*frame), c.Delay < 0 ? 0 : 1);
        const TGIFGraphicControlExtension* g = frame->ControlExtension();
        EXPECT_EQ(g ? g->DelayTime() : -1, c.Delay);
        EXPECT_EQ(frame->Transparent(), c.Transparent);
        if (c.Transparent) {
            EXPECT_EQ(g->TransparentIndex(), c.SecondTransparent);
        }
    }
}

struct TUnusedTransparencyCase {
    const char* Name;
    int ScreenWidth, Left, Width, Disposal;
    bool FirstKept;  // the first image keeps its unused transparency
};

// Transparency that hides no pixel goes, except on a first image beneath which later pictures show
// the screen as it was before it: ImageMagick shows nothing there only for an image with a
// transparent colour (the background colour otherwise).
TEST(OptimizeDocument, TransparencyNoPixelUsesIsDropped) {
    const std::vector<TUnusedTransparencyCase> cases = {
        {"first image over the whole screen", 2, 0, 2, 1, false},
        {"first image disposed to the background", 2, 0, 2, 2, false},
        {"first image restoring what was before it", 2, 0, 2, 3, true},
        {"first image short of the screen's right", 3, 0, 2, 1, true},
        {"first image short of the screen's left", 3, 1, 2, 1, true},
    };
    for (const TUnusedTransparencyCase& c : cases)
        for (bool everyStep : {false, true}) {
            SCOPED_TRACE(std::string(c.Name) + (everyStep ? ", every step" : ", dropping only"));
            TGIFImage document;
            Screen(document, c.ScreenWidth, 1);
            TGIFSubImage* first = AddPlannedFrame(document, {c.Left, 0, c.Width, 1, {0, 1}, {}, 2, c.Disposal, 10});
            TGIFSubImage* second = AddPlannedFrame(document, {0, 0, 2, 1, {2, 2}, {}, 1, 0, 10});
            const std::vector<TShownPicture> shown = TimelineOf(document);
            if (everyStep)
                OptimizeAnimation(document);
            else
                Optimize(document, OptimizeOptions::DropRedundant);
            EXPECT_EQ(TimelineOf(document), shown);
            ASSERT_GE(document.Images().Count(), 2);
            EXPECT_EQ(first->Transparent(), c.FirstKept);
            EXPECT_FALSE(second->Transparent()) << "a later image keeps nothing for that";
            if (!c.FirstKept && !everyStep) {
                ASSERT_NE(first->ControlExtension(), nullptr);
                EXPECT_FALSE(first->ControlExtension()->TransparencyFlag());
            }
        }
}

// Sorting drops a transparent colour no pixel shows, which leaves the frame's transparent index past
// the table; merging without dropping must not write that index into pixels, which no file can hold.
TEST(OptimizeDocument, SortingThenMergingWithoutDroppingStillSaves) {
    TGIFImage document;
    Screen(document, 4, 1);
    // Index 1 is the most used, so sorting moves the colours; index 2 is used by no pixel.
    AddPlannedFrame(document, {0, 0, 4, 1, {1, 1, 1, 0}, {}, -1, -1, 10});
    AddPlannedFrame(document, {0, 0, 4, 1, {1, 1, 1, 0}, {}, 2, -1, 10});
    Optimize(document, OptimizeOptions::SortColorTables | OptimizeOptions::MergeFrames);
    TMemoryStream stream;
    ASSERT_NO_THROW(document.SaveToStream(stream));
    stream.SetPosition(0);
    TGIFImage read;
    read.LoadFromStream(stream);
    ASSERT_EQ(read.Images().Count(), 2);
    // The second frame still shows the first's colours, through transparency or its own.
    TGIFSubImage &first = *read.Images().Frame(0), &second = *read.Images().Frame(1);
    for (int x = 0; x < 4; ++x) {
        SCOPED_TRACE(x);
        const uint8_t p = second.Pixels()[x];
        if (second.Transparent() && p == second.ControlExtension()->TransparentIndex()) continue;
        ASSERT_LT(p, second.ActiveColorTable().EntryCount());
        EXPECT_EQ(second.ActiveColorTable().ColorAt(p), first.ActiveColorTable().ColorAt(first.Pixels()[x]));
    }
}

// An all-transparent frame goes, its delay with the frame before when that frame stays on screen; where
// the delay or the loop count would be lost, or the frame clears its area, it stays.
TEST(OptimizeDocument, EmptiedFramesGoWithTheirDelayCarried) {
    struct TCase {
        const char* Name;
        TFramePlan Before, Blank;
        int Frames, BeforeDelay;
        int BlankWidth;  // the kept blank frame's width; 0 when it went
    };
    // A carried delay is the sum, 10 + 30 = 40. 65000 + 600 = 65600 is over the 65535 that 16 bits
    // hold, so there the blank frame stays, cropped to width 1. It also stays when the frame
    // before is disposed or restored, since the blank frame is what shows the result. With
    // disposal 2 of its own it keeps its width of 2, because that is the area it clears.
    const std::vector<TCase> cases = {
        {"transparent frame before",
         {0, 0, 2, 1, {0, 2}, {}, 2, -1, 10},
         {0, 0, 2, 1, {1, 1}, {}, 1, -1, 30},
         1,
         40,
         0},
        {"opaque frame before", {0, 0, 2, 1, {0, 1}, {}, -1, 1, 10}, {0, 0, 2, 1, {2, 2}, {}, 2, -1, 30}, 1, 40, 0},
        {"frame before without delay", {0, 0, 2, 1, {0, 1}}, {0, 0, 2, 1, {2, 2}, {}, 2, -1, 30}, 1, 30, 0},
        {"no delay to carry", {0, 0, 2, 1, {0, 1}, {}, -1, 1, 10}, {0, 0, 2, 1, {2, 2}, {}, 2, -1, 0}, 1, 10, 0},
        {"frame before disposed", {0, 0, 2, 1, {0, 1}, {}, -1, 2, 10}, {0, 0, 2, 1, {2, 2}, {}, 2, -1, 30}, 2, 10, 1},
        {"frame before restored, no delay",
         {0, 0, 2, 1, {0, 1}, {}, -1, 3, 10},
         {0, 0, 2, 1, {2, 2}, {}, 2, -1, 0},
         2,
         10,
         1},
        {"blank frame clears its area",
         {0, 0, 2, 1, {0, 1}, {}, -1, 1, 10},
         {0, 0, 2, 1, {2, 2}, {}, 2, 2, 30},
         2,
         10,
         2},
        {"delays past 16 bits",
         {0, 0, 2, 1, {0, 1}, {}, -1, 1, 65000},
         {0, 0, 2, 1, {2, 2}, {}, 2, -1, 600},
         2,
         65000,
         1},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        Screen(document, 2, 1);
        AddPlannedFrame(document, c.Before);
        AddPlannedFrame(document, c.Blank);
        const auto shown = TimelineOf(document);
        Optimize(document, OptimizeOptions::CropFrames);
        ASSERT_EQ(document.Images().Count(), c.Frames);
        const TGIFGraphicControlExtension* g = document.Images().Frame(0)->ControlExtension();
        EXPECT_EQ(g ? g->DelayTime() : 0, c.BeforeDelay);
        if (c.Frames == 2) {
            EXPECT_EQ(document.Images().Frame(1)->Width(), c.BlankWidth);
        }
        // This must hold even where two frames of 10 and 30 became one of 40.
        EXPECT_EQ(TimelineOf(document), shown);
    }
}

// The blank frame has no delay and nothing before it, so only the loop extension speaks for
// keeping it. If it went, the loop count would go with it and the animation would lose its
// repeats.
TEST(OptimizeDocument, ABlankFirstFrameKeepsTheLoopCount) {
    TGIFImage document;
    Screen(document, 2, 1);
    AddExtension<TGIFAppExtNSLoop>(*AddPlannedFrame(document, {0, 0, 2, 1, {1, 1}, {}, 1, -1, 0}));
    AddPlannedFrame(document, {0, 0, 2, 1, {0, 2}, {}, -1, -1, 10});
    Optimize(document, All);
    ASSERT_EQ(document.Images().Count(), 2);
    EXPECT_EQ(CountOf<TGIFAppExtNSLoop>(*document.Images().Frame(0)), 1);
}

struct TDisposalCase {
    const char* Name;
    TFramePlan First, Next;
    int Disposal;  // of the first frame afterwards
};

// The first frame's disposal can go only if the next frame hides its result. A frame over columns
// 0 to 3 covers one at columns 1 and 2, so the disposal becomes 0. With index 1 transparent, the
// next frame's pixels 2 1 0 2 leave column 1 open, which lies in the first frame, so disposal 2
// has to stay.
TEST(OptimizeDocument, DisposalIsDroppedWhereTheNextFrameCoversTheFrame) {
    const std::vector<TDisposalCase> cases = {
        {"next frame covers it", {1, 0, 2, 1, {0, 1}, {}, -1, 2, 10}, {0, 0, 4, 1, {2, 1, 0, 2}, {}, -1, -1, 10}, 0},
        {"restore previous, covered",
         {1, 0, 2, 1, {0, 1}, {}, -1, 3, 10},
         {0, 0, 4, 1, {2, 1, 0, 2}, {}, -1, -1, 10},
         0},
        {"next frame lies inside it",
         {0, 0, 4, 1, {0, 1, 2, 0}, {}, -1, 2, 10},
         {1, 0, 2, 1, {2, 2}, {}, -1, -1, 10},
         2},
        {"next frame transparent", {1, 0, 2, 1, {0, 1}, {}, -1, 2, 10}, {0, 0, 4, 1, {2, 1, 0, 2}, {}, 1, -1, 10}, 2},
        {"no overlap", {0, 0, 2, 1, {0, 1}, {}, -1, 2, 10}, {2, 0, 2, 1, {2, 2}, {}, -1, -1, 10}, 2},
        // The next frame would put back a picture holding this frame instead of what was beneath.
        {"next frame restores the picture before it",
         {1, 0, 2, 1, {0, 1}, {}, -1, 2, 10},
         {0, 0, 4, 1, {2, 1, 0, 2}, {}, -1, 3, 10},
         2},
    };
    for (const TDisposalCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        Screen(document, 4, 1);
        AddPlannedFrame(document, c.First);
        AddPlannedFrame(document, c.Next);
        AddPlannedFrame(document, {0, 0, 4, 1, {1, 1, 1, 1}, {}, 1, -1, 10});  // shows what the others left
        const auto shown = TimelineOf(document);
        Optimize(document, OptimizeOptions::DropRedundant);
        EXPECT_EQ(document.Images().Frame(0)->ControlExtension()->DisposalMethod(), c.Disposal);
        EXPECT_EQ(TimelineOf(document), shown);
    }
}

// Only column 1 of the second frame is opaque, so cropping would make it one pixel wide. Its
// disposal would then clear that column alone, and columns 0 and 2 would go on showing the first
// frame. The transparent third frame brings that difference to light.
TEST(OptimizeDocument, AFrameDisposedToTheBackgroundIsNotCropped) {
    TGIFImage document;
    Screen(document, 3, 1);
    AddPlannedFrame(document, {0, 0, 3, 1, {0, 1, 2}, {}, -1, -1, 10});
    TGIFSubImage* frame = AddPlannedFrame(document, {0, 0, 3, 1, {1, 0, 1}, {}, 1, 2, 10});
    AddPlannedFrame(document, {0, 0, 3, 1, {1, 1, 1}, {}, 1, -1, 10});
    const auto shown = TimelineOf(document);
    Optimize(document, OptimizeOptions::CropFrames);
    EXPECT_EQ(frame->Width(), 3);
    EXPECT_EQ(TimelineOf(document), shown);
}

// Blue is used twice and green once, so blue moves to entry 0. Black is used by no pixel, but the
// background refers to it, so the sort has to keep it and point the background at its new place.
// The colour is compared, not the index, as the index may change.
TEST(OptimizeDocument, SortingKeepsTheBackgroundColour) {
    TGIFImage document;
    Screen(document, 3, 1, {Red, Green, Blue, Black});
    document.Header().BackgroundColorIndex = 3;  // no pixel uses black
    AddPlannedFrame(document, {0, 0, 3, 1, {2, 2, 1}});
    Optimize(document, OptimizeOptions::SortColorTables);
    EXPECT_EQ(TableOf(document.GlobalColorTable())[0], Blue);
    EXPECT_EQ(document.BackgroundColor(), Black);
}

// The method counts only when RequestReduction is set. A given palette is then accepted together
// with DropRedundant and refused without it, whether or not cropping is asked for.
TEST(OptimizeDocument, GivenPaletteIsRefusedWhenNothingIsDropped) {
    struct TCase {
        uint8_t Options;
        TReductionMethod Method;
        bool Fails;
    };
    const std::vector<TCase> cases = {
        {OptimizeOptions::RequestReduction, TReductionMethod::GivenPalette, true},
        {OptimizeOptions::RequestReduction | OptimizeOptions::CropFrames, TReductionMethod::GivenPalette, true},
        {OptimizeOptions::RequestReduction | OptimizeOptions::DropRedundant, TReductionMethod::GivenPalette, false},
        {OptimizeOptions::RequestReduction, TReductionMethod::OctreeColors, false},
        {OptimizeOptions::CropFrames, TReductionMethod::GivenPalette, false},
    };
    for (const TCase& c : cases) {
        // As an int the options appear as a number in the trace; a uint8_t would be printed as a
        // character.
        SCOPED_TRACE(int{c.Options});
        TGIFImage document;
        Screen(document, 1, 1);
        AddPlannedFrame(document, {0, 0, 1, 1, {0}, {}, -1, -1, 10});
        AddPlannedFrame(document, {0, 0, 1, 1, {1}, {}, -1, -1, 10});
        std::vector<std::pair<TProgressStage, int>> reports;
        document.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                                  const std::string&) { reports.emplace_back(stage, percent); };
        if (c.Fails) {
            EXPECT_EQ(MessageOf<GIFException>([&] { Optimize(document, c.Options, c.Method); }),
                      "Invalid reduction method");
        } else {
            EXPECT_NO_THROW(Optimize(document, c.Options, c.Method));
        }
        ASSERT_FALSE(reports.empty());
        // The ending report comes after a failure too, with 0 percent instead of 100, so a
        // listener can rely on it to close its display.
        EXPECT_EQ(reports.back(), std::make_pair(TProgressStage::psEnding, c.Fails ? 0 : 100));
        // Nobody is left holding the registry: another thread gets it at once.
        auto other = std::async(std::launch::async, [&] { return document.PainterRegistry.Count(); });
        EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    }
}

TEST(OptimizeDocument, ReportsProgressWithRoundedPercentagesAndHoldsThePainters) {
    TGIFImage document;
    Screen(document, 2, 1);
    for (int i = 0; i < 3; ++i) AddPlannedFrame(document, {0, 0, 2, 1, {static_cast<uint8_t>(i), 1}, {}, -1, -1, 10});
    struct TReport {
        TProgressStage Stage;
        int Percent;
        bool Redraw, RegistryFree;
        TRect Rect;
        std::string Message;
        bool operator==(const TReport&) const = default;
    };
    std::vector<TReport> reports;
    // Threads that try the registry while the run holds it; they get it once the run is over.
    std::vector<std::future<size_t>> others;
    document.OnProgress = [&](TObject* sender, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                              const std::string& message) {
        EXPECT_EQ(sender, &document);
        // The future is kept in the vector because one from std::async waits in its destructor for
        // its thread. Dropped inside the callback, it would wait for the registry that this run
        // holds, and the run could not go on to release it.
        others.push_back(std::async(std::launch::async, [&] { return document.PainterRegistry.Count(); }));
        const bool free = others.back().wait_for(std::chrono::milliseconds(50)) == std::future_status::ready;
        reports.push_back({stage, percent, redraw, free, rect, message});
    };
    // Merging only: the steps left out count 2 + 1 per frame, then two merges of 18 steps in all:
    // 7 and 8 of 18 are 38.9 and 44.4 percent.
    Optimize(document, OptimizeOptions::MergeFrames);
    // The registry is not free in the starting and ending reports either, so the hold spans all
    // four of them.
    const std::vector<TReport> expected = {{TProgressStage::psStarting, 0, false, false, {}, "Optimizing..."},
                                           {TProgressStage::psRunning, 39, false, false, {}, "Optimizing..."},
                                           {TProgressStage::psRunning, 44, false, false, {}, "Optimizing..."},
                                           {TProgressStage::psEnding, 100, false, false, {}, "Optimizing..."}};
    EXPECT_EQ(reports, expected);
    for (auto& other : others) EXPECT_EQ(other.wait_for(std::chrono::seconds(5)), std::future_status::ready);
}

TEST(OptimizeDocument, AnEmptyDocumentReportsNothing) {
    TGIFImage document;
    int reports = 0;
    document.OnProgress = [&](TObject*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) { ++reports; };
    Optimize(document, All);
    EXPECT_EQ(reports, 0);
}

// The first frame is sound and the second has no table to draw from, so the check must look at
// every frame before the first one is touched. Index 5 is transparent but used by no pixel;
// DropRedundant would have cleared it, so its survival shows that nothing was changed.
TEST(OptimizeDocument, AFrameWithoutColoursIsRefusedBeforeAnythingChanges) {
    TGIFImage document;
    document.SetScreenWidth(2);
    document.SetScreenHeight(1);
    AddPlannedFrame(document, {0, 0, 2, 1, {0, 1}, {Red, Green}, -1, -1, 10});
    AddPlannedFrame(document, {0, 0, 2, 1, {0, 1}, {}, 5, -1, 10});
    EXPECT_EQ(MessageOf<GIFException>([&] { Optimize(document, All); }), "No global or local color table defined");
    ASSERT_EQ(document.Images().Count(), 2);
    EXPECT_TRUE(document.Images().Frame(1)->Transparent());
}

// Full-frame animations as simple encoders write them: every frame the whole screen. A square moves
// over a striped background, some frames repeat the one before, and one frame is all new.
TEST(OptimizeDocument, AFullFrameAnimationShowsTheSamePicturesAndShrinks) {
    for (uint8_t options : {All, uint8_t{OptimizeOptions::MergeFrames | OptimizeOptions::CropFrames},
                            uint8_t{OptimizeOptions::DropRedundant}}) {
        SCOPED_TRACE(int{options});
        TGIFImage document;
        const int w = 12, h = 9;
        Screen(document, w, h, {Red, Green, Blue, Black, RGBColor(9, 9, 9)});
        for (int k = 0; k < 8; ++k) {
            // The delays differ from frame to frame, so a delay that is lost or given to the wrong
            // frame shows in the timeline. Frames 2 and 5 are cleared to the background, which
            // limits what may be merged or cropped around them.
            TFramePlan frame{
                0, 0, w, h, std::vector<uint8_t>(static_cast<size_t>(w * h)), {}, -1, k % 3 == 2 ? 2 : 1, 10 + k};
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Rows 0 to 2 and 6 to 8 get index 0 and rows 3 to 5 index 1; frame 4 has
                    // diagonals over all five colours instead. The square covers columns k to k +
                    // 2 of rows 2 to 4, at most column 9 of 12, and is missing from frame 6.
                    const int at = k == 4 ? (x + y) % 5 : (y / 3) % 2;
                    const bool square = x >= k && x < k + 3 && y >= 2 && y < 5 && k != 6;
                    frame.Pixels[static_cast<size_t>(y * w + x)] = static_cast<uint8_t>(square ? 2 : at);
                }
            AddPlannedFrame(document, frame);
            // Frame 3 has disposal 1 and so remains on screen, which makes each pixel of its copy
            // a repeated one.
            if (k == 3) AddPlannedFrame(document, frame);  // a frame repeated
        }
        TMemoryStream before;
        document.SaveToStream(before);
        const auto shown = TimelineOf(document);
        Optimize(document, options);
        EXPECT_EQ(TimelineOf(document), shown);
        TMemoryStream after;
        document.SaveToStream(after);
        if (options & OptimizeOptions::MergeFrames) {
            EXPECT_LT(after.Size(), before.Size());
        }
        TGIFImage reread;
        after.SetPosition(0);
        reread.LoadFromStream(after);
        // Reading the stream back shows that the changed tables, cropped frames and code sizes
        // also survive encoding and decoding.
        EXPECT_EQ(TimelineOf(reread), shown);
    }
}

TEST(OptimizeDocument, StoringInAFormOptimisesOnlyWhenSwitchedOn) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        TGIFImage document;
        Screen(document, 1, 1);
        AddExtension<TGIFCommentExtension>(*AddPlannedFrame(document, {0, 0, 1, 1, {0}}))->TextLines = {"note"};
        document.OptimizeOnStream = on;
        TMemoryStream stream;
        document.WriteData(stream);
        EXPECT_EQ(CountOf<TGIFCommentExtension>(*document.Images().Frame(0)), on ? 0 : 1);
        TGIFImage reread;
        stream.SetPosition(0);
        reread.LoadFromStream(stream);
        EXPECT_EQ(reread.Images().Count(), 1);
    }
}

}  // namespace

// An optimised document is stored with codes as narrow as each frame's pixels allow; one never
// optimised is written as it always was.
TEST(OptimizeDocument, TheOptimisedDocumentIsWrittenWithNarrowCodes) {
    const auto firstCodeSize = [](bool optimise) {
        TGIFImage document;
        std::vector<TColor> colours;
        // 200 colours need a table of 256 entries in the file, which the check of byte 10
        // confirms: the high bit says that there is a global table, and the low bits 7 give 2 to
        // the power of 8 entries.
        for (int i = 0; i < 200; ++i) colours.push_back(RGBColor(uint8_t(i), 0, 0));
        Screen(document, 2, 1, colours);
        AddPlannedFrame(document, {0, 0, 2, 1, {0, 3}});
        AddPlannedFrame(document, {0, 0, 2, 1, {3, 0}});
        // Dropping, not sorting, which would shrink the table to the colours in use.
        if (optimise) Optimize(document, OptimizeOptions::DropRedundant);
        EXPECT_EQ(document.FitCodeSizes, optimise);
        TMemoryStream stream;
        document.SaveToStream(stream);
        const std::vector<uint8_t>& bytes = stream.Data();
        // The header, the global table, then the first frame's descriptor of 10 bytes.
        EXPECT_EQ(bytes.at(10) & 0x87, 0x87);
        size_t at = 13 + 3 * 256;
        // Skips the extensions before the first frame. Each has an introducer and a label, then
        // blocks that start with their length, up to a block of length 0; the final step passes
        // that zero.
        while (bytes.at(at) == 0x21) {
            at += 2;
            while (bytes.at(at) != 0) at += 1 + bytes[at];
            ++at;
        }
        EXPECT_EQ(bytes.at(at), 0x2C);
        // The frame has no local table, so the byte after its descriptor is the code size of its
        // image data.
        return int(bytes.at(at + 10));
    };
    // Without optimising, the code size follows the table: 256 entries take 8 bits. The pixels use
    // no index above 3, so the optimised document needs only 2.
    EXPECT_EQ(firstCodeSize(false), 8);
    EXPECT_EQ(firstCodeSize(true), 2);
}

}  // namespace zandrel
