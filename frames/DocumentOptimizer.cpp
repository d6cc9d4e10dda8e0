#include "frames/DocumentOptimizer.h"

#include <cstring>

#include "colour/ColorReduction.h"
#include "frames/FrameBitmap.h"
#include "frames/FrameCrop.h"

namespace {

bool HasPixel(const TGIFSubImage& frame, uint8_t index) {
    const uint8_t* pixels = frame.Pixels();
    return pixels && std::memchr(pixels, index, static_cast<size_t>(frame.DataSize())) != nullptr;
}

uint8_t Disposal(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* g = frame.ControlExtension();
    return g ? g->DisposalMethod() : uint8_t{dmNone};
}

bool LeavesScreen(uint8_t disposal) { return disposal == dmBackground || disposal == dmPrevious; }

TRect Intersection(const TRect& a, const TRect& b) {
    return TRect{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
                 std::min(a.Bottom, b.Bottom)};
}

TGIFAppExtNSLoop* LoopExtension(TGIFSubImage& frame) {
    TGIFExtensionList& extensions = frame.Extensions();
    for (int e = 0; e < extensions.Count(); ++e)
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.Extension(e))) return loop;
    return nullptr;
}

// Sorting reorders the entries; the background colour stays the same colour.
void SortGlobalTable(TGIFImage& document) {
    TGIFColorMap& global = document.GlobalColorTable();
    TGIFHeader& header = document.Header();
    const bool hasBackground = header.BackgroundColorIndex < global.EntryCount();
    const TColor background = hasBackground ? global.ColorAt(header.BackgroundColorIndex) : 0;
    global.SortByUse();
    if (!hasBackground) return;
    int at = global.FindColor(background);
    // Sorting drops colours no pixel uses, the background colour among them.
    if (at < 0) at = global.Add(background);
    header.BackgroundColorIndex = static_cast<uint8_t>(at);
}

// Whether an all-transparent frame i may go without changing what is shown or for how long: its
// delay goes to the frame before, which must stay on screen, and a first frame keeps the loop count
// of the animation.
bool MayDropEmptied(TGIFImageList& frames, int i) {
    TGIFSubImage& frame = *frames.Frame(i);
    const uint16_t delay = frame.ControlExtension() ? frame.ControlExtension()->DelayTime() : 0;
    if (i == 0) return delay == 0 && !LoopExtension(frame);
    // A frame before that leaves the screen makes the blank frame show the picture without it, for
    // the blank frame's delay and, at the end of an animation that stops, for good.
    const TGIFSubImage& before = *frames.Frame(i - 1);
    const uint16_t earlier = before.ControlExtension() ? before.ControlExtension()->DelayTime() : 0;
    return !LeavesScreen(Disposal(before)) && uint32_t{earlier} + delay <= UINT16_MAX;
}

void CarryDelay(TGIFSubImage& frame, uint16_t delay) {
    if (delay == 0) return;
    TGIFGraphicControlExtension* g = frame.ControlExtension();
    if (!g) {
        auto added = std::make_unique<TGIFGraphicControlExtension>(&frame);
        g = added.get();
        frame.Extensions().Add(std::move(added));
    }
    g->SetDelayTime(static_cast<uint16_t>(g->DelayTime() + delay));
}

bool AllTransparent(const TGIFSubImage& frame, uint8_t t) {
    const uint8_t* pixels = frame.Pixels();
    for (uint64_t i = 0; i < frame.DataSize(); ++i)
        if (pixels[i] != t) return false;
    return true;
}

}  // namespace

