// The animation painter against a clock of the tests' own: waits, loops, disposal, stopping, errors.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "frames/FrameBlit.h"
#include "frames/GIFPainter.h"
#include "gif/GIFDefaults.h"
#include "tests/frames/RenderTestFixtures.h"

namespace zandrel {

namespace {

// Plays small documents through the painter and compares which frames were painted, when, and what
// picture each left on the target. TTestClock takes the place of real time and records the waits
// asked of it, while the fixture's AfterPaintHandler records frame numbers, times and pictures. A
// direct painter does its work inside StartPainter; a threaded one has to be released with
// StartPainting and then needs this thread to serve its calls, which ServeUntil does. Tests that
// want real time set PainterClock to null.
constexpr TColor White = RGBColor(255, 255, 255);

// Time that moves only when the painter waits (or a test moves it). A threaded wait without limit
// really blocks on the painter's event, so that only Stop ends it.
class TTestClock : public TPainterClock {
public:
    int64_t Now() override { return FTime; }
    void Advance(int64_t ms) { FTime += ms; }
    // The time moves by the whole slice at once, so a wait costs no real time yet shows in Now and
    // therefore in PaintTimes.
    void Sleep(int ms) override {
        std::lock_guard<std::mutex> guard(FLock);
        Sleeps.push_back(ms);
        FTime += ms;
    }
    void YieldTime() override {}
    // The wait is recorded before anything blocks, so a test that sees it in TakeWaits knows the
    // painter has got that far. With ms of 0 or more the time jumps ahead and false says the wait
    // ran out; a negative ms blocks until the event is signalled and returns true.
    bool WaitForWake(TAutoResetEvent& event, int ms) override {
        {
            // The inner block gives FLock back before the wait below. Held through a wait without
            // limit, it would block TakeWaits in the main thread, and the test could not go on to
            // stop the painter.
            std::lock_guard<std::mutex> guard(FLock);
            Waits.push_back(ms);
        }
        FChanged.notify_all();
        if (ms >= 0) {
            FTime += ms;
            return false;
        }
        // The event is tried for a second at a time; a try that runs out just starts the next one.
        while (event.WaitFor(1000) != TWaitResult::wrSignaled) {}
        return true;
    }
    // False tells the painter that a quit message was met, which ends it.
    bool ProcessMessages() override { return !QuitPending; }

