/*
 * Builds an animation's pictures one frame at a time on buffers the size of the logical screen.
 * Next works out a frame's disposal and its clipped area, then draws it either straight onto the
 * shown picture or by way of a second, back picture, depending on whether any frame restores
 * something. TComposedFrames wraps one such composer as a range: begin makes or rewinds it and
 * each step of an iterator calls Next. Iterators of one range therefore share a single position
 * and a single picture, which the next step overwrites.
 */
#include "frames/ComposedFrames.h"

#include <algorithm>
#include <cstring>

#include "frames/AnimationEdit.h"
#include "frames/GIFImage.h"
#include "frames/GIFSubImage.h"
#include "gif/GIFApplicationExtension.h"
#include "gif/GIFGraphicControlExtension.h"
#include "platform/Palette.h"
#include "platform/Streams.h"

namespace zandrel {

// The fill colour and FBuffered have to be settled before Rewind at the end, which fills the
// screen with the one and decides by the other whether a back picture is needed.
TFrameComposer::TFrameComposer(TGIFImage& document, const TComposeOptions& options, bool screenColours)
    : FDocument(document), FRules(options.Rules), FScreenColours(screenColours) {
    const int width = document.Width(), height = document.Height();
    // Two screens are kept: the picture shown and the one a restoring frame goes back to.
    document.PixelBudget.CheckSurface(static_cast<uint64_t>(width), static_cast<uint64_t>(height), "Logical screen");
    // When neither branch is taken FFill stays 0, which is four zero bytes: black with alpha 0.
    if (options.Uncovered == TUncoveredArea::BackgroundColor) {
        TColor colour = clWhite;
        if (document.BackgroundFill != clNone)
            colour = document.BackgroundFill;
        else if (document.GlobalColorTable().EntryCount() > 0)
            colour = document.BackgroundColor();
        FFill = Pack(RedOf(colour), GreenOf(colour), BlueOf(colour));
    } else if (screenColours) {
        FFill = ShowsNothing;
    }
    // One restoring frame anywhere switches the whole animation to two pictures, even a frame
    // without pixels that is never composed.
    for (int i = 0; i < document.Images().Count(); ++i) {
        const uint8_t disposal = DisposalOf(i);
        FBuffered = FBuffered || disposal == dmBackground || disposal == dmPrevious;
    }
    FCurrent.Width = width;
    FCurrent.Height = height;
    Rewind();
}

void TFrameComposer::Rewind() {
    const size_t bytes = static_cast<size_t>(FCurrent.Width) * static_cast<size_t>(FCurrent.Height) * 4;
    FCurrent.Rgba.resize(bytes);
    const TArea whole{0, 0, FCurrent.Width, FCurrent.Height};
    Erase(whole, FCurrent.Rgba);
    if (FBuffered) {
        // Both pictures start out equal, which is what the empty FApart below records.
        FBack = FCurrent.Rgba;
    } else {
        FBack.clear();
        FBack.shrink_to_fit();
    }
    FApart = TArea{};
    FNext = 0;
    FPreviousDisposal = 1;
    // A logical screen without pixels shows nothing.
    FDone = FCurrent.Width <= 0 || FCurrent.Height <= 0;
}

// With screen colours, red 255, green 128, blue 0 gives 0x00FF8000; the top byte stays 0, so no
// colour can be taken for the 0xFF000000 that marks nothing shown. Otherwise the bytes are copied
// in memory order, so red comes first whatever the machine's byte order.
uint32_t TFrameComposer::Pack(uint8_t red, uint8_t green, uint8_t blue) const {
    if (FScreenColours) return static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
    const uint8_t rgba[4] = {red, green, blue, 255};
    uint32_t pixel;
    std::memcpy(&pixel, rgba, 4);
    return pixel;
}

uint8_t TFrameComposer::DisposalOf(int index) const {
    const TGIFSubImage& frame = *FDocument.Images().Frame(index);
    if (FRules == TScreenRules::Viewer) {
        // The block that governs the frame; a disposal no viewer knows keeps the frame, as "none" does.
        const uint8_t disposal =
            frame.ControlExtension() ? frame.ControlExtension()->DisposalMethod() : uint8_t{dmNone};
        return disposal > dmPrevious ? uint8_t{dmNone} : disposal;
    }
    // The painter reads every control block in turn: the last one's counts, 1 without one.
    uint8_t disposal = dmNoDisposal;
    const TGIFExtensionList& extensions = frame.Extensions();
    for (int k = 0; k < extensions.Count(); ++k)
        if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(extensions.Extension(k)))
            disposal = control->DisposalMethod();
    return disposal;
}

