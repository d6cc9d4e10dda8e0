// The animation painter and the document's operations that start and stop painters.
#include "frames/GIFPainter.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include "frames/FrameBlit.h"
#include "frames/GIFImage.h"
#include "frames/GIFSubImage.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Screen.h"
#include "platform/ThreadMessages.h"

namespace zandrel {

namespace {

// The clock used where a document sets no PainterClock of its own. It counts on the steady clock,
// so setting the computer's time while an animation plays neither stalls nor rushes it; only
// differences between two answers of Now mean anything.
class TSystemPainterClock : public TPainterClock {
public:
    int64_t Now() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void Sleep(int milliseconds) override { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
    void YieldTime() override { std::this_thread::yield(); }
    // Answers true when the event was signalled and false when the time ran out. A negative time
    // means no limit, and the call then returns only on a signal.
    bool WaitForWake(TAutoResetEvent& event, int milliseconds) override {
        if (milliseconds >= 0) return event.WaitFor(static_cast<unsigned>(milliseconds)) == TWaitResult::wrSignaled;
        // Without limit: in long slices, since the event's wait takes a bounded time.
        while (event.WaitFor(60000) != TWaitResult::wrSignaled) {}
        return true;
    }
    bool ProcessMessages() override { return ProcessThreadMessages(); }
};

// Raised and lowered by TLiveMark alone; atomic because painters may come and go on different
// threads.
std::atomic<int> LivePainters{0};

bool HasBackBufferDisposal(uint8_t disposal) { return disposal == 2 || disposal == 3; }

// Takes a 24-bit copy of the canvas inside rect, moved so that its top left corner is at 0, 0. The
// buffers of a painter therefore have their own coordinates: a canvas point must have the corner
// of FRect subtracted before it is used on them.
std::unique_ptr<TBitmap> CopyOfCanvas(TCanvas& canvas, const TRect& rect, TColor brush) {
    auto bitmap = std::make_unique<TBitmap>(rect.Width(), rect.Height(), pf24bit);
    bitmap->Canvas().BrushColor = brush;
    bitmap->Canvas().CopyRect(Rect(0, 0, rect.Width(), rect.Height()), canvas, rect);
    return bitmap;
}

}  // namespace

// Never destroyed: a painter may still be running while the process ends.
TPainterClock& SystemPainterClock() {
    static TSystemPainterClock& clock = *new TSystemPainterClock;
    return clock;
}

// Must run under PainterRegistry's lock, as StartDocumentPainter does it, because pinning the
// rendering first reads the pin count and then raises it. The thread is not started here. The
// constructor looks through every frame's disposal beforehand, so that the buffers are made only
// for an animation that needs them.
TGIFPainter::TGIFPainter(TGIFPainter** slot, uint16_t options, const TRect& rect, TCanvas& canvas, TGIFImage* document,
                         TPainterClock& clock)
    : TThread(true), FDocument(document), FCanvas(&canvas), FRect(rect), FOptions(options), FSlot(slot), FClock(clock) {
    Speed = document->PlaybackSpeed;
    const int frameCount = document->Images().Count();
    // The event is what a threaded painter sleeps on between frames. Without it WaitBeforeFrame
    // does not sleep in a thread at all, which is the case for a negative speed or a single frame.
    if ((FOptions & goRunInThread) && (FOptions & goPlayAnimation) && frameCount > 1 && Speed >= 0)
        FEvent = std::make_unique<TAutoResetEvent>();

    if (document->BackgroundFill != clNone)
        FBackgroundColor = document->BackgroundFill;
    else if (document->GlobalColorTable().EntryCount() > 0)
        FBackgroundColor = document->BackgroundColor();
    else
        FBackgroundColor = SystemWindowColor();

    // clears means that something will be wiped to the background (disposal 2, or clearing on the
    // first frame), restores that a picture must be brought back (disposal 3). When neither holds,
    // FBackBuffer stays null and DoPaint draws straight onto the canvas.
    bool clears = FOptions & goClearOnFirstFrame;
    bool restores = false;
    for (int i = 0; i < frameCount; ++i) {
        const TGIFExtensionList& extensions = document->Images().Frame(i)->Extensions();
        for (int k = 0; k < extensions.Count(); ++k) {
            if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(extensions.Extension(k))) {
                clears = clears || control->DisposalMethod() == 2;
                restores = restores || control->DisposalMethod() == 3;
            }
        }
    }
    if (!rect.IsEmpty()) {
        // Up to three buffers of the drawing's size, each refused by the document's limit before it is made.
        if (clears || restores) document->PixelBudget.CheckSurface(rect.Width(), rect.Height(), "Canvas");
        // The untouched canvas is kept only when erasing must show what lay behind the animation;
        // without transparency EraseFrameArea fills with a colour instead.
        if (clears && (FOptions & goUseTransparency)) FBackground = CopyOfCanvas(canvas, rect, FBackgroundColor);
        if (clears || restores) {
            FBackBuffer = CopyOfCanvas(canvas, rect, FBackgroundColor);
            FFrameBuffer = std::make_unique<TBitmap>(rect.Width(), rect.Height(), pf24bit);
            FFrameBuffer->Canvas().BrushColor = FBackgroundColor;
            // The frame buffer has just been made and holds no picture yet, so its whole area
            // counts as differing from the back buffer until the first copy.
            FStaleAreas.assign(1, zandrel::Rect(0, 0, rect.Width(), rect.Height()));
        }
    }
    // Its thread renders frames by the settings of now, whatever its caller changes meanwhile.
    FBackgroundFill = document->BackgroundFill;
    document->PinRendering();
    FPinned = true;
    // Last, so that a painter that could not be made is never left in the slot.
    if (FSlot) *FSlot = this;
}

TGIFPainter::~TGIFPainter() {
    // A threaded painter is freed only after its thread has returned (the base class joins it); the
    // document has been told by then.
    Done();
}

TGIFPainter::TLiveMark::TLiveMark() { ++LivePainters; }
TGIFPainter::TLiveMark::~TLiveMark() { --LivePainters; }

int TGIFPainter::LiveCount() { return LivePainters; }

bool TGIFPainter::Threaded() const { return FOptions & goRunInThread; }

void TGIFPainter::StartPainting() {
    if (Threaded()) Start();
}

// Asks the painter to end without waiting for it. Terminate comes before SetEvent, so that a
// thread woken from its sleep already finds itself terminated and does not go on to paint another
// frame.
void TGIFPainter::Stop() {
    Terminate();
    if (!Threaded()) return;
    if (FEvent) FEvent->SetEvent();
    Priority = 3;
    // A painter that never ran must still reach its end, or its document would wait for it forever.
    Start();
}

// Takes the painter off its document and frees its buffers; later calls do nothing, so the
// destructor may call it again. Unregistering comes first and under the lock: a Stop reached
// through the registry then never meets an event that has been freed.
void TGIFPainter::Done() {
    if (FDone) return;
    FDone = true;
    if (FDocument) {
        auto list = FDocument->PainterRegistry.LockList();
        // The slot is cleared only while it still names this painter, since another one may have
        // been put there since.
        if (FSlot && *FSlot == this) *FSlot = nullptr;
        FDocument->PainterRegistry.Remove(this);
        if (FPinned) FDocument->UnpinRendering();
        FDocument = nullptr;
    }
    FBackBuffer.reset();
    FFrameBuffer.reset();
    FBackground.reset();
    FEvent.reset();
}

// Ends a direct painter. The error is copied out before the painter is freed, because FError goes
// with it, and is raised last, when nothing is left to clean up.
void TGIFPainter::Finish(std::unique_ptr<TGIFPainter> painter) {
    if (!painter) return;
    painter->Done();
    const std::exception_ptr error = painter->FError;
    painter.reset();
    if (error) std::rethrow_exception(error);
}

// Calls a handler on the main thread, or in place for a direct painter. A threaded painter may be
// stopped while its call waits for the main thread, hence the second look at Terminated inside the
// call. The handler can be captured by reference because Synchronize returns only after the call
// is over.
void TGIFPainter::Notify(const TGIFPainterEvent& handler) {
    if (!handler || Terminated()) return;
    if (Threaded()) {
        TThread::Synchronize([this, &handler] {
            if (!Terminated()) handler(this);
        });
    } else {
        handler(this);
    }
}

// Runs the animation and keeps whatever it raises in FError, since an exception must not leave the
// thread. A direct painter's error is raised again by Finish, a threaded one's by the call queued
// here.
void TGIFPainter::Execute() {
    try {
        Run();
    } catch (...) {
        Terminate();
        FError = std::current_exception();
    }
    if (Threaded()) {
        // The main thread unregisters and frees this painter, joining the thread that is ending here,
        // and raises again what went wrong. Nothing of this object is touched after the hand-over.
        TThread::Queue([this] {
            // Copied to a local because the painter is deleted before the error is raised again.
            std::exception_ptr error = FError;
            Done();
            // Joining serves the other calls waiting here; what one of those raises must not leave
            // this painter unjoined and unfreed.
            for (;;) {
                try {
                    WaitFor();
                    break;
                } catch (...) {
                    if (!error) error = std::current_exception();
                }
            }
            delete this;
            if (error) std::rethrow_exception(error);
        });
    }
}

// Plays the frames pass by pass, and starts again from frame 0 with fresh loop counts and timing
// whenever FRestart has been set. A painter stopped before it began skips the loop, and its events
// with it.
void TGIFPainter::Run() {
    FRestart = true;
    while (FRestart && !Terminated()) {
        ActiveImage = 0;
        Notify(OnStartPaint);
        FPainted = false;
        FRestart = false;

        // One pass unless a loop extension says otherwise; -1 stands for no limit and is never
        // counted down. A LoopCount of 3 becomes 2 after the pass that read it, then 1, then 0,
        // which makes three passes in all.
        int loopsLeft = 1;
        int loopStart = 0;
        bool loopSeen = false;
        // Holds the delay of the frame shown before, so it is waited out ahead of the next one. It
        // lives outside the passes: the last frame's delay also precedes the first frame of the
        // next pass.
        int delay = Threaded() ? 0 : 1;
        FPreviousDisposal = 1;
        FShown = nullptr;
        FLastTime = FClock.Now();
        FLag = 0;
        TGIFImageList& frames = FDocument->Images();
        for (;;) {
            ActiveImage = loopStart;
            if (FPainted) Notify(OnLoop);
            bool paintedThisPass = false;
            while (ActiveImage < frames.Count() && !Terminated() && !FRestart) {
                TGIFSubImage* frame = frames.Frame(ActiveImage);
                if (frame->Empty()) break;
                const int index = ActiveImage;
                WaitBeforeFrame(delay);
                if (Terminated() || FRestart) break;
                Notify(OnPaint);

                FDisposal = 1;
                const TGIFExtensionList& extensions = frame->Extensions();
                for (int k = 0; k < extensions.Count(); ++k) {
                    TGIFExtension* extension = extensions.Extension(k);
                    if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
                        // Only the first loop extension counts. Later passes begin at the frame
                        // that carries it, so frames before it are shown once, as an introduction.
                        if (loopSeen) continue;
                        loopSeen = true;
                        loopsLeft = loop->LoopCount;
                        loopStart = index;
                        if ((loop->LoopCount == 0 || (FOptions & goLoopForever)) && Threaded()) loopsLeft = -1;
                    } else if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
                        FDisposal = control->DisposalMethod();
                    }
                }

                // Drawing on the caller's canvas is left to the main thread; the rendering has
                // usually been done already on this thread by WaitBeforeFrame.
                if (Threaded())
                    TThread::Synchronize([this] { DoPaint(); });
                else
                    DoPaint();
                FPreviousDisposal = FDisposal;
                paintedThisPass = true;

                // A frame without a control extension, or with a delay of 0, gets the default
                // delay. The upper limit holds for direct painters only, because they keep their
                // caller waiting.
                delay = GIFDefaultDelayUnits;
                if (const TGIFGraphicControlExtension* control = frame->ControlExtension())
                    if (control->DelayTime() != 0) delay = control->DelayTime();
                if (delay < GIFMinimumDelayUnits) delay = GIFMinimumDelayUnits;
                if (!Threaded() && delay > GIFMaximumDirectDelayUnits) delay = GIFMaximumDirectDelayUnits;

                Notify(OnAfterPaint);
                // Moves on only if ActiveImage is still the frame just painted, so that a handler
                // which chose another frame keeps its choice.
                if (ActiveImage == index) ActiveImage = index + 1;
                if (!(FOptions & goPlayAnimation)) break;
            }
            if (loopsLeft > 0) --loopsLeft;
            // A pass that reached no frame (an empty one first) would only spin when repeated.
            const bool again = paintedThisPass && (FOptions & goPlayAnimation) && (FOptions & goRepeatAnimation) &&
                               (loopsLeft != 0 || (FOptions & goLoopForever)) && !Terminated() && !FRestart;
            if (!again) break;
        }
    }
    ActiveImage = -1;
    Notify(OnEndPaint);
}

