/*
 * Declares an extension that holds its text as lines in memory and overrides saving and loading to
 * move them through a stream.
 */
#pragma once
// The comment extension: free text in data sub-blocks.
#include <string>
#include <vector>

#include "gif/GIFExtension.h"

namespace zandrel {

class TGIFCommentExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass Class;

    using TGIFExtension::TGIFExtension;
    const char* ClassName() const override { return "TGIFCommentExtension"; }

    uint8_t ExtensionLabel() const override { return GIFCommentLabel; }
    void SaveToStream(TStream& stream) override;
    void LoadFromStream(TStream& stream) override;

    // Public and unchecked here; SaveToStream writes whatever it holds at that moment.
    std::vector<std::string> TextLines;
};

}  // namespace zandrel