// Clips the frame to the screen. On a screen 100 wide, a frame at 90 that is 30 wide gives 90 to
// 100; one at 120 gives 100 to 100, which is empty, so nothing is drawn, erased or copied for it.
TFrameComposer::TArea TFrameComposer::FrameArea(int index) const {
    const TGIFSubImage& frame = *FDocument.Images().Frame(index);
    return TArea{std::min<int>(frame.Left(), FCurrent.Width), std::min<int>(frame.Top(), FCurrent.Height),
                 std::min(frame.Left() + frame.Width(), FCurrent.Width),
                 std::min(frame.Top() + frame.Height(), FCurrent.Height)};
}

// The smallest rectangle around both, which may take in pixels of neither. An empty area is left
// out, as its corner at 0, 0 would otherwise stretch the result.
TFrameComposer::TArea TFrameComposer::Union(const TArea& a, const TArea& b) {
    if (a.Empty()) return b;
    if (b.Empty()) return a;
    return TArea{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom)};
}

void TFrameComposer::Erase(const TArea& area, std::vector<uint8_t>& target) const {
    for (int y = area.Top; y < area.Bottom; ++y) {
        uint8_t* out = target.data() + (static_cast<size_t>(y) * FCurrent.Width + area.Left) * 4;
        for (int x = area.Left; x < area.Right; ++x, out += 4) std::memcpy(out, &FFill, 4);
    }
}

void TFrameComposer::CopyArea(const TArea& area, const std::vector<uint8_t>& from, std::vector<uint8_t>& to) const {
    // A Right below Left would become a huge byte count in the unsigned product below.
    if (area.Empty()) return;
    const size_t rowBytes = static_cast<size_t>(area.Right - area.Left) * 4;
    for (int y = area.Top; y < area.Bottom; ++y) {
        // Both pictures have the screen's width, so one offset serves for both.
        const size_t offset = (static_cast<size_t>(y) * FCurrent.Width + area.Left) * 4;
        std::memcpy(to.data() + offset, from.data() + offset, rowBytes);
    }
}

void TFrameComposer::DrawFrame(int index, std::vector<uint8_t>& target) {
    TGIFSubImage& frame = *FDocument.Images().Frame(index);
    // The colours a plain rendering gives the frame's indices: its table, black past the table's end.
    uint8_t colours[256][3] = {};
    const TGIFColorMap& table = frame.ActiveColorTable();
    if (table.EntryCount() > 0) {
        std::memcpy(colours, table.Entries(), static_cast<size_t>(std::min(table.EntryCount(), 256)) * 3);
    } else if (FRules == TScreenRules::Painter) {
        // No table anywhere: the document's palette rules decide, and refuse as drawing refuses.
        const TPaletteHandle palette = frame.Palette();
        const int count = palette ? std::min(palette->Count(), 256) : 0;
        for (int i = 0; i < count; ++i) {
            const TPaletteEntry& e = palette->Entries[static_cast<size_t>(i)];
            colours[i][0] = e.peRed;
            colours[i][1] = e.peGreen;
            colours[i][2] = e.peBlue;
        }
    }
    // No pixel byte equals -1, so by default every pixel is drawn.
    int transparent = -1;
    if (frame.ControlExtension() && frame.Transparent())
        transparent = frame.ControlExtension()->TransparentIndex();
    else if (frame.Transparent() && FRules == TScreenRules::Painter)
        // The painter's mask then takes index 0.
        transparent = 0;

    // All 256 values have an entry, so any pixel byte can be looked up without a range check.
    uint32_t packed[256];
    for (int i = 0; i < 256; ++i) packed[i] = Pack(colours[i][0], colours[i][1], colours[i][2]);

    const TArea area = FrameArea(index);
    const int frameWidth = frame.Width();
    const uint8_t* pixels = frame.Pixels();
    for (int y = area.Top; y < area.Bottom; ++y) {
        // Rows advance by the frame's full width, not the clipped one: of a frame 30 wide with 10
        // columns on screen, 10 pixels are read and the next row starts 30 further on.
        const uint8_t* in = pixels + static_cast<size_t>(y - frame.Top()) * frameWidth + (area.Left - frame.Left());
        uint8_t* out = target.data() + (static_cast<size_t>(y) * FCurrent.Width + area.Left) * 4;
        for (int x = area.Left; x < area.Right; ++x, ++in, out += 4) {
            if (*in == transparent) continue;
            std::memcpy(out, &packed[*in], 4);
        }
    }
}

