#pragma once
/// \file
/// An animation's frames as a viewer shows them: each one the whole logical screen after that frame has
/// been composed, as 8-bit RGBA with straight alpha, rows top to bottom. Disposal and transparency
/// follow the animation painter's rules unless the options ask for other viewers' (TScreenRules), so
/// by default these pictures are the painter's, with alpha where the painter would show the canvas
/// beneath.
///
///   for (const TComposedFrame& frame : ComposedFrames(document))
///       use(frame.Rgba.data(), frame.Width, frame.Height, frame.Delay);
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace zandrel {

class TGIFImage;
class TStream;
struct TShownAnimation;

/// What the area that no frame has covered (or that a frame's disposal erased) shows.
enum class TUncoveredArea : uint8_t {
    Transparent,      // alpha 0 (red, green and blue 0 as well)
    BackgroundColor,  // the document's background: its BackgroundFill, else the global table's
                      /// background entry, else white; opaque
};

/// Whose reading of the file the pictures follow where readings differ.
enum class TScreenRules : uint8_t {
    /// The animation painter's: disposals apply only when some frame restores the background or the
    /// previous picture, and then a frame of an unknown disposal (4 to 7) is not drawn, nor a frame
    /// restoring the previous picture after one; a frame's disposal is its last control block's; the
    /// first frame without pixels ends the animation; a frame without any colour table takes the
    /// document's palette.
    Painter,
    /// Other viewers': every frame's disposal applies, an unknown one as "keep"; the disposal is the
    /// control block's that governs the frame's transparency; frames without pixels are passed over;
    /// indices without a colour table show black.
    Viewer,
};

struct TComposeOptions {
    TUncoveredArea Uncovered = TUncoveredArea::Transparent;
    TScreenRules Rules = TScreenRules::Painter;
};

struct TComposedFrame {
    int Index = 0;  // the frame's place in the document
    int Width = 0;  // of the logical screen
    int Height = 0;
    /// The frame's delay in hundredths of a second as the file gives it (0 when it gives none).
    int Delay = 0;
    /// Width * Height * 4 bytes: red, green, blue, alpha.
    std::vector<uint8_t> Rgba;
};

/// Composes one frame after another. The document must stay alive and unchanged while it is used.
class TFrameComposer {
public:
    /// Refuses a logical screen above the document's pixel limit before any buffer is made
    /// (GIFException); an empty screen gives no frames.
    explicit TFrameComposer(TGIFImage& document, const TComposeOptions& options = {})
        : TFrameComposer(document, options, false) {}
    TFrameComposer(const TFrameComposer&) = delete;
    TFrameComposer& operator=(const TFrameComposer&) = delete;

    /// Composes the next frame; false after the last one (or, by the painter's rules, at the first
    /// frame without pixels, where the painter stops too).
    bool Next();
    /// The picture Next composed last.
    const TComposedFrame& Current() const { return FCurrent; }
    /// Back to the state before the first frame.
    void Rewind();

private:
    /// Editing holds its pictures as 0xRRGGBB words, 0xFF000000 where nothing shows: with
    /// screenColours each pixel of Current().Rgba is such a word, composed in place.
    friend TShownAnimation ComposeAnimation(TGIFImage& document);
    TFrameComposer(TGIFImage& document, const TComposeOptions& options, bool screenColours);
    uint32_t Pack(uint8_t red, uint8_t green, uint8_t blue) const;

    struct TArea {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
        bool Empty() const { return Right <= Left || Bottom <= Top; }
    };
    void DrawFrame(int index, std::vector<uint8_t>& target);
    void Erase(const TArea& area, std::vector<uint8_t>& target) const;
    void CopyArea(const TArea& area, const std::vector<uint8_t>& from, std::vector<uint8_t>& to) const;
    TArea FrameArea(int index) const;
    static TArea Union(const TArea& a, const TArea& b);

    uint8_t DisposalOf(int index) const;

    TGIFImage& FDocument;
    TScreenRules FRules;
    bool FScreenColours;
    /// What the uncovered area holds, packed as every pixel is.
    uint32_t FFill = 0;
    /// Whether some frame restores the background or the previous picture: without that every frame is
    /// drawn straight onto what is shown, whatever its disposal says.
    bool FBuffered = false;
    int FNext = 0;
    uint8_t FPreviousDisposal = 1;
    bool FDone = false;
    /// The picture before the frames that restore the previous one; Current().Rgba is what is shown.
    std::vector<uint8_t> FBack;
    /// Where the shown picture may differ from FBack.
    TArea FApart;
    TComposedFrame FCurrent;
};

/// A range over the composed frames, for range-for. It either borrows a document or owns one it read.
class TComposedFrames {
public:
    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = TComposedFrame;
        using difference_type = std::ptrdiff_t;
        using pointer = const TComposedFrame*;
        using reference = const TComposedFrame&;

        iterator() = default;
        reference operator*() const { return FComposer->Current(); }
        pointer operator->() const { return &FComposer->Current(); }
        iterator& operator++() {
            if (!FComposer->Next()) FComposer = nullptr;
            return *this;
        }
        void operator++(int) { ++*this; }
        friend bool operator==(const iterator& a, const iterator& b) { return a.FComposer == b.FComposer; }

    private:
        friend class TComposedFrames;
        explicit iterator(TFrameComposer* composer) : FComposer(composer) {}
        TFrameComposer* FComposer = nullptr;
    };

    TComposedFrames(TGIFImage& document, const TComposeOptions& options = {});
    /// Takes the document it composes.
    TComposedFrames(std::unique_ptr<TGIFImage> document, const TComposeOptions& options = {});
    TComposedFrames(TComposedFrames&&) noexcept;
    ~TComposedFrames();

    /// Starts from the first frame again each time.
    iterator begin();
    iterator end() { return iterator(); }
    TGIFImage& Document() { return *FDocument; }

private:
    std::unique_ptr<TGIFImage> FOwned;
    TGIFImage* FDocument;
    TComposeOptions FOptions;
    std::unique_ptr<TFrameComposer> FComposer;
};

TComposedFrames ComposedFrames(TGIFImage& document, const TComposeOptions& options = {});
/// Reads the document first (the reader's errors as GIFException and the platform's file errors).
TComposedFrames ComposedFramesOfFile(const std::string& path, const TComposeOptions& options = {});
TComposedFrames ComposedFramesOfMemory(const void* data, size_t size, const TComposeOptions& options = {});
TComposedFrames ComposedFramesOfStream(TStream& stream, const TComposeOptions& options = {});

/// The loop count of the document's first looping application block (0: without end), or -1 when it
/// has none and plays once.
int LoopCountOf(const TGIFImage& document);

}  // namespace zandrel
