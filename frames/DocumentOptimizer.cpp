#include "frames/DocumentOptimizer.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/FrameBitmap.h"
#include "frames/FrameCrop.h"
#include "frames/FrameParts.h"

namespace zandrel {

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

// The frame before frame i that holds an image, or -1: a frame of blocks alone shows nothing, and a
// delay given to it is no time that any picture shows.
int PreviousImage(TGIFImageList& frames, int i) {
    int j = i - 1;
    while (j >= 0 && frames.Frame(j)->Empty()) --j;
    return j;
}

// Whether an all-transparent frame i may go without changing what is shown or for how long: its
// delay goes to the frame before, which must stay on screen, and a first frame keeps the loop count
// of the animation.
bool MayDropEmptied(TGIFImageList& frames, int i) {
    TGIFSubImage& frame = *frames.Frame(i);
    const uint16_t delay = frame.ControlExtension() ? frame.ControlExtension()->DelayTime() : 0;
    // The frame that carries the loop block is where the painter starts each repeat.
    if (LoopExtension(frame)) return false;
    const int previous = PreviousImage(frames, i);
    if (previous < 0) return delay == 0;
    // A frame before that leaves the screen makes the blank frame show the picture without it, for
    // the blank frame's delay and, at the end of an animation that stops, for good.
    const TGIFSubImage& before = *frames.Frame(previous);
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

// Where the first image does not reach, and everywhere after it restores the picture from before it,
// later pictures show what lay beneath it: nothing. ImageMagick shows nothing there only when that
// image has a transparent colour, and the background colour otherwise; such an image keeps its
// transparency, used or not, so that every reader still shows what it showed.
bool KeepsUnusedTransparency(TGIFImage& document, int i) {
    TGIFImageList& frames = document.Images();
    int first = 0;
    while (first < frames.Count() && frames.Frame(first)->Empty()) ++first;
    if (i != first || first == frames.Count()) return false;
    const TGIFSubImage& frame = *frames.Frame(i);
    return Disposal(frame) == dmPrevious || frame.Left() > 0 || frame.Top() > 0 ||
           frame.Left() + frame.Width() < document.Width() || frame.Top() + frame.Height() < document.Height();
}

// A frame with more than one control block: readers take its delay and disposal from the first and
// ignore the rest, but dropping a block must not hand the frame another's. The first block is kept
// with the transparency the frame shows (which may come from a later block), the others go.
void KeepOneControlBlock(TGIFSubImage& frame) {
    TGIFExtensionList& extensions = frame.Extensions();
    TGIFGraphicControlExtension* first = nullptr;
    bool more = false;
    for (int e = 0; e < extensions.Count(); ++e)
        if (auto* g = dynamic_cast<TGIFGraphicControlExtension*>(extensions.Extension(e))) {
            if (first)
                more = true;
            else
                first = g;
        }
    if (!more) return;
    const TGIFGraphicControlExtension* governing = frame.ControlExtension();
    const bool transparent = frame.Transparent() && governing;
    const int index = transparent ? governing->TransparentIndex() : first->TransparentIndex();
    // An index past the table cannot be given to another block; such a frame keeps its blocks.
    if (index >= frame.ActiveColorTable().EntryCount()) return;
    for (int e = extensions.Count() - 1; e >= 0; --e)
        if (extensions.Extension(e) != first && dynamic_cast<TGIFGraphicControlExtension*>(extensions.Extension(e)))
            extensions.Delete(e);
    frame.SetControlExtension(first);
    if (index != first->TransparentIndex()) first->SetTransparentIndex(index);
    first->SetTransparencyFlag(transparent);
}

// The loop count readers act on is the first loop block's, wherever it is; the painter also starts
// each repeat at the frame that carries it. So the first stays where it is, and a later one goes only
// when it says the same (readers that take the last one find the same count).
bool KeepsLoopBlock(TGIFAppExtNSLoop& loop, const TGIFAppExtNSLoop* first) {
    return &loop == first || loop.LoopCount != first->LoopCount;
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
    TGIFImageList& frames = Images();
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
        if (options & OptimizeOptions::DropRedundant)
            for (int i = 0; i < frames.Count(); ++i) KeepOneControlBlock(*frames.Frame(i));

        if (options & OptimizeOptions::SortColorTables) {
            if (GlobalColorTable().EntryCount() > 0) SortGlobalTable(*this);
            // Each local table is sorted by its own frame's pixels alone, on several threads where
            // no frame has a rendering, whose dropping would tell the document.
            std::vector<bool> local(static_cast<size_t>(frames.Count()));
            uint64_t pixels = 0;
            bool rendered = false;
            for (int i = 0; i < frames.Count(); ++i) {
                local[static_cast<size_t>(i)] = frames.Frame(i)->LocalColorTable().EntryCount() > 0;
                pixels += frames.Frame(i)->DataSize();
                rendered = rendered || frames.Frame(i)->HasBitmap();
            }
            const auto sort = [&](int i) {
                if (local[static_cast<size_t>(i)]) frames.Frame(i)->LocalColorTable().SortByUse();
            };
            RunFrameParts(frames.Count(), rendered ? 0 : pixels, sort);
            for (int i = 0; i < frames.Count(); ++i) {
                ++c;
                if (local[static_cast<size_t>(i)]) running();
            }
            // Sorting drops the colours no pixel shows, an unused transparent colour among them: its
            // index then lies past the table, where merging would write it into pixels that no
            // table can hold. Transparency that hides no pixel changes nothing and goes.
            for (int i = 0; i < frames.Count(); ++i) {
                TGIFSubImage* frame = frames.Frame(i);
                TGIFGraphicControlExtension* g = frame->ControlExtension();
                if (frame->Transparent() && g && g->TransparentIndex() >= frame->ActiveColorTable().EntryCount() &&
                    !HasPixel(*frame, g->TransparentIndex()) && !KeepsUnusedTransparency(*this, i))
                    g->SetTransparencyFlag(false);
            }
        }

        if (options & OptimizeOptions::DropRedundant) {
            for (int i = 0; i < frames.Count(); ++i) {
                ++c;
                TGIFSubImage* frame = frames.Frame(i);
                TGIFGraphicControlExtension* g = frame->ControlExtension();
                if (frame->Transparent() && g && !HasPixel(*frame, g->TransparentIndex()) &&
                    !KeepsUnusedTransparency(*this, i)) {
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
            // The first frame that shares the global table through its transparent index, kept as
            // the merges go, instead of a walk over the document for each new transparent index:
            // merging frame i makes only frame i transparent, and i falls as the loop goes.
            int sharing = frames.Count();
            for (int k = 0; k < frames.Count() && sharing == frames.Count(); ++k)
                if (SharesGlobalTransparency(*frames.Frame(k))) sharing = k;
            for (int i = frames.Count() - 1; i >= 1; --i) {
                ++c;
                // Frames that restore the picture before them are not what the next frame is drawn on.
                int j = i - 1;
                while (j > 0 && Disposal(*frames.Frame(j)) == dmPrevious) --j;
                TGIFSubImage& frame = *frames.Frame(i);
                if (sharing == i)
                    MergeFrame(frame, frames.Frame(j));
                else
                    MergeFrame(frame, frames.Frame(j), sharing < frames.Count() ? frames.Frame(sharing) : nullptr);
                if (i < sharing && SharesGlobalTransparency(frame)) sharing = i;
                running();
            }
        } else {
            c += frames.Count();
        }

        if (options & OptimizeOptions::CropFrames) {
            // Frames are deleted together after the loop, which looks at no frame past the current
            // one: one at a time, every deletion would move the frames after it.
            std::vector<bool> emptied(static_cast<size_t>(frames.Count()), false);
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
                            if (const int previous = PreviousImage(frames, i); previous >= 0)
                                CarryDelay(*frames.Frame(previous), delay);
                            emptied[static_cast<size_t>(i)] = true;
                        }
                    }
                }
                running();
            }
            frames.DeleteMarked(emptied);
        } else {
            c += frames.Count();
        }

