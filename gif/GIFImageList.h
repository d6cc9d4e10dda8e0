#pragma once
// The document's frames, in file order, and the reader of the frame sequence.
#include "gif/GIFItem.h"

class TGIFSubImage;

class TGIFImageList : public TGIFList {
public:
    using TGIFList::TGIFList;
    const char* ClassName() const override { return "TGIFImageList"; }

    TGIFSubImage* Frame(int index) const;
    TGIFListIterator<TGIFSubImage> begin() const { return {this, 0}; }
    TGIFListIterator<TGIFSubImage> end() const { return {this, Count()}; }
    // Reads frames up to the trailer (left for the trailer reader) or the end of the stream; a byte
    // that starts no block ends the frames with the warning "Unknown GIF block type".
    void LoadFromStream(TStream& stream, TObject* parent) override;
};
