#pragma once
// The writer of a document's frames, in order, with the image data of the frames to come encoded
// ahead on several threads, each frame into memory of its own. What reaches the stream, and every
// report of rows written and every warning, is what writing one frame after another gives.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zandrel {

class TGIFFrameList;
class TStream;

class TGIFFramesAhead {
public:
    // Frames whose pixels, together, are at most this many are encoded ahead at once: what is held in
    // memory besides the frames stays a few megabytes, whatever the size of the document.
    static constexpr uint64_t WindowPixels = uint64_t{1} << 23;
    // Fewer pixels than this to a thread are not worth waking it for.
    static constexpr uint64_t PixelsPerThread = uint64_t{1} << 16;

    // threads: how many threads may encode at once; 1 writes every frame as it comes, nothing ahead.
    // countRows: whether someone watches the rows written (the document's progress). windowPixels:
    // the pixels of frames encoded ahead at once, WindowPixels but for tests of several windows.
    TGIFFramesAhead(TGIFFrameList& frames, int threads, bool countRows, uint64_t windowPixels = WindowPixels);

    // Writes frame `index`; frames are written in order from the first.
    void Save(int index, TStream& stream);

    // The threads worth using on this machine for encoding ahead.
    static int Threads();

private:
    // What a frame's encoding wrote and told, and where in its bytes it told it.
    struct TReport {
        size_t At;
        int Rows;  // rows written; -1 for a warning
        std::string Warning;
    };
    struct TEncoded {
        bool Done = false;  // otherwise the frame is written afresh at its turn
        std::vector<uint8_t> Bytes;
        std::vector<TReport> Reports;
    };

    // Encodes, on the threads, the frames from index on that fit in the window.
    void EncodeFrom(int index);
    void Encode(int index, TEncoded& encoded) const;

    TGIFFrameList* FFrames;
    int FThreads;
    bool FCountRows;
    uint64_t FWindowPixels;
    // The window's frames, FFirst up to FEnd; FEncoded holds them where they were encoded ahead.
    int FFirst = 0, FEnd = 0;
    std::vector<TEncoded> FEncoded;
};

}  // namespace zandrel
