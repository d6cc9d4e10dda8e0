#pragma once
/// \file
/// The other way round from composed frames: whole-screen RGBA pictures with their delays made into an
/// animation. Each picture is reduced to a colour table of its own (exactly when it has few enough
/// colours), pixels with alpha below 128 become transparent, and the document optimiser then keeps of
/// each frame only what changes.
///
///   TAnimationWriter writer;
///   writer.AddFrame(rgba, width, height, 10);
///   writer.SaveToFile("out.gif");
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "colour/ColorReduction.h"

namespace zandrel {

class TGIFGraphicControlExtension;
class TGIFImage;
class TStream;

struct TAnimationWriteOptions {
    /// Unset: a picture of at most 256 colours (255 with transparent pixels) keeps them exactly, one of
    /// more is reduced to 256 octree colours.
    std::optional<TReductionMethod> Method;
    TDitherStyle Dither = TDitherStyle::NearestColor;
    /// 2 to the power of it colours, for OctreeColors.
    int BitCount = 8;
    /// Written as a looping block on the first frame when it is 0 (without end) or more, and when there
    /// is more than one frame; -1 writes none, so the animation plays once.
    int LoopCount = 0;
    /// The document optimiser: frames cropped to what changes, repeated pixels made transparent.
    bool Optimize = true;
};

class TAnimationWriter {
public:
    explicit TAnimationWriter(const TAnimationWriteOptions& options = {});
    ~TAnimationWriter();
    TAnimationWriter(const TAnimationWriter&) = delete;
    TAnimationWriter& operator=(const TAnimationWriter&) = delete;

    /// rgba holds width * height * 4 bytes (red, green, blue, alpha; rows top to bottom); delay is in
    /// hundredths of a second. Every picture has the first one's size. The frame is reduced at once, so
    /// the writer keeps a frame's indices, not its RGBA pixels. Fails with GIFException ("Frame size
    /// differs from the first frame", "Image is too large for a GIF frame", "Frame delay out of
    /// range") without changing the animation.
    void AddFrame(const uint8_t* rgba, int width, int height, int delay);
    int FrameCount() const { return FFrameCount; }

    /// The animation as it is written: optimised when that is smaller. Made on the first call after a
    /// frame was added, and kept.
    TGIFImage& Document();
    void SaveToStream(TStream& stream);
    std::vector<uint8_t> SaveToMemory();
    /// Written through a temporary file, so that a failure leaves any earlier file as it was.
    void SaveToFile(const std::string& path);

private:
    TAnimationWriteOptions FOptions;
    int FFrameCount = 0;
    // The frames as added, each with the disposal it needs before the next.
    std::unique_ptr<TGIFImage> FPlain;
    // The last picture and its control block: the next picture decides whether it is cleared first.
    std::vector<uint8_t> FLast;
    TGIFGraphicControlExtension* FLastControl = nullptr;
    // What is written, when it is not FPlain.
    std::unique_ptr<TGIFImage> FWritten;
    bool FWrittenReady = false;
};

}  // namespace zandrel
