#pragma once
namespace zandrel {

// Whether a document's colour tables can become one global table without losing a colour: a GIF of
// more colours than a table holds keeps its frames' own tables unless a lossy merge is asked for.
class TGIFImage;

struct TTableMergeCheck {
    int Colors = 0;                 // distinct colours the frames' pixels show
    bool NeedsTransparent = false;  // a transparent entry takes one more place
    bool Lossless() const { return Colors + (NeedsTransparent ? 1 : 0) <= 256; }
};

TTableMergeCheck CheckTableMerge(TGIFImage& document);

}  // namespace zandrel
