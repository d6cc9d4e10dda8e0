#pragma once
// What a document may make the process hold, in pixels: no single surface (a frame's pixel store, the
// logical screen, a compositing canvas) above the pixel limit, and, across all frames, no more than
// the limit of pixels that the image data present cannot fill. A frame's data fills at most 4,096
// pixels per LZW code, so pixels past that are empty promises: one frame may make them (a file cut
// short still shows), but a hundred frames cannot add them up to gigabytes. Frames whose data fills
// them cost nothing beyond their own pixels, so a long animation is never refused for its length.
#include <cstdint>
#include <string>

namespace zandrel {

// The most pixels one LZW code can stand for: the longest string its table holds.
constexpr uint64_t GIFMaxPixelsPerCode = 4096;

// The most pixels bytes of image data can fill, given the minimum code size that starts them.
uint64_t GIFFillablePixels(uint64_t dataBytes, int minCodeSize);

class TGIFPixelBudget {
public:
    // Starts at the platform's bitmap pixel limit, as it is when the budget is made.
    TGIFPixelBudget();
    explicit TGIFPixelBudget(int64_t limit) : FLimit(limit < 1 ? 1 : limit) {}

    int64_t Limit() const { return FLimit; }
    // A caller that expects larger pictures raises it; at least 1.
    void SetLimit(int64_t pixels) { FLimit = pixels < 1 ? 1 : pixels; }

    // Refuses, before anything is allocated, one surface of width x height larger than the limit:
    // GIFException "WHAT of W x H pixels is too large for the pixel limit of N pixels".
    void CheckSurface(uint64_t width, uint64_t height, const std::string& what) const;

    // Counts pixels of a surface of width x height that nothing fills (a negative count gives back
    // what filled pixels earn); refuses, before the surface is made, when the count so far passes the
    // limit: GIFException "WHAT of W x H pixels is too large for its data: ... the pixel limit of N
    // pixels".
    void ChargeUnfilled(int64_t pixels, uint64_t width, uint64_t height, const std::string& what);
    int64_t Unfilled() const { return FUnfilled; }
    // Forgets what was counted (a document read anew).
    void Reset() { FUnfilled = 0; }

private:
    int64_t FLimit;
    int64_t FUnfilled = 0;
};

}  // namespace zandrel