        c += frames.Count();

        if (options & OptimizeOptions::DropRedundant) {
            const TGIFAppExtNSLoop* firstLoop = nullptr;
            for (int i = 0; i < frames.Count() && !firstLoop; ++i) firstLoop = LoopExtension(*frames.Frame(i));
            // Freed frames go together after the loop, as in cropping; count is how many the
            // document would hold had each gone at once.
            std::vector<bool> freed(static_cast<size_t>(frames.Count()), false);
            int count = frames.Count();
            for (int i = frames.Count() - 1; i >= 0; --i) {
                TGIFSubImage* frame = frames.Frame(i);
                TGIFExtensionList& extensions = frame->Extensions();
                const bool single = count == 1;
                for (int e = extensions.Count() - 1; e >= 0; --e) {
                    TGIFExtension* extension = extensions.Extension(e);
                    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension);
                    const bool dropped = dynamic_cast<TGIFCommentExtension*>(extension) ||
                                         dynamic_cast<TGIFTextExtension*>(extension) ||
                                         dynamic_cast<TGIFUnknownAppExtension*>(extension) ||
                                         (loop && (single || !KeepsLoopBlock(*loop, firstLoop)));
                    if (dropped) extensions.Delete(e);
                }
                if (TGIFGraphicControlExtension* g = frame->ControlExtension();
                    g && (g->DelayTime() == 0 || single) && !g->TransparencyFlag() && !g->UserInputFlag() &&
                    (g->DisposalMethod() < dmBackground || single))
                    if (const int at = extensions.IndexOf(g); at >= 0) extensions.Delete(at);
                if (frame->Empty() && extensions.Count() == 0) {
                    freed[static_cast<size_t>(i)] = true;
                    --count;
                }
            }
            frames.DeleteMarked(freed);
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
    if (OptimizeOnStream)
        OptimizeDocument(OptimizeOptions::All, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
    SaveToStream(stream);
}

}  // namespace zandrel
