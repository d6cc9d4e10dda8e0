#pragma once
namespace zandrel {

// Frame operations that make animations smaller: trimming a transparent frame to its opaque pixels, and
// turning pixels that repeat the frame shown before into the transparent colour, which later encodes
// as long runs of one index.
class TGIFSubImage;

// Shrinks a transparent frame to the smallest rectangle that holds an opaque pixel; a frame with none
// is cleared. Frames that are empty or not transparent stay as they are.
void CropFrame(TGIFSubImage& frame);

// Makes every pixel of frame that shows the same colour as previous beneath it transparent, adding a
// transparent colour when the frame has none and its table has room. Nothing happens when previous is
// absent or empty or does not stay on screen (disposal 2 or 3), or when the frames do not overlap.
void MergeFrame(TGIFSubImage& frame, TGIFSubImage* previous);
// The same, for a caller that keeps track of the first frame sharing the global table through a
// transparent index (see NewTransparentIndex), so that no merge walks the whole document.
void MergeFrame(TGIFSubImage& frame, TGIFSubImage* previous, const TGIFSubImage* sharing);

// Whether the frame's active colour table can take one more entry.
bool HasRoomForTransparentColor(const TGIFSubImage& frame);

// An index the frame may use as its transparent colour: black added to its local table, the index
// another frame already uses as transparent in the global table, or black added to the global table.
int NewTransparentIndex(TGIFSubImage& frame);
// The same, given the frame that the search through the document would find first: transparent,
// without a local table, and not this frame; nullptr when there is none.
int NewTransparentIndex(TGIFSubImage& frame, const TGIFSubImage* sharing);

// Whether the frame is one whose transparent index other frames on the global table may share.
bool SharesGlobalTransparency(const TGIFSubImage& frame);

}  // namespace zandrel
