/*
 * Keeps one frame's place, size, pixels, colours and cached pictures in step with each other and
 * with its document. Geometry changes meet in ChangeGeometry, which replaces the pixel store on a
 * new size and widens the logical screen when the frame sticks out. Pixel access goes through
 * NeedsPixels, which makes a missing store on demand. Colours come from the frame's own table when
 * it has entries, else from the document's. The rendered bitmap and the mask are derived from
 * these and are dropped when they no longer fit.
 */
#include "gif/GIFSubImage.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>

#include "gif/GIFDefaults.h"
#include "gif/GIFException.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFImage.h"
#include "gif/GIFWebPalette.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"

TGIFSubImage::TGIFSubImage(TGIFImage* document)
    : TGIFItem(document), FLocalColorTable(this), FExtensions(document) {}

TGIFSubImage::~TGIFSubImage() {
    // Leaves the document's list first, so the list no longer holds a frame whose parts are being
    // released.
    if (FDocument) FDocument->Images().Remove(this);
    // A frame that goes away leaves the logical screen alone, so its size is dropped directly
    // rather than through the geometry change.
    FExtensions.Clear();
    FLocalColorTable.Clear();
    ReleasePixels();
    FDescriptor.Width = 0;
    FDescriptor.Height = 0;
    FTransparent = false;
    FControlExtension = nullptr;
    ReleaseBitmap();
    ReleaseMask();
    FPaletteHandle = nullptr;
}

// The highest need wins: a table sorted by use asks for 89a, and one demanding extension is enough
// to raise the whole frame. This relies on the version constants rising with the version.
int TGIFSubImage::RequiredVersion() const {
    int version = FLocalColorTable.SortedByUse() ? GIFVersion89a : GIFVersion87a;
    for (int i = 0; i < FExtensions.Count(); ++i) version = std::max(version, FExtensions.Extension(i)->RequiredVersion());
    return version;
}


void TGIFSubImage::Clear() {
    FExtensions.Clear();
    FLocalColorTable.Clear();
    ReleasePixels();
    SetHeight(0);
    SetWidth(0);
    FTransparent = false;
    FControlExtension = nullptr;
    ReleaseBitmap();
    ReleaseMask();
}

int TGIFSubImage::GeometryValue(int index) const {
    switch (index) {
        case 1: return FDescriptor.Left;
        case 2: return FDescriptor.Top;
        case 3: return FDescriptor.Width;
        case 4: return FDescriptor.Height;
        default: return 0;
    }
}

// Passes the three other values on unchanged, so that a single edge gets the same range checks and
// screen growth as a full change. An unknown index is ignored, as GeometryValue answers 0 for it.
void TGIFSubImage::SetGeometryValue(int index, uint16_t value) {
    const TGIFImageDescriptor& d = FDescriptor;
    switch (index) {
        case 1: ChangeGeometry(value, d.Top, d.Width, d.Height); break;
        case 2: ChangeGeometry(d.Left, value, d.Width, d.Height); break;
        case 3: ChangeGeometry(d.Left, d.Top, value, d.Height); break;
        case 4: ChangeGeometry(d.Left, d.Top, d.Width, value); break;
        default: break;
    }
}

TRect TGIFSubImage::BoundsRect() const {
    return Rect(FDescriptor.Left, FDescriptor.Top, FDescriptor.Left + FDescriptor.Width, FDescriptor.Top + FDescriptor.Height);
}

void TGIFSubImage::ChangeGeometry(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
    // The sums are made in int, so they can pass 16 bits and be caught below: left 65,000 and
    // width 1,000 give 66,000, which uint16_t would have wrapped to 464.
    const int right = left + width;
    const int bottom = top + height;
    // The logical screen grows to hold the frame, and it cannot grow past 16 bits; refused up front
    // so that the frame stays as it was.
    if (right > UINT16_MAX) throw GIFException("Logical screen width out of range");
    if (bottom > UINT16_MAX) throw GIFException("Logical screen height out of range");

    // A frame that only moves keeps its pixels and cached pictures. A new width or height changes
    // where each row starts, so the old pixels are dropped, not rescaled, and the new store is all
    // index 0.
    const bool resized = width != FDescriptor.Width || height != FDescriptor.Height;
    FDescriptor.Left = left;
    FDescriptor.Top = top;
    FDescriptor.Width = width;
    FDescriptor.Height = height;
    if (resized) {
        ReleaseBitmap();
        ReleaseMask();
        ReleasePixels();
        AllocatePixels();
    }
    if (!FDocument) return;
    bool warned = false;
    if (FDocument->Width() < right) {
        // A screen width below 1 counts as not set yet and grows without a warning. With a screen
        // 100 wide, a frame at left 90 and 20 wide warns and widens it to 110.
        if (FDocument->Width() >= 1) {
            Warn(GIFWarningSeverity, "Image width too small for contained frames");
            warned = true;
        }
        FDocument->SetScreenWidth(right);
    }
    if (FDocument->Height() < bottom) {
        if (FDocument->Height() >= 1) {
            Warn(GIFWarningSeverity, "Image height too small for contained frames");
            warned = true;
        }
        FDocument->SetScreenHeight(bottom);
    }
    // Comes once, after both sides are settled, even if width and height each warned.
    if (warned) Warn(GIFWarningSeverity, "Image exceeds Logical Screen size");
}

