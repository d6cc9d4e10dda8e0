#pragma once
// The animation painter: plays a document's frames onto a canvas with their delays, disposal methods
// and loop count, either on a thread of its own (drawing and notifications then run on the main
// thread) or inside the caller's drawing call.
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Threads.h"
#include "platform/Types.h"

namespace zandrel {

class TBitmap;
class TCanvas;
class TGIFImage;
class TGIFPainter;

using TGIFPainterEvent = std::function<void(TGIFPainter* sender)>;

// What a painter asks of time. The painter only ever learns the time through Now and only ever waits
// through the other calls, so a test can run it against a clock of its own.
class TPainterClock {
public:
    virtual ~TPainterClock() = default;
    // Milliseconds from any fixed start.
    virtual int64_t Now() = 0;
    // The direct painter's pause between looking at its messages.
    virtual void Sleep(int milliseconds) = 0;
    // Gives up the rest of the time slice.
    virtual void YieldTime() = 0;
    // The threaded painter's wait before a frame: at most milliseconds, without limit for -1. Answers
    // true when the event ended the wait.
    virtual bool WaitForWake(TAutoResetEvent& event, int milliseconds) = 0;
    // Dispatches what is pending for the calling thread; false when a quit request was met (it stays
    // pending for whoever runs the message loop).
    virtual bool ProcessMessages() = 0;
};

// The real clock: a steady clock, real sleeps and waits; messages are the main thread's synchronised
// calls and, on Windows, the calling thread's window messages.
TPainterClock& SystemPainterClock();

// A clock whose time passes only when the painter waits: direct painting then composes an animation
// as fast as it can draw, the delays still measured (renderings to files, comparisons of pictures).
class TVirtualPainterClock : public TPainterClock {
public:
    int64_t Now() override { return FTime; }
    void Sleep(int milliseconds) override { FTime += milliseconds; }
    void YieldTime() override {}
    bool WaitForWake(TAutoResetEvent&, int milliseconds) override {
        if (milliseconds > 0) FTime += milliseconds;
        return false;
    }
    bool ProcessMessages() override { return true; }

private:
    int64_t FTime = 0;
};

// A painter's length of one GIF delay unit in milliseconds: slower than the file format's 10, as
// viewers of old played it.
constexpr int GIFDelayUnitMs = 12;
constexpr int GIFDefaultDelayUnits = 10;
constexpr int GIFMinimumDelayUnits = 3;
constexpr int GIFMaximumDirectDelayUnits = 1000;

class TGIFPainter : public TThread {
public:
    // Made by the document (TGIFImage::StartPainter); slot, when given, is set to the new painter and
    // cleared when the painter is done.
    TGIFPainter(TGIFPainter** slot, uint16_t options, const TRect& rect, TCanvas& canvas, TGIFImage* document,
                TPainterClock& clock);
    ~TGIFPainter() override;

    // Lets a threaded painter run.
    void StartPainting();
    // Asks the painter to end soon; a threaded one is woken from its wait and let run when it was
    // never started. Never waits.
    void Stop();
    // The painting itself: the thread body, or called by the document for a direct painter.
    void Execute() override;

    // Ends a painter that the document ran directly: unregisters it, frees it, and raises again what
    // went wrong while it painted.
    static void Finish(std::unique_ptr<TGIFPainter> painter);
    // Painters in existence; a threaded one is counted until its thread has been joined.
    static int LiveCount();

    TGIFImage* Document() const { return FDocument; }
    // For a document going away while the painter is still inside one of its handlers.
    void ForgetDocument() { FDocument = nullptr; }
    TCanvas* Canvas() const { return FCanvas; }
    const TRect& Rect() const { return FRect; }
    uint16_t Options() const { return FOptions; }
    bool Threaded() const;
    bool Painted() const { return FPainted; }
    // The frame being painted, -1 when none; a frame-painted handler may set it to jump elsewhere.
    std::atomic<int> ActiveImage{-1};
    // The document's playback speed in percent; 0 waits until stopped (threaded) before each frame.
    int Speed = 100;

    TGIFPainterEvent OnStartPaint;
    TGIFPainterEvent OnPaint;
    TGIFPainterEvent OnAfterPaint;
    TGIFPainterEvent OnLoop;
    TGIFPainterEvent OnEndPaint;

private:
    friend class TGIFImage;
    // Unregisters from the document and frees the buffers; runs once.
    void Done();
    void Run();
    void WaitBeforeFrame(int delayUnits);
    void DoPaint();
    void DoPaintFrame();
    void Notify(const TGIFPainterEvent& handler);
    void EraseFrameArea();
    // The part of the buffers that the active frame draws on, one pixel wider for rounding.
    TRect ActiveFrameArea(bool tile) const;
    void MarkStale(const TRect& area);
    // Notes that buffer changed in area, for the canvas when it shows that buffer.
    void MarkChanged(const TBitmap* buffer, const TRect& area);

    struct TLiveMark {
        TLiveMark();
        ~TLiveMark();
    } FLiveMark;
    TGIFImage* FDocument;
    TCanvas* FCanvas;
    TRect FRect;
    uint16_t FOptions;
    uint8_t FDisposal = 1;
    uint8_t FPreviousDisposal = 1;
    std::unique_ptr<TBitmap> FBackBuffer;
    std::unique_ptr<TBitmap> FFrameBuffer;
    std::unique_ptr<TBitmap> FBackground;
    // Where the frame buffer may differ from the back buffer (buffer coordinates): a frame restoring the
    // picture before it copies only these, not the whole screen.
    std::vector<TRect> FStaleAreas;
    // The buffer the canvas showed last and where the canvas may differ from it since: a frame then
    // shows by copying those areas, not the whole screen. nullptr when the canvas went its own way.
    const TBitmap* FShown = nullptr;
    std::vector<TRect> FUnshownAreas;
    TColor FBackgroundColor = clWhite;
    TColor FBackgroundFill = clNone;  // the document's, as it was when the painter started
    bool FPinned = false;             // the document's rendering settings are held for this painter
    std::atomic<bool> FRestart{false};
    std::atomic<bool> FPainted{false};
    TGIFPainter** FSlot;
    std::unique_ptr<TAutoResetEvent> FEvent;
    std::exception_ptr FError;
    TPainterClock& FClock;
    bool FDone = false;
    // Wait state carried from one frame to the next.
    int64_t FLastTime = 0;
    int64_t FLag = 0;
};

// The painters of a document (TGIFImage's members call these). StartDocumentPainter answers a threaded
// painter that is yet to be started, or nullptr when it painted directly or had nothing to paint.
TGIFPainter* StartDocumentPainter(TGIFImage& document, TGIFPainter** slot, TCanvas& canvas, uint16_t options,
                                  const TRect& rect);
// Stops the painter of the document's own drawing and waits until its thread is gone.
void StopDocumentDrawing(TGIFImage& document);
// Stops every painter of the document and waits until their threads are gone; raises again the first
// error a painter raised.
void StopDocumentPainters(TGIFImage& document);
// The painters still registered (direct ones only) stop reaching back into the document.
void ForgetDocumentPainters(TGIFImage& document);

}  // namespace zandrel