// Waits until the next frame is due. A Speed above 0 is a percentage, with 200 halving the wait; 0
// holds a threaded painter until its event is signalled; below 0 a threaded painter does not wait.
// A direct painter with a Speed of 0 or less waits the longest direct delay.
void TGIFPainter::WaitBeforeFrame(int delayUnits) {
    if (delayUnits <= 0) {
        FClock.YieldTime();
        return;
    }
    // Rendered before the wait, so that the wait absorbs the rendering time.
    FDocument->Images().Frame(ActiveImage)->Bitmap();
    const int64_t now = FClock.Now();
    int64_t wait;
    if (Speed > 0) {
        // Half of the time this frame came late by is taken off its wait.
        const int64_t late = (now - FLastTime - FLag) / 2;
        // FLastTime is when the last wait began and FLag how long it was to be. If it began at
        // 1000 for 100 ms and it is now 1140, painting and rendering took 40 ms, so 20 come off: a
        // delay of 100 ms becomes 80, or 40 at Speed 200. The clamp keeps the result within an int
        // even at Speed 1.
        const int64_t unscaled = int64_t{delayUnits} * GIFDelayUnitMs - late;
        wait =
            MulDivRound(static_cast<int>(std::clamp<int64_t>(unscaled, INT32_MIN / 100, INT32_MAX / 100)), 100, Speed);
        // This may be negative when the frame is very late. The wait is then skipped, and the time
        // still owed counts as lateness for the next frame.
        FLag = wait;
    } else {
        wait = Threaded() ? -1 : int64_t{GIFMaximumDirectDelayUnits} * GIFDelayUnitMs;
    }
    FLastTime = now;

    if (Threaded()) {
        if ((wait > 0 || Speed == 0) && FEvent && !Terminated()) {
            // After a wake the timing starts afresh, otherwise a long pause would be taken for
            // lateness and the following frames would be rushed.
            if (FClock.WaitForWake(*FEvent, static_cast<int>(wait))) {
                FLag = 0;
                FLastTime = FClock.Now();
            }
        }
        return;
    }
    // At least one round, so that messages are handled between any two frames however short the
    // delay.
    if (wait < 1) wait = 1;
    while (wait > 0 && !Terminated() && !FRestart) {
        // Slices of at most 100 ms let messages, a stop or a restart take effect during a long
        // delay. The time measured is subtracted, not the slice, since a sleep may last longer
        // than asked.
        const int slice = wait >= 100 ? 100 : static_cast<int>(wait);
        const int64_t before = FClock.Now();
        FClock.Sleep(slice);
        wait -= FClock.Now() - before;
        if (!FClock.ProcessMessages()) Terminate();
    }
}

