#pragma once
// The base of the extension blocks, the class descriptors through which the reader picks a block's
// class, and the process-wide registries of those classes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFItem.h"

namespace zandrel {

class TGIFExtension;
class TGIFFrame;

// What the reader knows of an extension class: how to make one, and how to refine the choice from
// the bytes after the label (application extensions look at their identifier).
struct TGIFExtensionClass {
    const char* Name;
    std::unique_ptr<TGIFExtension> (*Create)(TGIFFrame* frame);
    // nullptr: the class answers itself. Otherwise answers the class to ask next, or nullptr when no
    // class fits; it may read the stream, which the reader puts back.
    const TGIFExtensionClass* (*ResolveClass)(TStream& stream);
};

// Labels of the registered extension blocks.
constexpr uint8_t GIFPlainTextLabel = 0x01;
constexpr uint8_t GIFGraphicControlLabel = 0xF9;
constexpr uint8_t GIFCommentLabel = 0xFE;
constexpr uint8_t GIFApplicationLabel = 0xFF;

class TGIFExtension : public TGIFItem {
public:
    explicit TGIFExtension(TGIFFrame* frame);
    // Leaves the frame's extension list first when destroyed directly.
    ~TGIFExtension() override;
    const char* ClassName() const override { return "TGIFExtension"; }

    virtual uint8_t ExtensionLabel() const = 0;
    int RequiredVersion() const override { return GIFVersion89a; }
    TGIFFrame* OwnerFrame() const { return FOwnerFrame; }

protected:
    void WriteHeader(TStream& stream) const;
    // Fails with "Invalid extension introducer" or a label mismatch.
    void ReadHeader(TStream& stream);

private:
    TGIFFrame* FOwnerFrame;
};

// Data sub-blocks as lines of text: each sub-block one line, cut at its first zero byte.
void ReadTextBlocks(TStream& stream, std::vector<std::string>& lines);
// Every line in sub-blocks of at most 255 bytes, then one terminator.
void WriteTextBlocks(TStream& stream, const std::vector<std::string>& lines);

// The registries; a later registration of the same key wins.
void RegisterExtensionClass(uint8_t label, const TGIFExtensionClass& extensionClass);
const TGIFExtensionClass* FindExtensionClass(uint8_t label);
// ident: 8 bytes of application identifier and 3 of authentication code.
void RegisterAppExtensionClass(const std::string& ident, const TGIFExtensionClass& extensionClass);
const TGIFExtensionClass* FindAppExtensionClass(const uint8_t* ident);

}  // namespace zandrel
