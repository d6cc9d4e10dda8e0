#pragma once
// The reader's help with an animation's frames: the image data of the frames to come is found by its
// sub-blocks' length bytes, without decoding, and decoded ahead on several threads, each frame into
// memory of its own; a frame takes its pixels at its turn. Only data that gives every pixel of its
// frame without a word to warn about is taken: any other frame (a warning, an error, data cut short,
// a frame the pixel budget may refuse) is decoded at its turn as if nothing had gone ahead, so the
// document, its warnings and its errors are what reading one frame after another gives.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace zandrel {

class TStream;

// A frame's pixels decoded ahead, with the image data they came from.
struct TGIFDecodedAhead {
    struct TFree {
        void operator()(uint8_t* pixels) const;
    };
    std::unique_ptr<uint8_t, TFree> Pixels;  // width x height indices, from std::malloc
    std::vector<uint8_t> Data;               // the minimum code size, the sub-blocks, the terminator
    uint64_t DataBytes = 0;                  // bytes in sub-blocks, as the pixel budget counts them
    int MinCodeSize = 0;
};

class TGIFFramesReadAhead {
public:
    // Frames whose pixels, together, are at most this many are decoded ahead at once, and no frame
    // larger: what is held besides the document stays a few megabytes whatever the file.
    static constexpr uint64_t WindowPixels = uint64_t{1} << 23;
    // A window takes no more frames once it holds this many bytes of image data, and no frame with more.
    static constexpr uint64_t WindowBytes = uint64_t{1} << 24;
    // Smaller frames are decoded at their turns: their decoding costs less than handing them over.
    static constexpr uint64_t MinFramePixels = uint64_t{1} << 14;
    // Fewer pixels than this to a thread are not worth waking it for.
    static constexpr uint64_t PixelsPerThread = uint64_t{1} << 16;
    // Nor fewer bytes of image data than this.
    static constexpr uint64_t BytesPerThread = uint64_t{1} << 15;

    // pixelLimit and storeLimit: the largest frame, in pixels and in bytes of its store, the document
    // would hold. threads: how many may decode at once (1: nothing goes ahead; 0: Threads(), asked
    // once there are frames enough for two).
    TGIFFramesReadAhead(uint64_t pixelLimit, uint64_t storeLimit, int threads = 0,
                        uint64_t windowPixels = WindowPixels);
    ~TGIFFramesReadAhead();

    // For a frame of width x height about to decode the image data at the stream's position: answers
    // whether its pixels were decoded ahead, and gives them. The stream's position stays where it is.
    bool Take(TStream& stream, uint16_t width, uint16_t height, bool interlaced, TGIFDecodedAhead& decoded);

    // Frames of the last window whose pixels were decoded ahead, for tests that must know it happened.
    int DecodedInWindow() const { return FDecodedInWindow; }

    // The threads worth using for decoding ahead on this machine.
    static int Threads();

private:
    struct TFrameData;

    // Finds the frames from the image data at the stream's position on, as many as the window holds,
    // and decodes them ahead on the threads.
    void ReadWindow(TStream& stream, uint16_t width, uint16_t height, bool interlaced);
    void Walk(TStream& stream, uint16_t width, uint16_t height, bool interlaced);

    int FThreads;
    uint64_t FPixelLimit, FStoreLimit, FWindowPixels;
    // The window covers the stream from FFrom to before FTo; its frames in file order from FNext on.
    int64_t FFrom = 0, FTo = 0;
    std::vector<TFrameData> FFrames;
    size_t FNext = 0;
    int FDecodedInWindow = 0;
};

}  // namespace zandrel