// Rows lie one after another, Width bytes each, without padding. The pointer holds only until the
// store is released, which any resize does.
uint8_t* TGIFSubImage::ScanLine(int y) {
    if (y < 0 || y > FDescriptor.Height - 1) throw GIFException("Invalid pixel coordinates");
    NeedsPixels();
    // The cast makes the product size_t; in int, a large frame's offset could overflow.
    return FPixels.get() + static_cast<size_t>(y) * FDescriptor.Width;
}

uint8_t TGIFSubImage::Pixel(int x, int y) {
    // Checked here because ScanLine knows only y; an x past the row would otherwise read from the
    // next one.
    if (x < 0 || x > FDescriptor.Width - 1) throw GIFException("Invalid pixel coordinates");
    return ScanLine(y)[x];
}

void TGIFSubImage::NeedsPixels() {
    if (!FPixels) AllocatePixels();
    // A frame of width or height 0 gets no store from AllocatePixels, so the size is still 0 and
    // the call ends here instead of handing out a null pointer.
    if (FDataSize == 0) throw GIFException("Image is empty");
}

void TGIFSubImage::AllocatePixels() {
    // Releases first, so a size of 0 or a refusal below leaves no store and a data size of 0,
    // never old pixels under a new size.
    ReleasePixels();
    const uint64_t size = PixelStoreSize(FDescriptor.Width, FDescriptor.Height);
    if (size == 0) return;
    // Compared in 64 bits before the cast to size_t, which on a 32-bit build could cut a huge size
    // down to a small one.
    if (size > GIFMaxPixelStoreSize || size > static_cast<uint64_t>(PTRDIFF_MAX)) RaiseOutOfMemory();
    // Zeroed by the allocator: a large store costs memory only where pixels are written, so a short
    // file that declares a huge frame does not make the process touch gigabytes.
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!pixels) RaiseOutOfMemory();
    FPixels.reset(pixels);
    FDataSize = size;
}

// Memory from calloc must go back through free; the default delete[] would be undefined behaviour.
void TGIFSubImage::TFreePixels::operator()(uint8_t* pixels) const { std::free(pixels); }

void TGIFSubImage::ReleasePixels() {
    FPixels.reset();
    FDataSize = 0;
}

bool TGIFSubImage::Empty() const { return !FPixels || FDataSize == 0 || FDescriptor.Height == 0 || FDescriptor.Width == 0; }

// The answer can change as tables gain or lose entries. With both empty it is the local table, so
// callers always get a table but must allow for one without colours.
TGIFColorMap& TGIFSubImage::ActiveColorTable() {
    if (FLocalColorTable.EntryCount() > 0) return FLocalColorTable;
    if (FDocument && FDocument->GlobalColorTable().EntryCount() > 0) return FDocument->GlobalColorTable();
    return FLocalColorTable;
}

void TGIFSubImage::SetInterlaced(bool value) {
    // Touches only the interlace bit; the other packed flags keep their values.
    FDescriptor.PackedFields = static_cast<uint8_t>(value ? FDescriptor.PackedFields | GIFInterlaced
                                                          : FDescriptor.PackedFields & ~GIFInterlaced);
}

// The rendered bitmap's palette comes first, since it is what that picture was drawn with, then
// the cached one. Dithered rendering comes before the local colours because it draws with the web
// cube.
TPaletteHandle TGIFSubImage::Palette() {
    if (FRenderedBitmap && FRenderedBitmap->Palette()) return FRenderedBitmap->Palette();
    if (FPaletteHandle) return FPaletteHandle;
    if (FDocument && FDocument->DitheredRendering()) {
        FPaletteHandle = CreateWebCubePalette();
        return FPaletteHandle;
    }
    if (FLocalColorTable.EntryCount() > 0) {
        FPaletteHandle = FLocalColorTable.ToPlatformPalette();
        return FPaletteHandle;
    }
    // The document's palette is handed on without being cached here, so a later call asks the
    // document again.
    return FDocument ? FDocument->Palette() : nullptr;
}

void TGIFSubImage::SetPalette(TPaletteHandle palette) {
    if (palette == FPaletteHandle) return;
    FPaletteHandle = std::move(palette);
    // Compares with the member because the argument has been moved from. Without a rendered bitmap
    // nothing drawn is out of date, so no one is told.
    if (FRenderedBitmap && FRenderedBitmap->Palette() != FPaletteHandle) {
        ReleaseBitmap();
        if (FDocument) {
            FDocument->PaletteModified = true;
            FDocument->NotifyChange(this);
        }
    }
}

void TGIFSubImage::ReleaseBitmap() { FRenderedBitmap.reset(); }

void TGIFSubImage::ReleaseMask() {
    FTransparencyMask.reset();
    // Raised together with the reset, so a dropped mask is not taken for a current one.
    FMaskOutdated = true;
}
