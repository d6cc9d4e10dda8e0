// The global and local colour tables: which pixels use them, where their warnings go, and whose
// cached palette a change makes stale.
#include "gif/GIFColorMap.h"
#include "gif/GIFDocument.h"
#include "gif/GIFFrame.h"
#include "gif/GIFHeader.h"

namespace zandrel {

// Clears first and tells the owner second, so whatever the document does in reply meets a cleared
// table. The header, if set, must still be alive here.
TGIFGlobalColorMap::~TGIFGlobalColorMap() {
    Clear();
    NotifyChanged();
}

TGIFDocument* TGIFGlobalColorMap::Document() const { return FHeader ? FHeader->Document() : nullptr; }

void TGIFGlobalColorMap::Warn(int severity, const std::string& message) {
    if (TGIFDocument* document = Document()) document->Warn(this, severity, message);
}

// Entry i starts as {0, i}, so an unused colour still has its place and a reordered histogram
// still tells which index each count came from. The histogram needs room for EntryCount()
// elements; without a document the counts stay 0.
void TGIFGlobalColorMap::CountUsage(TGIFHistogram& histogram) {
    for (int i = 0; i < EntryCount(); ++i) histogram[static_cast<size_t>(i)] = {0, i};
    TGIFDocument* document = Document();
    if (!document) return;
    for (int f = 0; f < document->Images().Count(); ++f) {
        TGIFFrame* frame = document->Images().Frame(f);
        // Tables are compared by address: a frame that shows its own colours holds indexes into
        // another table, and counting them here would credit the wrong entries.
        if (&frame->ActiveColorTable() == this) CountPixels(frame->Pixels(), frame->DataSize(), histogram);
    }
}

// Pixels and transparent index go through the same translation. If it sends 5 to 0 and only the
// pixels followed, a frame transparent at 5 would lose its see-through pixels.
void TGIFGlobalColorMap::RemapPixels(const TGIFColorXlat& xlat) {
    TGIFDocument* document = Document();
    if (!document) return;
    for (int f = 0; f < document->Images().Count(); ++f) {
        TGIFFrame* frame = document->Images().Frame(f);
        if (&frame->ActiveColorTable() != this) continue;
        RemapBuffer(frame->Pixels(), frame->DataSize(), xlat);
        RemapTransparentIndex(*frame, xlat);
    }
}

// With no frames there are no pixels to rank the colours by, so the order stays and the answer is
// false.
bool TGIFGlobalColorMap::SortByUse() {
    TGIFDocument* document = Document();
    if (!document || document->Images().Count() == 0) return false;
    return SortByUseOfPixels();
}

void TGIFGlobalColorMap::NotifyChanged() {
    if (TGIFDocument* document = Document()) document->GlobalColorsChanged();
}

TGIFLocalColorMap::~TGIFLocalColorMap() {
    Clear();
    NotifyChanged();
}

void TGIFLocalColorMap::Warn(int severity, const std::string& message) {
    if (FFrame && FFrame->Document()) FFrame->Document()->Warn(this, severity, message);
}

void TGIFLocalColorMap::CountUsage(TGIFHistogram& histogram) {
    for (int i = 0; i < EntryCount(); ++i) histogram[static_cast<size_t>(i)] = {0, i};
    if (FFrame) CountPixels(FFrame->Pixels(), FFrame->DataSize(), histogram);
}

void TGIFLocalColorMap::RemapPixels(const TGIFColorXlat& xlat) {
    if (!FFrame) return;
    RemapBuffer(FFrame->Pixels(), FFrame->DataSize(), xlat);
    RemapTransparentIndex(*FFrame, xlat);
}

// Image data kept from the file goes before the frame hears of the change, so it is already gone
// when ColorsChanged runs.
void TGIFLocalColorMap::NotifyChanged() {
    if (!FFrame) return;
    FFrame->DropImageData();
    FFrame->ColorsChanged();
}

}  // namespace zandrel
