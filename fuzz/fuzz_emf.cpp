// Enhanced metafiles of any bytes through the record walk and the reader that uses it. The bytes
// are copied into an exactly sized block, so AddressSanitizer sees any read past the file.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/Errors.h"
#include "platform/Metafile.h"
#include "platform/MetafileCheck.h"
#include "platform/Streams.h"

namespace zandrel {

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    const bool sound = EnhancedMetafileIsSound(bytes.data(), bytes.size());
    TMemoryStream stream(bytes);
    TMetafile metafile;
    try {
        metafile.LoadFromStream(stream);
    } catch (const EInvalidGraphic&) {
        return 0;
    }
    // The reader takes an enhanced metafile only when the walk found it sound.
    if (size >= 88 && bytes[0] == 1 && bytes[1] == 0 && !sound) __builtin_trap();
    if (metafile.Width() <= 0 || metafile.Height() <= 0) __builtin_trap();
    return 0;
}

}  // namespace zandrel