void TGIFPainter::DoPaint() {
    // A threaded painter may have been stopped while this call was waiting for the main thread.
    if (Terminated() && Threaded()) return;
    if (!FBackBuffer) {
        FDocument->Images()
            .Frame(ActiveImage)
            ->Draw(*FCanvas, FRect, FOptions & goUseTransparency, FOptions & goTileImage);
        FPainted = true;
        return;
    }
    DoPaintFrame();
}

// Composes one frame by its disposal. Frames that stay or are erased afterwards go into the back
// buffer, which carries the picture forward; frames to be undone (disposal 3) are kept out of it,
// so undoing them takes no work. FStaleAreas lists where the two buffers differ, FUnshownAreas
// where the canvas lags behind the buffer it shows.
void TGIFPainter::DoPaintFrame() {
    // A target whose pixels have gone (the window's bitmap freed, say) is no target any more.
    if ((FOptions & goCheckTarget) && FCanvas->Target().Empty()) {
        Terminate();
        return;
    }
    TGIFSubImage* frame = FDocument->Images().Frame(ActiveImage);
    const bool clearFirst = (FOptions & goClearOnFirstFrame) && ActiveImage == 0;
    const bool transparent = FOptions & goUseTransparency;
    const bool tile = FOptions & goTileImage;
    const TRect whole = zandrel::Rect(0, 0, FRect.Width(), FRect.Height());

    TCanvas* place = nullptr;
    TRect placeRect;
    bool buffered = false;
    TBitmap* buffer = nullptr;
    switch (FDisposal) {
        case 0:
        case 1:
        case 2: buffer = FBackBuffer.get(); break;
        case 3:
            // After disposal 0 or 1 the canvas already shows what the back buffer holds, so the
            // frame can be drawn on top of it directly. After 2 or 3 the canvas still shows a
            // frame that should be gone, and the picture has to be put together in the frame
            // buffer first.
            if (FPreviousDisposal == 0 || FPreviousDisposal == 1) {
                place = FCanvas;
                placeRect = FRect;
            } else if (HasBackBufferDisposal(FPreviousDisposal)) {
                // The back buffer keeps the picture from before this frame for the next one; the frame
                // buffer is brought level with it where the two have come apart.
                for (const TRect& area : FStaleAreas) {
                    FFrameBuffer->Canvas().CopyRect(area, FBackBuffer->Canvas(), area);
                    MarkChanged(FFrameBuffer.get(), area);
                }
                FStaleAreas.clear();
                buffer = FFrameBuffer.get();
            }
            break;
        default: break;
    }
    if (buffer) {
        place = &buffer->Canvas();
        placeRect = whole;
        buffered = true;
    }
    if (place) {
        if (clearFirst) {
            place->BrushColor = FBackgroundColor;
            place->FillRect(placeRect);
        }
        frame->Draw(*place, placeRect, transparent, tile);
        if (buffered) {
            const TRect drawn = clearFirst ? whole : ActiveFrameArea(tile);
            MarkStale(drawn);
            MarkChanged(buffer, drawn);
            const TCopyMode mode = FCanvas->CopyMode;
            FCanvas->CopyMode = cmSrcCopy;
            // A canvas that shows a stretched picture, or another picture than this buffer's, takes it whole.
            if (FShown != buffer || FRect.Left != 0 || FRect.Top != 0) {
                FCanvas->CopyRect(FRect, *buffer, whole);
            } else {
                // The areas are in buffer coordinates, which match the canvas only because FRect
                // starts at 0, 0 here.
                for (const TRect& area : FUnshownAreas) FCanvas->CopyRect(area, *buffer, area);
            }
            FUnshownAreas.clear();
            FShown = buffer;
            FCanvas->CopyMode = mode;
        } else {
            // The canvas now shows a frame that is in neither buffer; the next buffered frame must
            // be copied whole, which also takes this one away.
            FShown = nullptr;
        }
    }
    // Erased only after the copy to the canvas: the frame stays visible during its delay, and the
    // erased picture appears together with the next frame.
    if (FDisposal == 2) EraseFrameArea();
    FPainted = true;
}

