// Windows metafiles of any bytes after a fixed placeable header, through the record walk and the
// reader that uses it. The bytes are copied into exactly sized blocks, so AddressSanitizer sees any
// read past them.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Errors.h"
#include "platform/Metafile.h"
#include "platform/MetafileCheck.h"
#include "platform/Streams.h"

namespace zandrel {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> body(data, data + size);
    const bool sound = WindowsMetafileIsSound(body.data(), body.size());
    // 10 x 5 pixels at 96 to the inch.
    std::vector<uint8_t> file = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0, 10, 0, 5, 0, 96, 0, 0, 0, 0, 0, 0, 0};
    file.insert(file.end(), body.begin(), body.end());
    TMemoryStream stream(file);
    TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    if (!sound || metafile.Width() != 10 || metafile.Height() != 5) __builtin_trap();
    return 0;
}

}  // namespace zandrel
