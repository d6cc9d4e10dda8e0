#pragma once
// The frames of an animation as its file encoded them, for the optimiser's last word: a frame that the
// optimiser's steps made no smaller goes back to its own rectangle, table, transparency, disposal and
// image data, where those show the same pictures, now and for every frame after it.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "frames/GIFImage.h"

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
    // the same screen behind, the frame takes it back and writes its data as the file held it.
    void KeepSmaller(TGIFImage& document, const std::function<int64_t(TGIFSubImage&)>& sizeOf);

private:
    struct TInput {
        uint16_t Left, Top, Width, Height;
        bool Interlaced;
        std::vector<uint8_t> Entries;  // the local table, empty for the global one
        int Count;
        bool Sorted;
        int Transparent;  // -1: none
        int Disposal;
        std::vector<uint8_t> Data;
    };
    // Whether the frame, changed to the input's encoding, is the same frame on the screen.
    bool SameOnScreen(TGIFImage& document, TGIFSubImage& frame, const TInput& input,
                      const std::vector<uint8_t>& pixels, TScreenCompositor& screen) const;
    static void Restore(TGIFSubImage& frame, TInput& input, const std::vector<uint8_t>& pixels);

    std::unordered_map<const TGIFSubImage*, TInput> FInputs;
};

}  // namespace zandrel