// The part of the buffer the active frame may have changed, one pixel wider on each side to allow
// for rounding when scaled: columns 10 to 20 become 9 to 21, while an edge at 0 stays there. Too
// large an area costs only copying; too small a one would leave old pixels standing.
TRect TGIFPainter::ActiveFrameArea(bool tile) const {
    const TRect whole = zandrel::Rect(0, 0, FRect.Width(), FRect.Height());
    if (tile) return whole;
    const TGIFSubImage* frame = FDocument->Images().Frame(ActiveImage);
    const TRect area = ScaledFrameRect(whole, frame->BoundsRect(), FDocument->Width(), FDocument->Height());
    return zandrel::Rect(std::max(area.Left - 1, 0), std::max(area.Top - 1, 0), std::min(area.Right + 1, whole.Right),
                         std::min(area.Bottom + 1, whole.Bottom));
}

// Notes an area where the two buffers have come to differ, whichever of them was drawn on.
void TGIFPainter::MarkStale(const TRect& area) {
    if (area.IsEmpty()) return;
    FStaleAreas.push_back(area);
    // Many small areas become the one that holds them all, so the list stays short.
    if (FStaleAreas.size() > 64) {
        TRect all = FStaleAreas.front();
        for (const TRect& r : FStaleAreas)
            all = zandrel::Rect(std::min(all.Left, r.Left), std::min(all.Top, r.Top), std::max(all.Right, r.Right),
                                std::max(all.Bottom, r.Bottom));
        FStaleAreas.assign(1, all);
    }
}

