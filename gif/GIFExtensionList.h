#pragma once
// A frame's extension blocks, in file order, and their reader.
#include "gif/GIFExtension.h"
#include "gif/GIFItem.h"

namespace zandrel {

class TGIFExtensionList : public TGIFList {
public:
    using TGIFList::TGIFList;
    const char* ClassName() const override { return "TGIFExtensionList"; }

    TGIFExtension* Extension(int index) const { return static_cast<TGIFExtension*>(Item(index)); }
    TGIFListIterator<TGIFExtension> begin() const { return {this, 0}; }
    TGIFListIterator<TGIFExtension> end() const { return {this, Count()}; }
    // Reads extensions up to the image or trailer; parent is the frame they belong to. Stops with the
    // warning "Invalid extension introducer" at any other byte, which is left for the frame to see.
    void LoadFromStream(TStream& stream, TObject* parent) override;
};

}  // namespace zandrel