void TGIFImage::OptimizeDocument(uint8_t options, TReductionMethod method, TDitherStyle, int) {
    if (IsEmpty()) return;
    StopPainters();
    // Held to the end, also when a step fails, so that no painter reads frames while they change.
    auto painters = PainterRegistry.LockList();
    TGIFImageList& frames = *FFrames;
    const int total = 6 * frames.Count();
    int c = 0;
    const auto report = [&](TProgressStage stage, uint8_t percent) {
        Progress(this, stage, percent, false, TRect{}, OptimizingMessage);
    };
    const auto running = [&] { report(TProgressStage::psRunning, RoundedPercent(c, total)); };
    report(TProgressStage::psStarting, 0);
    try {
        // A frame without colours cannot be compared with the picture beneath it; refused before
        // anything changes.
        // Nor can a frame past the largest logical screen be shown anywhere.
        for (int i = 0; i < frames.Count(); ++i) {
            TGIFSubImage* frame = frames.Frame(i);
            if (frame->Empty()) continue;
            if (frame->ActiveColorTable().EntryCount() == 0)
                throw GIFException("No global or local color table defined");
            if (frame->Left() + frame->Width() > UINT16_MAX) throw GIFException("Logical screen width out of range");
            if (frame->Top() + frame->Height() > UINT16_MAX) throw GIFException("Logical screen height out of range");
        }
        if (options & OptimizeOptions::SortColorTables) {
            if (GlobalColorTable().EntryCount() > 0) SortGlobalTable(*this);
            for (int i = 0; i < frames.Count(); ++i) {
                ++c;
                TGIFLocalColorMap& local = frames.Frame(i)->LocalColorTable();
                if (local.EntryCount() > 0) {
                    local.SortByUse();
                    running();
                }
            }
        }

        if (options & OptimizeOptions::DropRedundant) {
            for (int i = 0; i < frames.Count(); ++i) {
                ++c;
                TGIFSubImage* frame = frames.Frame(i);
                TGIFGraphicControlExtension* g = frame->ControlExtension();
                if (frame->Transparent() && g && !HasPixel(*frame, g->TransparentIndex())) {
                    g->SetTransparencyFlag(false);
                    running();
                }
            }
            for (int i = 0; i + 1 < frames.Count(); ++i) {
                ++c;
                TGIFSubImage* frame = frames.Frame(i);
                TGIFSubImage* next = frames.Frame(i + 1);
                TGIFGraphicControlExtension* g = frame->ControlExtension();
                const TRect both = Intersection(frame->BoundsRect(), next->BoundsRect());
                if (!g || !LeavesScreen(g->DisposalMethod()) || next->Transparent() || both.IsEmpty()) continue;
                // Disposing of frame i matters only where frame i + 1 leaves the screen as it was, so
                // the next frame has to cover all of frame i opaquely. It must not restore the picture
                // from before itself either, which would then hold frame i.
                if (both == frame->BoundsRect() && !next->Empty() && Disposal(*next) != dmPrevious)
                    g->SetDisposalMethod(dmNone);
                running();
            }
        } else {
            c += 2 * frames.Count();
        }

        if (options & OptimizeOptions::MergeFrames) {
            for (int i = frames.Count() - 1; i >= 1; --i) {
                ++c;
                // Frames that restore the picture before them are not what the next frame is drawn on.
                int j = i - 1;
                while (j > 0 && Disposal(*frames.Frame(j)) == dmPrevious) --j;
                MergeFrame(*frames.Frame(i), frames.Frame(j));
                running();
            }
        } else {
            c += frames.Count();
        }

        if (options & OptimizeOptions::CropFrames) {
            for (int i = frames.Count() - 1; i >= 0; --i) {
                ++c;
                TGIFSubImage* frame = frames.Frame(i);
                TGIFGraphicControlExtension* g = frame->ControlExtension();
                if (frame->Empty() || !frame->Transparent() || !g) continue;
                // A frame disposed to the background clears its whole rectangle, transparent border
                // and all: a smaller frame would clear less.
                if (g->DisposalMethod() != dmBackground) {
                    const uint16_t delay = g->DelayTime();
                    if (AllTransparent(*frame, g->TransparentIndex()) && !MayDropEmptied(frames, i)) {
                        // Kept for its delay or loop count, as small as a frame gets.
                        frame->KeepRectangle(0, 0, 1, 1);
                    } else {
                        CropFrame(*frame);
                        if (frame->Empty()) {
                            if (i > 0) CarryDelay(*frames.Frame(i - 1), delay);
                            frames.Delete(i);
                        }
                    }
                }
                running();
            }
        } else {
            c += frames.Count();
        }

        c += frames.Count();

        if (options & OptimizeOptions::DropRedundant) {
            for (int i = frames.Count() - 1; i >= 0; --i) {
                TGIFSubImage* frame = frames.Frame(i);
                TGIFExtensionList& extensions = frame->Extensions();
                const bool keepsLoop = i == 0 && frames.Count() > 1;
                for (int e = extensions.Count() - 1; e >= 0; --e) {
                    TGIFExtension* extension = extensions.Extension(e);
                    const bool dropped = dynamic_cast<TGIFCommentExtension*>(extension) ||
                                         dynamic_cast<TGIFTextExtension*>(extension) ||
                                         dynamic_cast<TGIFUnknownAppExtension*>(extension) ||
                                         (dynamic_cast<TGIFAppExtNSLoop*>(extension) && !keepsLoop);
                    if (dropped) extensions.Delete(e);
                }
                const bool single = frames.Count() == 1;
                if (TGIFGraphicControlExtension* g = frame->ControlExtension();
                    g && (g->DelayTime() == 0 || single) && !g->TransparencyFlag() && !g->UserInputFlag() &&
                    (g->DisposalMethod() < dmBackground || single))
                    if (const int at = extensions.IndexOf(g); at >= 0) extensions.Delete(at);
                if (frame->Empty() && extensions.Count() == 0) frames.Delete(i);
            }
            running();
        } else if ((options & OptimizeOptions::RequestReduction) && method == TReductionMethod::GivenPalette) {
            throw GIFException("Invalid reduction method");
        }
    } catch (...) {
        report(TProgressStage::psEnding, 0);
        throw;
    }
    ReleaseRendering();
    // The document is made to be stored small: its frames are written with codes no wider than
    // their pixels need.
    FitCodeSizes = true;
    report(TProgressStage::psEnding, 100);
}

void TGIFImage::WriteData(TStream& stream) {
    if (GIFOptimizeOnStream)
        OptimizeDocument(OptimizeOptions::All, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
    SaveToStream(stream);
}
