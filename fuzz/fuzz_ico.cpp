// Icons of any bytes: whatever the reader takes must draw, and be written back as it was read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Icon.h"
#include "platform/Streams.h"

namespace zandrel {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    TMemoryStream stream(bytes);
    TIcon icon;
    try {
        // Only EInvalidGraphic counts as a refusal; another exception escapes the function and
        // ends the run.
        icon.LoadFromStream(stream);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    const TBitmap& picture = icon.Picture();
    const TBitmap& mask = icon.Mask();
    if (icon.Empty() || picture.Width() != mask.Width() || picture.Height() != mask.Height()) __builtin_trap();
    TBitmap target(icon.Width() + 2, icon.Height() + 2, pf24bit);
    // The target is two pixels larger each way, so a 16 x 16 icon fills 1 to 16 of an 18 x 18
    // bitmap with a free border around it.
    icon.Draw(target.Canvas(), Rect(1, 1, icon.Width() + 1, icon.Height() + 1));
    target.Canvas().StretchDraw(Rect(0, 0, 3, 2), icon);
    TMemoryStream saved;
    icon.SaveToStream(saved);
    // The comparison covers the whole input, so bytes the icon's images don't use must come back
    // too.
    if (saved.Data() != bytes) __builtin_trap();
    return 0;
}

}  // namespace zandrel
