#pragma once
// The plain text extension: a text grid to be drawn over the image.
#include <array>
#include <string>
#include <vector>

#include "gif/GIFExtension.h"

namespace zandrel {

class TGIFTextExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass Class;

    using TGIFExtension::TGIFExtension;
    const char* ClassName() const override { return "TGIFTextExtension"; }

    uint8_t ExtensionLabel() const override { return GIFPlainTextLabel; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    uint16_t Left() const { return Get16(1); }
    uint16_t Top() const { return Get16(3); }
    uint16_t GridWidth() const { return Get16(5); }
    uint16_t GridHeight() const { return Get16(7); }
    uint8_t CharWidth() const { return Record[9]; }
    uint8_t CharHeight() const { return Record[10]; }
    uint8_t ForegroundColorIndex() const { return Record[11]; }
    uint8_t BackgroundColorIndex() const { return Record[12]; }

    // Block size, grid left, top, width, height (2 bytes each), cell width, height, colours.
    std::array<uint8_t, 13> Record{12};
    std::vector<std::string> TextLines;

private:
    uint16_t Get16(size_t at) const { return static_cast<uint16_t>(Record[at] | (Record[at + 1] << 8)); }
};

}  // namespace zandrel