// Notes a change the canvas has yet to receive. A buffer that is not on the canvas needs no note,
// as it is copied whole when its turn comes; past 64 areas FShown is dropped to force the same
// whole copy.
void TGIFPainter::MarkChanged(const TBitmap* buffer, const TRect& area) {
    if (buffer != FShown || area.IsEmpty()) return;
    FUnshownAreas.push_back(area);
    if (FUnshownAreas.size() > 64) {
        FShown = nullptr;
        FUnshownAreas.clear();
    }
}

// Carries out disposal 2 on the back buffer: the frame's place gets the saved canvas back when
// transparency is used, else a background colour. The canvas itself is not touched.
void TGIFPainter::EraseFrameArea() {
    MarkStale(ActiveFrameArea(FOptions & goTileImage));
    MarkChanged(FBackBuffer.get(), ActiveFrameArea(FOptions & goTileImage));
    TGIFSubImage* frame = FDocument->Images().Frame(ActiveImage);
    TCanvas& back = FBackBuffer->Canvas();
    const TRect whole = zandrel::Rect(0, 0, FRect.Width(), FRect.Height());
    const int screenWidth = FDocument->Width(), screenHeight = FDocument->Height();
    std::vector<TRect> areas;
    const bool tile = FOptions & goTileImage;
    // These tiles are in canvas coordinates, so the corner of FRect is subtracted below: with
    // FRect.Left at 50, a tile at 60 lies at 10 in the buffer.
    if (tile)
        areas = TileRects(FRect, FRect.Left + frame->Left(), FRect.Top + frame->Top(), frame->Width(), frame->Height(),
                          screenWidth, screenHeight);
    if (FOptions & goUseTransparency) {
        if (!tile) areas.push_back(ScaledFrameRect(whole, frame->BoundsRect(), screenWidth, screenHeight));
        for (TRect area : areas) {
            if (tile)
                area = zandrel::Rect(area.Left - FRect.Left, area.Top - FRect.Top, area.Right - FRect.Left,
                                     area.Bottom - FRect.Top);
            back.CopyRect(area, FBackground->Canvas(), area);
        }
        return;
    }
    back.BrushColor = FBackgroundColor;
    if (tile && frame->Width() != screenWidth && frame->Height() != screenHeight) {
        // Without a fill of its own the document's tiles are erased as everything else is.
        back.BrushColor = FBackgroundFill != clNone ? FBackgroundFill : FBackgroundColor;
        for (const TRect& area : areas)
            back.FillRect(zandrel::Rect(area.Left - FRect.Left, area.Top - FRect.Top, area.Right - FRect.Left,
                                        area.Bottom - FRect.Top));
    } else {
        back.FillRect(ScaledFrameRect(whole, frame->BoundsRect(), screenWidth, screenHeight));
    }
    back.BrushColor = FBackgroundColor;
}