    // FTime is not set back, so a case that measures from its start has to read Now after this
    // call.
    void Clear() {
        std::lock_guard<std::mutex> guard(FLock);
        Sleeps.clear();
        Waits.clear();
        QuitPending = false;
    }
    // Hands out a copy and leaves the list as it is, so ServeUntil can poll it while a painter's
    // thread appends, and a later check still finds the same waits.
    std::vector<int> TakeWaits() {
        std::lock_guard<std::mutex> guard(FLock);
        return Waits;
    }
    std::vector<int> Sleeps;
    std::atomic<bool> QuitPending{false};

private:
    // Atomic because Now and Advance use it without taking FLock, while a painter's thread may be
    // moving it.
    std::atomic<int64_t> FTime{100000};
    std::mutex FLock;
    std::condition_variable FChanged;
    std::vector<int> Waits;
};

// Serves the painter threads' calls into this (the main) thread until done() holds. The limit only
// keeps a broken painter from hanging the run; no result depends on it.
bool ServeUntil(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // The condition is tested before the limit, so one that already holds returns true without
    // serving anything. An exception from a served call passes through to the caller, which is how
    // a threaded painter's error reaches its test.
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        // Pauses only when there was nothing to serve, so calls that queue up are run one after
        // the other without delay.
        if (!TThread::CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Sets disposal and delay on the control extension the frame already has, and adds one only if it
// has none. A frame made with a transparent index thus keeps it, as
// TransparentPixelsShowThePictureBeneath needs.
TGIFGraphicControlExtension* AddControl(TGIFSubImage* frame, int disposal, int delay) {
    TGIFGraphicControlExtension* control = frame->ControlExtension();
    if (!control) {
        auto made = std::make_unique<TGIFGraphicControlExtension>(frame);
        // The plain pointer is taken before the move, since the frame's extension list owns the
        // object afterwards.
        control = made.get();
        frame->Extensions().Add(std::move(made));
    }
    control->SetDisposalMethod(static_cast<uint8_t>(disposal));
    control->SetDelayTime(static_cast<uint16_t>(delay));
    return control;
}

// Puts the looping extension ahead of the extensions the frame already has, such as the control
// extension from AddFrames. A count of 0 asks for repetition without end.
void AddLoop(TGIFSubImage* frame, int count) {
    auto loop = std::make_unique<TGIFAppExtNSLoop>(frame);
    loop->LoopCount = static_cast<uint16_t>(count);
    frame->Extensions().Insert(0, std::move(loop));
}

class Painter : public ::testing::Test {
protected:
    void SetUp() override {
        // The switch is turned off before Fresh makes the document, so results do not depend on
        // the display of the machine; TearDown puts the old value back.
        FSaved = GIFPaletteDisplay, GIFPaletteDisplay = false;
        Fresh();
    }
    // A new document, target and record, for each case of a table.
    void Fresh() {
        // The old document goes first, because it points to Clock and its handler reads Target,
        // and both change below.
        Document.reset();
        Clock.Clear();
        Painted.clear();
        PaintTimes.clear();
        Pictures.clear();
        StopAfter = 0;
        TargetBitmap = FilledBitmap(3, 1, Blue);
        Target = &TargetBitmap->Canvas();
        Document = std::make_unique<TGIFImage>();
        Document->PainterClock = &Clock;
        // Without dithering the target shows the frames' exact colours, which the pictures are
        // compared with.
        Document->DisplayOptions &= static_cast<uint16_t>(~goDitherOutput);
        // Target is looked up when the handler runs, so a test may switch to another bitmap after
        // Fresh and still have it recorded. A StopAfter of 0 sets no limit; otherwise the painter
        // is stopped from inside its own handler once that many frames are recorded, which ends
        // animations that loop without end.
        Document->AfterPaintHandler = [this](TGIFPainter* p) {
            Painted.push_back(p->ActiveImage);
            PaintTimes.push_back(Clock.Now());
            Pictures.push_back(ColoursOf(Target->Target()));
            if (StopAfter > 0 && static_cast<int>(Painted.size()) >= StopAfter) p->Stop();
        };
    }
    void TearDown() override {
        // Fields are destroyed in reverse order, which would take TargetBitmap away before the
        // document. Ending the document here keeps the target alive for as long as a painter might
        // draw on it.
        Document.reset();
        GIFPaletteDisplay = FSaved;
    }

    // Frames of one pixel each (colour index 0 of their own table), with the given delays.
    void AddFrames(const std::vector<int>& delays) {
        for (int delay : delays) {
            TGIFSubImage* frame = AddTestFrame(*Document, 0, 0, 1, {0}, {Red});
            AddControl(frame, 1, delay);
        }
    }
    // Runs a painter to its end (threaded ones are served until gone).
    void Play(uint16_t options) {
        TGIFPainter* painter =
            Document->StartPainter(nullptr, *Target, options, Rect(0, 0, Document->Width(), Document->Height()));
        // A null painter leaves nothing to start: its frames were painted inside StartPainter, or
        // there was nothing to paint.
        if (!painter) return;
        painter->StartPainting();
        // An empty registry is the sign that the painter has ended. Its thread calls into this
        // one, so waiting without serving those calls would not let it finish.
        ASSERT_TRUE(ServeUntil([&] { return Document->PainterRegistry.Count() == 0; }));
    }
    // Gives one value fewer than there were paintings, and none for a single painting or for no
    // painting. Time spent in PaintHandler counts, because the times are taken after painting.
    std::vector<int> Intervals() const {
        std::vector<int> out;
        for (size_t i = 1; i < PaintTimes.size(); ++i)
            out.push_back(static_cast<int>(PaintTimes[i] - PaintTimes[i - 1]));
        return out;
    }

    TTestClock Clock;
    std::unique_ptr<TGIFImage> Document;
    std::unique_ptr<TBitmap> TargetBitmap;
    TCanvas* Target = nullptr;
    std::vector<int> Painted;
    std::vector<int64_t> PaintTimes;
    std::vector<std::vector<TColor>> Pictures;
    int StopAfter = 0;

private:
    bool FSaved = false;
};

// Leaves out goRepeatAnimation, so a document is played through once even if it has a looping
// extension; tests that loop add the option themselves.
constexpr uint16_t Animate = goPlayAnimation | goUseTransparency;

}  // namespace

TEST_F(Painter, WaitsFollowTheDelaysTheMinimumsTheSpeedAndTheDirectCap) {
    // Delays in units of 12 ms: 1 counts as 3, 0 as 10; a direct painter caps 2000 at 1000. The first
    // frame of a direct painter waits one unit, of a threaded one nothing.
    struct TCase {
        const char* Name;
        bool Threaded;
        int Speed;
        std::vector<int> Intervals;  // between the frames being painted
    } cases[] = {
        {"direct", false, 100, {36, 120, 60, 12000}},
        {"threaded", true, 100, {36, 120, 60, 24000}},
        {"direct at 200", false, 200, {18, 60, 30, 6000}},
        {"threaded at 200", true, 200, {18, 60, 30, 12000}},
        {"threaded at 800, scaled to the nearest", true, 800, {5, 15, 8, 3000}},
        {"threaded at 50", true, 50, {72, 240, 120, 48000}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Document->PlaybackSpeed = c.Speed;
        // At speed 100 the delays give 3 x 12 = 36, 10 x 12 = 120, 5 x 12 = 60 and 2000 x 12 =
        // 24000 ms, or 12000 with the cap. At 800 they are divided by 8, so 36 becomes 4.5 and
        // rounds to 5, and 60 becomes 7.5 and rounds to 8. The last delay, 7, shows in no interval
        // because no frame follows it.
        AddFrames({1, 0, 5, 2000, 7});
        const int64_t start = Clock.Now();
        Play(static_cast<uint16_t>(Animate | (c.Threaded ? goRunInThread : 0)));
        EXPECT_EQ(Painted, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_EQ(Intervals(), c.Intervals);
        // The direct painter's first unit is scaled by the speed as well: 12 ms at 100, 6 ms at
        // 200.
        EXPECT_EQ(PaintTimes.front() - start, c.Threaded ? 0 : MulDivRound(12, 100, c.Speed));
    }
}

// A painter renders by the settings it started with: what its caller changes while it paints reaches
// the frames only once it has ended, so that its thread never reads settings being changed.
TEST_F(Painter, RendersByTheSettingsItStartedWith) {
    for (uint16_t threading : {uint16_t(0), uint16_t(goRunInThread)}) {
        SCOPED_TRACE(threading ? "threaded" : "direct");
        Fresh();
        AddFrames({1, 1});
        std::vector<bool> dithered;
        // Both options have to change for this to matter: with goDitherOnlyOnPaletteDisplays left
        // on, goDitherOutput would have no effect while the palette display is off.
        Document->PaintStartHandler = [this](TGIFPainter*) {
            Document->DisplayOptions |= goDitherOutput;
            Document->DisplayOptions &= static_cast<uint16_t>(~goDitherOnlyOnPaletteDisplays);
        };
        // Asks once for each painted frame, after the options have changed, so two answers of
        // false show that the painter kept its first settings.
        Document->PaintHandler = [this, &dithered](TGIFPainter*) { dithered.push_back(Document->DitheredRendering()); };
        Play(Animate | threading);
        EXPECT_EQ(dithered, (std::vector<bool>{false, false}));
        for (int i = 0; i < 2; ++i) {
            TBitmap* rendered = Document->Images().Frame(i)->RenderedBitmap();
            ASSERT_NE(rendered, nullptr);
            EXPECT_EQ(rendered->ScanLine(0)[0], 0) << "frame " << i << " rendered plainly, not on the cube";
        }
        EXPECT_TRUE(Document->DitheredRendering()) << "the change holds once the painter is gone";
    }
}

TEST_F(Painter, HalfOfTheTimeAFrameCameLateByIsTakenOffItsWait) {
    // A delay of 10 is 120 ms. Painting takes 25, of which 25 / 2 = 12 comes off, leaving a wait
    // of 108; from one painting to the next that is 108 + 25 = 133 ms. Four frames have three
    // waits between them.
    AddFrames({10, 10, 10, 10});
    // Painting takes 25 ms on this clock; half of it, rounded toward zero, comes off each wait.
    Document->PaintHandler = [this](TGIFPainter*) { Clock.Advance(25); };
    Play(Animate | goRunInThread);
    EXPECT_EQ(Clock.TakeWaits(), (std::vector<int>{108, 108, 108}));
    EXPECT_EQ(Intervals(), (std::vector<int>{133, 133, 133}));
}

TEST_F(Painter, DirectWaitsSleepInSlicesAndEndAtAQuitMessage) {
    AddFrames({25, 25});
    Play(Animate);
    // The 12 is the first frame's one unit. The delay of 25 is 300 ms, slept as three slices of
    // 100 so that messages are looked at in between.
    EXPECT_EQ(Clock.Sleeps, (std::vector<int>{12, 100, 100, 100}));

    Fresh();
    AddFrames({25, 25});
    // Has to follow Fresh, which clears the flag through Clock.Clear.
    Clock.QuitPending = true;
    Play(Animate);
    EXPECT_TRUE(Painted.empty()) << "the quit message met in the first wait ends the painter";
}

TEST_F(Painter, AtSpeedZeroAThreadedPainterWaitsBeforeEachLaterFrameUntilStopped) {
    // At speed 0 the wait has no limit, which reaches the clock as -1. The first frame needs no
    // wait, so it is already painted when the first wait is recorded.
    Document->PlaybackSpeed = 0;
    AddFrames({10, 10, 10});
    TGIFPainter* painter =
        Document->StartPainter(&Document->ActivePainter, *Target, Animate | goRunInThread, Rect(0, 0, 1, 1));
    ASSERT_NE(painter, nullptr);
    EXPECT_EQ(Document->ActivePainter, painter);
    painter->StartPainting();
    ASSERT_TRUE(ServeUntil([&] { return Clock.TakeWaits().size() == 1; }));
    EXPECT_EQ(Clock.TakeWaits(), (std::vector<int>{-1}));
    EXPECT_EQ(Painted, (std::vector<int>{0}));
    // Returns once the painter has been woken and is gone, so the registry and the ActivePainter
    // slot can be checked straight away without serving calls.
    Document->StopPainters();
    EXPECT_EQ(Document->PainterRegistry.Count(), 0u);
    EXPECT_EQ(Document->ActivePainter, nullptr);
    EXPECT_EQ(Painted, (std::vector<int>{0})) << "a stopped painter paints nothing more";
}

TEST_F(Painter, LoopCountsAndRepeatOptions) {
    struct TCase {
        const char* Name;
        uint16_t Options;
        int LoopCount;  // -1: no looping extension
        std::vector<int> Painted;
    } cases[] = {
        {"without PlayAnimation only the first frame", goUseTransparency | goRepeatAnimation, 0, {0}},
        {"without RepeatAnimation each frame once", Animate, 0, {0, 1, 2}},
        {"without a looping extension one pass", Animate | goRepeatAnimation, -1, {0, 1, 2}},
        {"count 2, two passes", Animate | goRepeatAnimation, 2, {0, 1, 2, 0, 1, 2}},
        {"count 2, threaded", Animate | goRepeatAnimation | goRunInThread, 2, {0, 1, 2, 0, 1, 2}},
        {"count 0 direct plays once", Animate | goRepeatAnimation, 0, {0, 1, 2}},
        {"count 0 threaded loops without end",
         Animate | goRepeatAnimation | goRunInThread,
         0,
         {0, 1, 2, 0, 1, 2, 0, 1}},
        {"LoopForever direct loops without end",
         Animate | goRepeatAnimation | goLoopForever,
         3,
         {0, 1, 2, 0, 1, 2, 0, 1}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        AddFrames({2, 2, 2});
        if (c.LoopCount >= 0) AddLoop(Document->Images().Frame(0), c.LoopCount);
        int loops = 0;
        Document->LoopHandler = [&](TGIFPainter*) { ++loops; };
        // Ends the endless cases in their third pass; the others finish by themselves after at
        // most 6 paintings.
        StopAfter = 8;
        Play(c.Options);
        EXPECT_EQ(Painted, c.Painted);
        // The handler runs when the animation goes back to its first frame, not when it ends: 8
        // paintings of 3 frames give 7 / 3 = 2 loops, 6 give 1, and 3 or fewer give none.
        EXPECT_EQ(loops, std::max(0, (static_cast<int>(c.Painted.size()) - 1) / 3));
    }
}

TEST_F(Painter, AnAnimationThatStopsAtAnEmptyFrameFirstEndsInsteadOfSpinning) {
    for (const uint16_t options : {uint16_t{Animate | goRepeatAnimation | goLoopForever},
                                   uint16_t{Animate | goRepeatAnimation | goRunInThread}}) {
        SCOPED_TRACE(options);
        Fresh();
        // The frame has no pixels and comes first, so a pass ends before anything is painted or
        // waited for. StopAfter cannot help here, as it counts paintings; the painter has to end
        // by itself.
        auto empty = std::make_unique<TGIFSubImage>(Document.get());
        AddLoop(empty.get(), 0);
        Document->AddFrame(std::move(empty));
        AddFrames({2, 2});
        Play(options);
        EXPECT_TRUE(Painted.empty());
    }
}

TEST_F(Painter, OneFrameNeverGetsAThreadAndEmptyDocumentsOrAreasNoPainter) {
    // A pointer that is not null and is never followed, to show that StartPainter itself writes
    // null into the slot.
    TGIFPainter* slot = reinterpret_cast<TGIFPainter*>(this);
    EXPECT_EQ(Document->StartPainter(&slot, *Target, Animate | goRunInThread, Rect(0, 0, 1, 1)), nullptr);
    EXPECT_EQ(slot, nullptr);
    AddTestFrame(*Document, 0, 0, 1, {0}, {Green});
    slot = reinterpret_cast<TGIFPainter*>(this);
    EXPECT_EQ(Document->StartPainter(&slot, *Target, Animate | goRunInThread, Rect(0, 0, 0, 1)), nullptr);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Document->StartPainter(&slot, *Target, Animate | goRunInThread, Rect(0, 0, 1, 1)), nullptr)
        << "painted on the spot";
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(Painted, (std::vector<int>{0}));
    EXPECT_EQ(Target->Pixels(0, 0), Green);
    EXPECT_EQ(Document->PainterRegistry.Count(), 0u);
}

TEST_F(Painter, DisposalMethodsWithTheBuffers) {
    // A 3 x 1 screen: frame 0 red over all of it, frame 1 green at x = 1, frame 2 white at x = 2.
    // The canvas shows blue before painting; the screen's background colour is grey.
    struct TCase {
        const char* Name;
        uint16_t Options;
        int Disposal0, Disposal1;
        std::vector<std::vector<TColor>> Pictures;
    } cases[] = {
        {"left in place", Animate, 1, 1, {{Red, Red, Red}, {Red, Green, Red}, {Red, Green, White}}},
        {"unspecified as left in place", Animate, 0, 0, {{Red, Red, Red}, {Red, Green, Red}, {Red, Green, White}}},
        {"restored to what the canvas showed", Animate, 1, 2, {{Red, Red, Red}, {Red, Green, Red}, {Red, Blue, White}}},
        {"restored to the background colour",
         goPlayAnimation,
         1,
         2,
         {{Red, Red, Red}, {Red, Green, Red}, {Red, Grey, White}}},
        {"all restored, then the next frame",
         Animate,
         2,
         1,
         {{Red, Red, Red}, {Blue, Green, Blue}, {Blue, Green, White}}},
        {"restored to the previous picture", Animate, 1, 3, {{Red, Red, Red}, {Red, Green, Red}, {Red, Red, White}}},
        {"previous after background", Animate, 2, 3, {{Red, Red, Red}, {Blue, Green, Blue}, {Blue, Blue, White}}},
        // Clearing the first frame is what makes the buffers, and with them the disposal methods, count.
        {"method 5 draws nothing",
         Animate | goClearOnFirstFrame,
         1,
         5,
         {{Red, Red, Red}, {Red, Red, Red}, {Red, Red, White}}},
        {"without buffers method 5 is drawn", Animate, 1, 5, {{Red, Red, Red}, {Red, Green, Red}, {Red, Green, White}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Fresh();
        Document->BackgroundFill = Grey;
        // A frame's disposal happens when the next frame is due, so Disposal0 shows in the second
        // picture and Disposal1 in the third. In the case of previous after background, frame 0 is
        // cleared to blue, green is drawn at x = 1, and method 3 brings back the blue row before
        // white is added.
        AddControl(AddTestFrame(*Document, 0, 0, 3, {0, 0, 0}, {Red}), c.Disposal0, 2);
        AddControl(AddTestFrame(*Document, 1, 0, 1, {0}, {Green}), c.Disposal1, 2);
        AddControl(AddTestFrame(*Document, 2, 0, 1, {0}, {White}), 1, 2);
        Play(c.Options);
        EXPECT_EQ(Pictures, c.Pictures);
    }
}

// The painter's buffers are the drawing's size: a drawing past the document's pixel limit is refused
// before they are made, and no painter is left behind.
TEST_F(Painter, BuffersPastThePixelLimitAreRefusedFirst) {
    AddControl(AddTestFrame(*Document, 0, 0, 3, {0, 0, 0}, {Red}), 3, 2);
    AddControl(AddTestFrame(*Document, 1, 0, 1, {0}, {Green}), 1, 2);
    // Set after the frames are in place, so that the refusal comes from starting the painter: 3 x
    // 1 = 3 pixels against a limit of 2.
    Document->PixelBudget.SetLimit(2);
    try {
        Play(Animate);
        ADD_FAILURE() << "a painter was made";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Canvas of 3 x 1 pixels is too large for the pixel limit of 2 pixels");
    }
    EXPECT_EQ(Document->PainterRegistry.Count(), 0);
    // The registry shows that nothing stayed registered; this count shows that no painter object
    // stayed alive either.
    EXPECT_EQ(TGIFPainter::LiveCount(), 0);
    EXPECT_TRUE(Pictures.empty());
}

TEST_F(Painter, TiledFramesAreErasedToTheBackgroundColourWhenTheDocumentHasNoFill) {
    // A 2 x 2 screen: frame 0 red over all of it, frame 1 a green pixel at (0, 0) erased afterwards,
    // frame 2 a white pixel at (1, 1). The global table's background colour is grey.
    Document->GlobalColorTable().Add(Grey);
    // Replaces the 3 x 1 target from Fresh. Target has to be set again, since it pointed into the
    // old bitmap.
    TargetBitmap = FilledBitmap(2, 2, Blue);
    Target = &TargetBitmap->Canvas();
    AddControl(AddTestFrame(*Document, 0, 0, 2, {0, 0, 0, 0}, {Red}), 1, 2);
    AddControl(AddTestFrame(*Document, 0, 0, 1, {0}, {Green}), 2, 2);
    AddControl(AddTestFrame(*Document, 1, 1, 1, {0}, {White}), 1, 2);
    for (TColor fill : {clNone, Blue}) {
        SCOPED_TRACE(fill == clNone ? "no fill" : "blue fill");
        Pictures.clear();
        Document->BackgroundFill = fill;
        Play(goPlayAnimation | goTileImage);
        ASSERT_EQ(Pictures.size(), 3u);
        // Row by row: the erased pixel (0, 0), two pixels left from frame 0, and white at (1, 1).
        // The second run starts on the first one's picture, which does not matter because frame 0
        // covers the whole screen.
        EXPECT_EQ(Pictures[2], (std::vector<TColor>{fill == clNone ? Grey : Blue, Red, Red, White}));
    }
}

TEST_F(Painter, TransparentPixelsShowThePictureBeneath) {
    AddControl(AddTestFrame(*Document, 0, 0, 3, {0, 0, 0}, {Red}), 1, 2);
    // Index 0 is both green and the transparent index, so green does not appear and the red of
    // frame 0 stays at both ends.
    AddControl(AddTestFrame(*Document, 0, 0, 3, {0, 1, 0}, {Green, White}, 0), 1, 2);
    Play(Animate);
    EXPECT_EQ(Pictures.back(), (std::vector<TColor>{Red, White, Red}));
}

TEST_F(Painter, AnErrorWhilePaintingIsRaisedAgainWhenThePainterGoes) {
    AddFrames({2, 2, 2});
    Document->PaintHandler = [](TGIFPainter* p) {
        // PaintHandler runs before AfterPaintHandler, so the frame that throws is not recorded and
        // Painted ends at frame 0.
        if (p->ActiveImage == 1) throw EInvalidGraphicOperation("Scan line index out of range");
    };
    EXPECT_EQ(MessageOf([&] { Play(Animate); }), "Scan line index out of range");
    EXPECT_EQ(Painted, (std::vector<int>{0})) << "the error ended the painting";
    EXPECT_EQ(Document->PainterRegistry.Count(), 0u);

    // A threaded painter's error comes back on the main thread, where its end is handled.
    Painted.clear();
    TGIFPainter* painter = Document->StartPainter(nullptr, *Target, Animate | goRunInThread, Rect(0, 0, 1, 1));
    ASSERT_NE(painter, nullptr);
    painter->StartPainting();
    EXPECT_EQ(MessageOf([&] { ServeUntil([&] { return Document->PainterRegistry.Count() == 0; }); }),
              "Scan line index out of range");
    EXPECT_EQ(Document->PainterRegistry.Count(), 0u);
    EXPECT_EQ(Painted, (std::vector<int>{0}));
}

TEST_F(Painter, ADocumentDestroyedWhileItsPaintersRunStopsAndJoinsThem) {
    // Real time: the painters really are on their threads, waiting or calling into this one.
    Document->PainterClock = nullptr;
    AddFrames({1, 1, 1});
    // Count 0 on a threaded painter repeats without end, so the painter is still running when the
    // document is destroyed.
    AddLoop(Document->Images().Frame(0), 0);
    const uint16_t options = Animate | goRepeatAnimation | goRunInThread;
    TGIFPainter* running = Document->StartPainter(nullptr, *Target, options, Rect(0, 0, 1, 1));
    ASSERT_NE(running, nullptr);
    running->StartPainting();
    // Never started: stopping must still let it reach its end.
    ASSERT_NE(Document->StartPainter(&Document->ActivePainter, *Target, options, Rect(0, 0, 1, 1)), nullptr);
    // Four paintings of three frames mean that the running painter has already begun its second
    // pass.
    ASSERT_TRUE(ServeUntil([&] { return Painted.size() >= 4; }));
    EXPECT_EQ(Document->PainterRegistry.Count(), 2u);
    // A painter's thread may be waiting for a call into this thread, so joining it works only if
    // such calls are still dealt with meanwhile.
    Document.reset();
}

TEST_F(Painter, OptimizingColourMapsStopsThePainters) {
    Document->PlaybackSpeed = 0;
    AddFrames({2, 2});
    TGIFPainter* painter = Document->StartPainter(nullptr, *Target, Animate | goRunInThread, Rect(0, 0, 1, 1));
    ASSERT_NE(painter, nullptr);
    painter->StartPainting();
    // Makes sure the painter is inside its unlimited wait before the colour maps change, so that
    // it cannot have ended by itself.
    ASSERT_TRUE(ServeUntil([&] { return Clock.TakeWaits().size() == 1; }));
    Document->OptimizeColorMaps();
    EXPECT_EQ(Document->PainterRegistry.Count(), 0u);
    EXPECT_GE(Document->GlobalColorTable().EntryCount(), 1) << "the frames' colours moved to the global table";
}

TEST_F(Painter, DrawingStartsOnePainterPerCanvasAndShowsItsFirstFrame) {
    Document->PainterClock = nullptr;
    // A delay of 50 is 600 ms, which keeps the second frame away while the first is being checked.
    AddControl(AddTestFrame(*Document, 0, 0, 2, {0, 0}, {Green}), 1, 50);
    AddControl(AddTestFrame(*Document, 0, 0, 2, {0, 0}, {Red}), 1, 50);
    auto canvasBitmap = FilledBitmap(4, 2, Blue);
    Document->DisplayOptions |= goRunInThread;
    Document->Draw(canvasBitmap->Canvas(), Rect(0, 0, 4, 2));
    TGIFPainter* painter = Document->ActivePainter;
    ASSERT_NE(painter, nullptr);
    // Draw has returned with the first frame already on the canvas, although the painter runs on a
    // thread of its own.
    EXPECT_TRUE(painter->Painted());
    EXPECT_EQ(ColoursOf(*canvasBitmap), std::vector<TColor>(8, Green)) << "the first frame, stretched";
    // Drawn again, a second painter could show what the first paints meanwhile; there is one only.
    Document->Draw(canvasBitmap->Canvas(), Rect(0, 0, 4, 2));
    EXPECT_EQ(Document->ActivePainter, painter);
    EXPECT_EQ(Document->PainterRegistry.Count(), 1u);
    // Stops the painters as well as dropping the cached bitmap, and clears the ActivePainter slot.
    Document->ReleaseRendering();
    EXPECT_EQ(Document->ActivePainter, nullptr);
    EXPECT_EQ(Document->PainterRegistry.Count(), 0u);
    EXPECT_EQ(Document->CachedBitmap(), nullptr);
}

}  // namespace zandrel
