#pragma once
// What one read of a GIF file tolerates and keeps. A document copies the process-wide defaults into its
// ReadOptions when it is made; a caller changes its document's copy, or passes options to the read, and
// no read looks at a setting another thread may change meanwhile.
#include <cstddef>
#include <cstdint>

namespace zandrel {

class TGIFDocument;

// Damage the reader puts up with, as other readers do, each with the files that need it. All are on
// by default, which is how files have always been read: each such file reads with the warning named
// (or none) and the document it always gave. Turned off, the file is refused with the GIFException
// message named, and the stream goes back to where loading began.
struct TGIFReadQuirks {
    // Four bytes in front of the "GIF" signature, left by programs that store a length or type word
    // before the file (old Macintosh and clipboard dumps). No warning; off: "Invalid GIF signature".
    bool SignaturePrefix = true;
    // Zero bytes between blocks, and after the last frame instead of the trailer: padding that writers
    // rounding blocks to even sizes leave. No warning; off: "Unknown GIF block type".
    bool ZeroBytesBetweenBlocks = true;
    // A byte that starts no block where a frame should start (junk appended after a truncated file):
    // "Unknown GIF block type" and the frames read so far are kept; off: the same message, raised.
    bool UnknownBlockType = true;
    // A byte that starts no extension where one should (a 0 byte between a control block and its
    // image, as some encoders write): "Invalid extension introducer", the frame ends there; off: the
    // same message, raised.
    bool InvalidExtensionIntroducer = true;
    // An extension label nobody registered whose sub-blocks are whole, such as the 0xCE frame names
    // gifsicle writes: kept as raw data, no warning; off: "Unknown extension type".
    bool UnknownExtensionLabel = true;
    // An application identifier block shorter than 11 bytes: 10 bytes from writers that leave out the
    // last byte of the authentication code, other sizes from hand-made files; kept as raw data, no
    // warning; off: "Unsupported Application Extension block size".
    bool ShortApplicationIdentifier = true;
    // A NETSCAPE2.0 loop or buffering sub-block too short for its numbers (writers that give the loop
    // block only its id and one count byte): kept as raw data, no warning; off: "Invalid GIF data".
    bool ShortLoopBlock = true;
    // A graphic control block cut short by the end of the file: "Premature end of data", the block
    // keeps nothing; off: the same message, raised.
    bool ShortControlBlock = true;
    // An image descriptor of width or height 0, which encoders that leave a full-screen frame's size
    // unset write: the frame takes the logical screen's size, "Image exceeds Logical Screen size";
    // off: the same message, raised.
    bool ZeroSizeFrame = true;
    // A transparent index past the frame's colour table, which gifsicle writes for a colour no pixel
    // uses: kept, no warning while reading; off: "Invalid color index".
    bool TransparentIndexPastTable = true;
    // Image data cut short by the end of the file (truncated downloads, writers stopped half-way): the
    // pixels that are there, "Premature end of data" for a sub-block cut short; off: the same message,
    // raised, also where the file ends before a size byte.
    bool TruncatedImageData = true;
    // Image data that ends (at its terminator or its end code) before every pixel of the frame is
    // given, which truncated and some hand-made files hold: the rest shows the fill index, with
    // "Decoder bit buffer under-run" when the codes ran out at the terminator; off: "Decoder bit
    // buffer under-run", raised.
    bool ShortImageData = true;
    // A file that ends without the trailer byte (truncated downloads, streaming writers stopped
    // early): no warning; off: "Premature end of data".
    bool MissingTrailer = true;
    // Another byte where the trailer should be: "Invalid Image trailer"; off: the same message, raised.
    bool InvalidTrailer = true;

    // Everything off: only well-formed files are read.
    static TGIFReadQuirks Strict();
};

struct TGIFReadOptions {
    TGIFReadQuirks Quirks;
    // Each frame builds its cached bitmap right after its pixels are read.
    bool Preload = false;
    // The largest pixel store one frame may have, in bytes; larger frames are refused with the
    // platform's out-of-memory error.
    uint64_t MaxPixelStoreSize = static_cast<uint64_t>(PTRDIFF_MAX);
    // Each frame keeps its image data as the file holds it (TGIFFrame::ImageData), for a writer that
    // may write it back instead of encoding the pixels again. Off by default: the data costs memory
    // beside the pixels, which a large animation should not pay for unless asked.
    bool KeepImageData = false;

    // The process-wide defaults of GIFDefaults.h as they are now: what a new document starts with.
    static TGIFReadOptions Defaults();
};

// The options a document's reading goes by; the built-in ones for an item without a document.
const TGIFReadOptions& ReadOptionsOf(const TGIFDocument* document);

}  // namespace zandrel
