#include "gif/GIFExtensionList.h"

#include "gif/GIFBytes.h"
#include "gif/GIFException.h"
#include "gif/GIFFrame.h"
#include "gif/GIFHeader.h"
#include "gif/GIFReadOptions.h"
#include "gif/GIFUnknownExtension.h"

namespace zandrel {

namespace {

// Picks the class for the extension whose label was just read, leaving the stream where it was.
const TGIFExtensionClass* ResolveExtensionClass(TStream& stream, uint8_t label, const TGIFReadQuirks& quirks) {
    const int64_t afterLabel = stream.Position();
    const TGIFExtensionClass* found = FindExtensionClass(label);
    if (!found) {
        // A label nobody registered is passed over by other readers when its sub-blocks are whole.
        if (!quirks.UnknownExtensionLabel) throw GIFException("Unknown extension type");
        const bool whole = SubBlocksAreWhole(stream);
        stream.SetPosition(afterLabel);
        if (!whole) throw GIFException("Unknown extension type");
        return &TGIFUnknownExtension::Class;
    }
    // A registry of well-behaved classes settles in a step or two; the bound keeps a careless
    // registration from looping for ever.
    for (int step = 0; found && found->ResolveClass && step < 16; ++step) {
        stream.SetPosition(afterLabel);
        found = found->ResolveClass(stream);
    }
    stream.SetPosition(afterLabel);
    if (!found || found->ResolveClass || !found->Create) throw GIFException("Unknown extension type");
    return found;
}

}  // namespace

void TGIFExtensionList::LoadFromStream(TStream& stream, TObject* parent) {
    auto* frame = dynamic_cast<TGIFFrame*>(parent);
    const TGIFReadQuirks& quirks = ReadOptionsOf(Document()).Quirks;
    uint8_t b;
    if (!TryReadByte(stream, b)) return;
    while (b != GIFImageSeparator && b != GIFTrailerByte) {
        if (b != GIFExtensionIntroducer) {
            if (!quirks.InvalidExtensionIntroducer) throw GIFException("Invalid extension introducer");
            Warn(GIFWarningSeverity, "Invalid extension introducer");
            break;
        }
        uint8_t label;
        ReadExact(stream, &label, 1);
        const TGIFExtensionClass* extensionClass = ResolveExtensionClass(stream, label, quirks);
        stream.Seek(-2, TSeekOrigin::soCurrent);
        std::unique_ptr<TGIFExtension> extension = extensionClass->Create(frame);
        extension->LoadFromStream(stream);
        Add(std::move(extension));
        if (!TryReadByte(stream, b)) return;
    }
    StepBack(stream);
}

}  // namespace zandrel
