#pragma once
// Process-wide defaults and switches: starting values that each new document copies (into its settings,
// ReadOptions and the like) and that TGIFReadOptions, TGIFWriteOptions and TReductionOptions offer as
// Defaults(). No library call reads them afterwards, so a change affects only documents made later; a
// program sets them at start-up, before it starts threads, and passes anything per call otherwise.
#include <cstdint>

#include "platform/Types.h"

namespace zandrel {

// Bits of a document's DisplayOptions.
enum TGIFDrawOption : uint16_t {
    goRunInThread = 1 << 0,
    goUseTransparency = 1 << 1,
    goPlayAnimation = 1 << 2,
    goRepeatAnimation = 1 << 3,
    goLoopForever = 1 << 4,
    goCheckTarget = 1 << 5,
    goPaintDirect = 1 << 6,
    goClearOnFirstFrame = 1 << 7,
    goTileImage = 1 << 8,
    goDitherOutput = 1 << 9,
    goDitherOnlyOnPaletteDisplays = 1 << 10,
};

extern uint16_t GIFDefaultDisplayOptions;    // 0x060F
extern uint8_t GIFDefaultReductionMethod;    // 6, the 216-colour web cube
extern int32_t GIFDefaultReductionBitCount;  // 8
extern uint8_t GIFDefaultDitherStyle;        // 0, nearest colour
extern uint8_t GIFDefaultDataEncoding;       // 0, LZW
extern uint8_t GIFDefaultPainterPriority;    // 3, normal
extern int32_t GIFDefaultPlaybackSpeed;      // 100 percent

// A frame builds its cached bitmap right after its pixels are read (TGIFReadOptions::Preload).
extern bool GIFPreload;
// The document optimises itself before it is stored inside a form resource (TGIFDocument::OptimizeOnStream).
extern bool GIFOptimizeOnStream;
// The display shows at most 256 colours at once (fewer than 9 bits per pixel; TGIFDocument::PaletteDisplay).
extern bool GIFPaletteDisplay;
// The largest pixel store one frame may have, in bytes. Larger frames are refused with the
// platform's out-of-memory error instead of exhausting the process; a host may lower it
// (TGIFReadOptions::MaxPixelStoreSize).
extern uint64_t GIFMaxPixelStoreSize;

}  // namespace zandrel
