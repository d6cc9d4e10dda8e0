#pragma once
// The document's frames, in file order, and the reader of the frame sequence.
#include "gif/GIFItem.h"

namespace zandrel {

class TGIFFrame;
class TGIFFramesReadAhead;

class TGIFFrameList : public TGIFList {
public:
    using TGIFList::TGIFList;
    const char* ClassName() const override { return "TGIFFrameList"; }

    TGIFFrame* Frame(int index) const;
    TGIFListIterator<TGIFFrame> begin() const { return {this, 0}; }
    TGIFListIterator<TGIFFrame> end() const { return {this, Count()}; }
    // Reads frames up to the trailer (left for the trailer reader) or the end of the stream; a byte
    // that starts no block ends the frames with the warning "Unknown GIF block type".
    void LoadFromStream(TStream& stream, TObject* parent) override;
    // While the frames are read: what decodes the frames to come ahead, or none.
    TGIFFramesReadAhead* ReadAhead() const { return FReadAhead; }

private:
    TGIFFramesReadAhead* FReadAhead = nullptr;
};

}  // namespace zandrel