bool TFrameComposer::Next() {
    TGIFImageList& frames = FDocument.Images();
    if (FRules == TScreenRules::Viewer)
        while (FNext < frames.Count() && frames.Frame(FNext)->Empty()) ++FNext;
    // The count is tested before the frame is fetched. By the viewer's rules the loop above has
    // already passed the empty frames, so only the painter stops at one.
    if (FDone || FNext >= frames.Count() || frames.Frame(FNext)->Empty()) {
        FDone = true;
        return false;
    }
    const int index = FNext++;
    const TGIFSubImage& frame = *frames.Frame(index);
    const uint8_t disposal = DisposalOf(index);
    FCurrent.Index = index;
    // The delay comes from the governing block, while the painter's disposal comes from the last
    // one; the two can be different blocks.
    FCurrent.Delay = frame.ControlExtension() ? frame.ControlExtension()->DelayTime() : 0;

    std::vector<uint8_t>& shown = FCurrent.Rgba;
    // FBack holds nothing in this case, so this has to return before the code below touches it.
    if (!FBuffered) {
        DrawFrame(index, shown);
        return true;
    }
    const TArea area = FrameArea(index);
    switch (disposal) {
        case dmNone:
        case dmNoDisposal:
        case dmBackground:
            // Drawn on the back picture, which is then shown whole.
            DrawFrame(index, FBack);
            // Outside FApart the two pictures are equal, and drawing changed FBack only within
            // area, so copying the union makes them equal everywhere.
            CopyArea(Union(FApart, area), FBack, shown);
            FApart = TArea{};
            if (disposal == dmBackground) {
                // Erased only after the copy: the frame stays visible now, and its area is
                // recorded as differing, so that a later copy brings the cleared pixels onto the
                // screen.
                Erase(area, FBack);
                FApart = area;
            }
            break;
        case dmPrevious:
            // Drawn over the back picture as it stands, which stays as it was for the next frame; after a
            // frame the painter does not know the disposal of, the painter draws nothing.
            if (FRules == TScreenRules::Viewer || FPreviousDisposal <= dmPrevious) {
                // Takes the earlier difference off the shown picture first. FApart can then be
                // replaced by this frame's area instead of being joined with it.
                CopyArea(FApart, FBack, shown);
                DrawFrame(index, shown);
                FApart = area;
            }
            break;
        default:
            // The painter draws no frame whose disposal it does not know.
            break;
    }
    // Set for undrawn frames too. By the painter's rules, after a frame of disposal 5 a frame
    // restoring the previous picture is skipped, but a second such frame is drawn, since the value
    // is then dmPrevious.
    FPreviousDisposal = disposal;
    return true;
}

TComposedFrames::TComposedFrames(TGIFImage& document, const TComposeOptions& options)
    : FDocument(&document), FOptions(options) {}

// FOwned is declared before FDocument and so is initialised first; the pointer taken from it is
// already valid.
TComposedFrames::TComposedFrames(std::unique_ptr<TGIFImage> document, const TComposeOptions& options)
    : FOwned(std::move(document)), FDocument(FOwned.get()), FOptions(options) {}

// An owned document and the composer both live on the heap, so the composer's reference to the
// document still holds after a move.
TComposedFrames::TComposedFrames(TComposedFrames&&) noexcept = default;
TComposedFrames::~TComposedFrames() = default;

// The composer is made on the first call, so a screen that is too large is refused here and not
// when the range is built. A later call rewinds it, which also sets back iterators handed out
// before. Without a first picture the result equals end().
TComposedFrames::iterator TComposedFrames::begin() {
    if (!FComposer)
        FComposer = std::make_unique<TFrameComposer>(*FDocument, FOptions);
    else
        FComposer->Rewind();
    return FComposer->Next() ? iterator(FComposer.get()) : iterator();
}

TComposedFrames ComposedFrames(TGIFImage& document, const TComposeOptions& options) {
    return TComposedFrames(document, options);
}

TComposedFrames ComposedFramesOfFile(const std::string& path, const TComposeOptions& options) {
    auto document = std::make_unique<TGIFImage>();
    document->LoadFromFile(path);
    return TComposedFrames(std::move(document), options);
}

TComposedFrames ComposedFramesOfStream(TStream& stream, const TComposeOptions& options) {
    auto document = std::make_unique<TGIFImage>();
    document->LoadFromStream(stream);
    return TComposedFrames(std::move(document), options);
}

TComposedFrames ComposedFramesOfMemory(const void* data, size_t size, const TComposeOptions& options) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    // The bytes are copied, so the caller's memory is not needed once this returns.
    TMemoryStream stream(std::vector<uint8_t>(bytes, bytes + size));
    return ComposedFramesOfStream(stream, options);
}

// Searches in document order, frames without pixels included. The value -1 keeps "no block" apart
// from a stored count of 0.
int LoopCountOf(const TGIFImage& document) {
    const TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        const TGIFExtensionList& extensions = frames.Frame(i)->Extensions();
        for (int k = 0; k < extensions.Count(); ++k)
            if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(extensions.Extension(k)))
                return loop->LoopCount;
    }
    return -1;
}

}  // namespace zandrel
