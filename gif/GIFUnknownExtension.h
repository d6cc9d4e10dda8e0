#pragma once
// An extension block whose label no class is registered for, such as the frame names gifsicle writes
// (label 0xCE): other readers pass over its sub-blocks, so it is kept as they were read and written
// back unchanged.
#include <cstdint>
#include <vector>

#include "gif/GIFApplicationExtension.h"
#include "gif/GIFExtension.h"

namespace zandrel {

class TGIFUnknownExtension : public TGIFExtension {
public:
    // Taken only for a label with no registered class whose sub-blocks end in a terminator; other
    // such blocks are refused with "Unknown extension type".
    static const TGIFExtensionClass Class;

    using TGIFExtension::TGIFExtension;
    const char* ClassName() const override { return "TGIFUnknownExtension"; }

    uint8_t ExtensionLabel() const override { return Label; }
    void SaveToStream(TStream& stream) override;
    // Takes the label from the stream; the sub-blocks as for unregistered application data.
    void LoadFromStream(TStream& stream) override;

    uint8_t Label = 0;
    std::vector<TGIFBlock> RawBlocks;
};

// Whether the stream, from its position, holds sub-blocks up to a terminator.
bool SubBlocksAreWhole(TStream& stream);

}  // namespace zandrel