// The document's side.

TGIFPainter* StartDocumentPainter(TGIFImage& document, TGIFPainter** slot, TCanvas& canvas, uint16_t options,
                                  const TRect& rect) {
    if (document.IsEmpty() || rect.IsEmpty()) {
        if (slot) *slot = nullptr;
        return nullptr;
    }
    // A single picture needs neither a thread nor timing, so it is painted directly whatever the
    // caller asked for.
    if (document.Images().Count() == 1) options &= static_cast<uint16_t>(~(goRunInThread | goPlayAnimation));
    TPainterClock& clock = document.PainterClock ? *document.PainterClock : SystemPainterClock();
    std::unique_ptr<TGIFPainter> painter;
    {
        // Made and registered under one lock, so that code holding it while rewriting frames can
        // be sure no painter appears in between.
        auto list = document.PainterRegistry.LockList();
        painter = std::make_unique<TGIFPainter>(slot, options, rect, canvas, &document, clock);
        list->push_back(painter.get());
    }
    // The handlers are copied before painting begins; changing the document's handlers later does
    // not affect this painter.
    painter->OnStartPaint = document.PaintStartHandler;
    painter->OnPaint = document.PaintHandler;
    painter->OnAfterPaint = document.AfterPaintHandler;
    painter->OnLoop = document.LoopHandler;
    painter->OnEndPaint = document.PaintEndHandler;
    if (options & goRunInThread) {
        painter->Priority = document.PainterPriority;
        // From here the painter frees itself once its thread has ended.
        return painter.release();
    }
    painter->Execute();
    TGIFPainter::Finish(std::move(painter));
    if (slot) *slot = nullptr;
    return nullptr;
}

