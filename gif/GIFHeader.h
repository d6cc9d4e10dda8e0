#pragma once
// The header and logical screen descriptor, with the global colour table.
#include <cstdint>

#include "gif/GIFColorMap.h"
#include "gif/GIFItem.h"

namespace zandrel {

// Bits of the logical screen descriptor's packed byte.
constexpr uint8_t GIFHasGlobalColorTable = 0x80;
constexpr uint8_t GIFColorResolutionMask = 0x70;
constexpr uint8_t GIFGlobalColorTableSorted = 0x08;
constexpr uint8_t GIFGlobalColorTableSizeMask = 0x07;

class TGIFHeader : public TGIFItem {
public:
    explicit TGIFHeader(TGIFDocument* document) : TGIFItem(document), FGlobalColorTable(this) {}
    const char* ClassName() const override { return "TGIFHeader"; }

    int RequiredVersion() const override;
    void SaveToStream(TStream& stream) override;
    // Tolerates 4 bytes in front of the signature; the version bytes are not examined.
    void LoadFromStream(TStream& stream) override;
    // Recomputes the packed byte from the colour tables, as it is written.
    void Prepare();

    TGIFGlobalColorMap& GlobalColorTable() { return FGlobalColorTable; }
    const TGIFGlobalColorMap& GlobalColorTable() const { return FGlobalColorTable; }

    uint16_t LogicalScreenWidth = 0;
    uint16_t LogicalScreenHeight = 0;
    uint8_t PackedFields = 0;
    uint8_t BackgroundColorIndex = 0;
    uint8_t PixelAspectRatio = 0;

private:
    TGIFGlobalColorMap FGlobalColorTable;
};

// The trailer block; only reading uses it as an item of its own.
class TGIFTrailer : public TGIFItem {
public:
    using TGIFItem::TGIFItem;
    const char* ClassName() const override { return "TGIFTrailer"; }
    void SaveToStream(TStream& stream) override;
    // Warns "Invalid Image trailer" when the byte read is another.
    void LoadFromStream(TStream& stream) override;
};

constexpr uint8_t GIFTrailerByte = 0x3B;
constexpr uint8_t GIFImageSeparator = 0x2C;
constexpr uint8_t GIFExtensionIntroducer = 0x21;

}  // namespace zandrel
