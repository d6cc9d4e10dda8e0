#pragma once
// The records of a metafile walked before the system's player sees them. The players trust the
// file: a record size of 0 never moves on, a size past the end reads outside the file, and an object
// index past the header's handle count writes outside the player's handle table. A metafile is
// played only when every record stays inside the file, every object index names a slot of the table,
// and the header's own sizes agree with what the file holds.
#include <cstddef>
#include <cstdint>

namespace zandrel {

// Records of any metafile beyond this many are refused: playing them would take minutes.
constexpr uint32_t MetafileRecordLimit = 1u << 22;

// An enhanced metafile from its header record on; size is what the file holds.
bool EnhancedMetafileIsSound(const uint8_t* data, size_t size);
// A Windows metafile from its header on (after any placeable header).
bool WindowsMetafileIsSound(const uint8_t* data, size_t size);

}  // namespace zandrel
