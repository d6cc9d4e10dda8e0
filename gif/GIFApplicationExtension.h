#pragma once
// Application extensions: an 11-byte identifier, then data sub-blocks whose meaning the application
// defines. Identifiers nobody registered are kept as raw sub-blocks; the animation loop block has a
// class of its own.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gif/GIFExtension.h"

namespace zandrel {

class TGIFApplicationExtension : public TGIFExtension {
public:
    // Refines to the class registered for the identifier, or to TGIFUnknownAppExtension.
    static const TGIFExtensionClass Class;

    using TGIFExtension::TGIFExtension;
    const char* ClassName() const override { return "TGIFApplicationExtension"; }

    uint8_t ExtensionLabel() const override { return GIFApplicationLabel; }
    void SaveToStream(TStream& stream) override;
    // An identifier block of 10 bytes is taken with the first sub-block's size byte as its last byte.
    // Blocks of other sizes than 11, which other readers accept as a plain first sub-block, are kept
    // as they were read: the bytes short of 11 stay zero, those past it are kept in IdentExtra, and
    // a block of size 0 is an extension that ends there.
    void LoadFromStream(TStream& stream) override;

    virtual void WriteAppData(TStream& stream) = 0;
    virtual void ReadAppData(TStream& stream) = 0;

    std::string Identifier() const { return std::string(AppIdent.begin(), AppIdent.begin() + 8); }
    std::string Authentication() const { return std::string(AppIdent.begin() + 8, AppIdent.end()); }

    // Application identifier (8 bytes) then authentication code (3 bytes).
    std::array<uint8_t, 11> AppIdent{};
    // The identifier block's size as read (11 for a new extension), and its bytes past the 11.
    uint8_t IdentSize = 11;
    std::vector<uint8_t> IdentExtra;
};

// One raw data sub-block.
struct TGIFBlock {
    std::vector<uint8_t> Data;  // 1 to 255 bytes
    uint8_t Size() const { return static_cast<uint8_t>(Data.size()); }
};

// Sub-blocks up to their terminator (or the end of the stream), each read exactly.
void ReadRawBlocks(TStream& stream, std::vector<TGIFBlock>& blocks);
// Every block, then the terminator.
void WriteRawBlocks(TStream& stream, const std::vector<TGIFBlock>& blocks);

class TGIFUnknownAppExtension : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass Class;

    using TGIFApplicationExtension::TGIFApplicationExtension;
    const char* ClassName() const override { return "TGIFUnknownAppExtension"; }

    void WriteAppData(TStream& stream) override;
    void ReadAppData(TStream& stream) override;

    std::vector<TGIFBlock> RawBlocks;
};

// The loop count block of "NETSCAPE2.0" (also "ANIMEXTS1.0").
class TGIFAppExtNSLoop : public TGIFApplicationExtension {
public:
    static const TGIFExtensionClass Class;

    explicit TGIFAppExtNSLoop(TGIFFrame* frame);
    const char* ClassName() const override { return "TGIFAppExtNSLoop"; }

    void WriteAppData(TStream& stream) override;
    // Sub-blocks of id 1 (loop count) and 2 (buffering size) by their low 3 bits; others are skipped.
    // A block whose loop or buffering sub-block is too short for its number is read as unregistered
    // data instead (see LoopBlocksAreWhole).
    void ReadAppData(TStream& stream) override;

    uint16_t LoopCount = 0;
    uint32_t BufferingSize = 0;
};

// Whether the sub-blocks at the stream's position, up to their terminator, hold every loop and
// buffering number whole: other readers ignore a loop sub-block too short for its count, so such a
// block is kept as raw data, which plays once, rather than refused or taken for an endless loop.
bool LoopBlocksAreWhole(TStream& stream);

}  // namespace zandrel