// Stops the painter in ActivePainter. A threaded one clears that slot in a call queued to the main
// thread, so the loop serves those calls until the slot is empty. A direct one is only told to
// stop: it is running further up this same call stack, and waiting for it would never end.
void StopDocumentDrawing(TGIFImage& document) {
    for (;;) {
        {
            auto list = document.PainterRegistry.LockList();
            if (!document.ActivePainter) break;
            document.ActivePainter->Stop();
            if (!document.ActivePainter->Threaded()) break;
        }
        if (!TThread::CheckSynchronize()) std::this_thread::yield();
    }
}

// Stops every registered painter and returns once no threaded one is left; direct ones are told to
// stop but not waited for. Stop is repeated each round, and the lock is released before queued
// calls are served.
void StopDocumentPainters(TGIFImage& document) {
    std::exception_ptr error;
    for (;;) {
        int threaded = 0;
        {
            auto list = document.PainterRegistry.LockList();
            for (auto it = list->rbegin(); it != list->rend(); ++it) {
                (*it)->Stop();
                threaded += (*it)->Threaded();
            }
        }
        if (threaded == 0) break;
        // The painters finish their calls into the main thread and then hand themselves back here.
        try {
            if (!TThread::CheckSynchronize()) std::this_thread::yield();
        } catch (...) {
            // The first error is kept and raised only at the end, so that one failing painter does
            // not leave others running.
            if (!error) error = std::current_exception();
        }
    }
    if (error) std::rethrow_exception(error);
}

// Cuts the remaining painters loose from a document about to be destroyed. They are not freed
// here, since each still belongs to the StartDocumentPainter call that is running it.
void ForgetDocumentPainters(TGIFImage& document) {
    auto list = document.PainterRegistry.LockList();
    for (TGIFPainter* painter : *list) painter->ForgetDocument();
    list->clear();
    document.ActivePainter = nullptr;
}

}  // namespace zandrel
