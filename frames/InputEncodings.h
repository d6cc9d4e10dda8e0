#pragma once
// The frames of an animation as its file encoded them, for the optimiser's last word: a frame that the
// optimiser's steps made no smaller goes back to its own rectangle, table, transparency, disposal and
// image data, where those show the same pictures, now and for every frame after it.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "frames/GIFImage.h"
#include "frames/ScreenCompositor.h"

namespace zandrel {

class TScreenCompositor;

class TInputEncodings {
public:
    // Takes the image data each frame kept from its file (read with KeepImageData), with what goes
    // with it; the frames hold no data of their own afterwards, so the steps weigh their own
    // encodings alone. Frames without kept data have nothing to go back to.
    explicit TInputEncodings(TGIFImage& document);

    // Frame by frame, in order: where the frame's own encoding takes fewer bytes than sizeOf says the
    // frame takes now, and drawn on what the screen shows before it gives the same picture and leaves
    // the same screen behind, the frame takes it back and writes its data as the file held it. Frames
    // of the global table can take theirs back only with the file's own global table: where the steps
    // changed it, the file's table comes back too (the frames that keep our encoding renumbered into
    // it) when that makes the frames and the table smaller in all.
    void KeepSmaller(TGIFImage& document, const std::function<int64_t(TGIFSubImage&)>& sizeOf);

private:
    using TSizeOf = std::function<int64_t(TGIFSubImage&)>;
    struct TInput {
        uint16_t Left, Top, Width, Height;
        bool Interlaced;
        std::vector<uint8_t> Entries;  // the local table, empty for the global one
        int Count;
        bool Sorted;
        int Transparent;  // -1: none
        int Disposal;
        std::vector<uint8_t> Data;
        int64_t Bytes = 0;  // what the frame takes in the file so encoded
    };
    // Whether a frame's own encoding shows the same as ours with our global table, and with the
    // file's, where it takes fewer bytes than ours.
    struct TChoice {
        TGIFSubImage* Frame;
        int64_t Ours;
        bool Global;  // the frame has no table of its own
        bool WithOurTable, WithFileTable;
        std::vector<uint8_t> Pixels;  // those of its own encoding, where it may take it
    };
    // Bytes of such pixels held at once.
    static constexpr size_t MostHeld = size_t{1} << 26;
    // Pixels of the frames whose own encodings are looked into together, on several threads.
    static constexpr uint64_t WindowPixels = uint64_t{1} << 23;
    // A frame renumbered into the file's global table: the index each new one was.
    struct TRenumbered {
        TGIFSubImage* Frame;
        std::vector<uint8_t> Was;
        int Transparent;
    };
    std::vector<TChoice> Choose(TGIFImage& document, const TSizeOf& sizeOf);
    // The screen as it is before a frame, over the rectangle that it and the input's encoding of it
    // cover on the screen (Nothing where no frame was ever drawn): taken in turn, compared later.
    struct TRect {
        int Left = 0, Top = 0, Right = 0, Bottom = 0;
    };
    static TRect CompareRect(const TGIFImage& document, const TGIFSubImage& frame, const TInput& input);
    struct TBeneath : TRect {
        std::vector<uint32_t> Pixels;
        uint32_t At(int x, int y) const {
            return Pixels[static_cast<size_t>(y - Top) * static_cast<size_t>(Right - Left) +
                          static_cast<size_t>(x - Left)];
        }
    };
    // The screen as it is now, over such a rectangle: it holds only what some frame covers, nothing
    // else was ever drawn.
    struct TScreenNow : TRect {
        TScreenCompositor& Screen;
        uint32_t At(int x, int y) const { return Screen.Holds(x, y) ? *Screen.At(x, y) : TScreenCompositor::Nothing; }
    };
    static TBeneath Beneath(const TGIFImage& document, const TGIFSubImage& frame, const TInput& input,
                            TScreenCompositor& screen);
    // Whether the frame's own encoding can stand for it (its blocks allow the input's transparency
    // and disposal, its rectangle is on the screen) and takes fewer bytes than ours; its bytes go in
    // input.Bytes.
    static bool Smaller(TGIFImage& document, TGIFSubImage& frame, TInput& input, int64_t ours);
    // Puts the file's global table back, the frames of the global table renumbered into it; false,
    // and nothing changed, where some colour or transparent index has no place there.
    bool UseFileTable(TGIFImage& document, std::vector<TRenumbered>& renumbered);
    void UndoFileTable(TGIFImage& document, const std::vector<TRenumbered>& renumbered);

    // Whether the frame, changed to the input's encoding (pixels, with these table entries), is the
    // same frame on the screen.
    template <class TScreen>
    bool SameOnScreen(TGIFSubImage& frame, const TInput& input, const std::vector<uint8_t>& pixels,
                      const uint8_t* entries, int count, const TScreen& beneath) const;
    static void Restore(TGIFSubImage& frame, TInput& input, const std::vector<uint8_t>& pixels);

    std::unordered_map<const TGIFSubImage*, TInput> FInputs;
    std::vector<uint8_t> FGlobal;  // the file's global table
    bool FGlobalSorted = false;
    // The global table and background index the steps left, while the file's stand in for them.
    std::vector<uint8_t> FOurGlobal;
    bool FOurGlobalSorted = false;
    uint8_t FOurBackground = 0;
};

}  // namespace zandrel
