#pragma once
// The image-data encoders' common part (the minimum code size byte, codes packed into sub-blocks,
// the terminator, and the order pixels are visited in) and the LZW encoder.
#include <cstdint>
#include <functional>
#include <memory>

#include "gif/GIFStream.h"
#include "gif/LZWDecoder.h"

namespace zandrel {

class TStream;

class TGIFEncoder {
public:
    virtual ~TGIFEncoder() = default;

    // Writes a whole image data block for the pixels (width * height indices, rows top to bottom; a
    // missing store writes an image without pixels). Fails with GIFException "Color not in color
    // table" for a pixel not below numColors; what was encoded up to then stays in the stream,
    // without the terminator.
    void Compress(TStream& stream, int bitsPerPixel, int width, int height, bool interlace, const uint8_t* pixels,
                  int numColors);

    TGIFWarnFunc OnWarning;
    // Told the count of rows encoded so far, every 64th of the frame or so; without it the frame is
    // encoded in one piece. The bytes written are the same either way.
    std::function<void(int)> OnRows;
    // Codes as narrow as the pixels allow: the minimum code size holds the largest pixel present
    // (2 at least) instead of the size asked for, which a frame using only the low entries of a large
    // table repays in every code. Off by default, so that what is written stays as it always was.
    bool FitCodeSize = false;

protected:
    // Appends a code with the current code size.
    virtual void Output(int code);
    // Writes a clear code and starts afresh.
    virtual void Clear();
    // Encodes every pixel; the framing writes the end code after it.
    virtual void CompressBody() = 0;

    // Pixels in visiting order, one row at a time (the whole frame as one run when not interlaced):
    // answers false when the frame is done.
    bool NextSpan(const uint8_t*& begin, const uint8_t*& end);
    [[noreturn]] static void ColorNotInTable();

    int FNumColors = 0;
    uint8_t FBitsPerPixel = 0;
    TStream* FStream = nullptr;
    int FWidth = 0, FHeight = 0;
    bool FInterlace = false;
    const uint8_t* FData = nullptr;
    std::unique_ptr<TGIFWriter> FWriter;

    uint32_t FOutputBucket = 0;
    int FOutputBits = 0;
    bool FClearFlag = false;
    int FBitsUsed = 0, FInitialBitsUsed = 0;
    int16_t FMaxCode = 0, FClearCode = 0, FEOFCode = 0, FBaseCode = 0;

private:
    size_t FRow = 0;
    int FPass = 0;
    int FRowsDone = 0, FRowsReported = 0;
    bool FSpansStarted = false;
};

class TLZWEncoder : public TGIFEncoder {
protected:
    void Output(int code) override;
    void Clear() override;
    void CompressBody() override;

private:
    // What the inner loop keeps in registers: the bits not yet written, the code size with its largest
    // code, and the next free code. It takes a copy from the members and hands it back whole.
    struct TCodeState {
        uint64_t Bucket;
        int Bits;
        int CodeSize;
        int MaxCode;
        int FreeEntry;
    };
    TCodeState TakeState() const;
    // Writes the staged bytes and the whole bytes of the bucket, then stores the rest in the members.
    void HandBack(TCodeState state, const uint8_t* stage, size_t staged);

    int16_t FFreeEntry = 0;
};

// Pixels that may show either of two indices (a pixel repeating the picture beneath may be its
// colour or transparent) set so that TLZWEncoder codes the image in few strings. Where
// alternatives[k] differs from pixels[k], pixels[k] may become alternatives[k]; other pixels stay.
// First the fewest runs of one value that cover the pixels are planned (pixels[k] where a tie leaves
// the choice), then the encoder's own parse follows the plan, except that a pixel whose planned value
// would end the current string takes the other value where that continues it. Always taking the
// longest string the choices allow does worse: it fills the table with strings of both values mixed,
// where runs of one value grow long strings. The table grows and clears as the encoder's does, so
// encoding the result with the same minimum code size writes the strings counted here. A choice not
// below 1 << bitsPerPixel is never taken. Nothing in the encoder calls this: its output stays as it
// was. Answers the count of codes, the clear and end codes included.
size_t ChooseLZWPixels(uint8_t* pixels, const uint8_t* alternatives, int width, int height, bool interlace,
                       int bitsPerPixel);

// Frees the string tables kept for later images (about 340 KB each); the next images make new ones.
void ReleaseSpareStringTables();

}  // namespace zandrel
