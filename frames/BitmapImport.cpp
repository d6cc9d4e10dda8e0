// Frames built from other frames, from bitmaps and from other graphics, and frames copied out to bitmaps.
#include <algorithm>
#include <cstring>

#include "colour/ColorReduction.h"
#include "frames/BitmapImportRows.h"
#include "colour/DIB.h"
#include "gif/GIFSubImage.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace {
const char* const ConvertingMessage = "Converting...";
}

void TGIFSubImage::Assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    if (const auto* frame = dynamic_cast<const TGIFSubImage*>(source)) {
        CopyFrame(*frame);
        return;
    }
    if (const auto* bitmap = dynamic_cast<const TBitmap*>(source)) {
        ImportBitmap(*bitmap);
        return;
    }
    if (const auto* graphic = dynamic_cast<const TGraphic*>(source)) {
        // Drawing and copying a graphic do not change it; the platform's calls just are not const.
        ImportGraphic(const_cast<TGraphic&>(*graphic));
        return;
    }
    TGIFItem::Assign(source);
}

void TGIFSubImage::AssignTo(TPersistent& dest) const {
    if (auto* bitmap = dynamic_cast<TBitmap*>(&dest)) {
        // The rendered bitmap is a cache of the frame, so filling it does not change the frame.
        bitmap->Assign(const_cast<TGIFSubImage*>(this)->Bitmap());
        return;
    }
    TGIFItem::AssignTo(dest);
}

void TGIFSubImage::CopyFrame(const TGIFSubImage& source) {
    Clear();
    if (source.Empty()) return;
    // Through the geometry change, so that a smaller logical screen grows to hold the copy.
    ChangeGeometry(source.FDescriptor.Left, source.FDescriptor.Top, source.FDescriptor.Width, source.FDescriptor.Height);
    FDescriptor.Separator = source.FDescriptor.Separator;
    FDescriptor.PackedFields = source.FDescriptor.PackedFields;
    FTransparent = source.FTransparent;
    AllocatePixels();
    std::memcpy(FPixels.get(), source.FPixels.get(), static_cast<size_t>(std::min(FDataSize, source.FDataSize)));
    // An empty table is cleared rather than assigned: assigning copies from a buffer that may not exist.
    if (source.FLocalColorTable.EntryCount() > 0)
        FLocalColorTable.Assign(&source.FLocalColorTable);
    else
        FLocalColorTable.Clear();
    if (source.FExtensions.Count() > 0) {
        // Written out and read back, every extension becomes a new one of this frame.
        TMemoryStream stream;
        const_cast<TGIFExtensionList&>(source.FExtensions).SaveToStream(stream);
        const uint8_t separator = GIFImageSeparator;
        stream.WriteBuffer(&separator, 1);
        stream.SetPosition(0);
        FExtensions.LoadFromStream(stream, this);
    }
    if (source.FRenderedBitmap) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->Assign(source.FRenderedBitmap.get());
        FRenderedBitmap = std::move(bitmap);
    }
}

void TGIFSubImage::ImportBitmap(const TBitmap& source) {
    Clear();
    if (source.Empty()) return;
    // A frame's size is 16 bits; a larger bitmap must not wrap round to a smaller frame.
    if (source.Width() > 0xFFFF || source.Height() > 0xFFFF) throw GIFException("Image is too large for a GIF frame");
    SetWidth(static_cast<uint16_t>(source.Width()));
    SetHeight(static_cast<uint16_t>(source.Height()));

    // The bitmap is kept aside until its rows are read, so that the colour table's change
    // notifications cannot drop it half-way.
    std::unique_ptr<TBitmap> rendered;
    TPixelFormat format = source.PixelFormat();
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
        rendered = std::make_unique<TBitmap>();
        rendered->Assign(&source);
    } else {
        const TGIFImage* document = FDocument;
        const auto method = static_cast<TReductionMethod>(document ? document->ReductionMethod : GIFDefaultReductionMethod);
        const auto style = static_cast<TDitherStyle>(document ? document->DitherStyle : GIFDefaultDitherStyle);
        const int bitCount = document ? document->ReductionBitCount : GIFDefaultReductionBitCount;
        if (format == pf24bit) {
            // Reduction reads a 24-bit bitmap as it is, leaving it unchanged.
            rendered = ReduceToPalette(const_cast<TBitmap&>(source), method, style, nullptr, bitCount);
        } else {
            // Any other format would be converted in place; the caller's bitmap is not ours to change.
            TBitmap copy;
            copy.Assign(&source);
            rendered = ReduceToPalette(copy, method, style, nullptr, bitCount);
        }
        format = rendered->PixelFormat();
    }
    AllocatePixels();

    ReportProgress(TProgressStage::psStarting, 0, false, ConvertingMessage);
    try {
        if (format != pf1bit && format != pf4bit && format != pf8bit) format = pf24bit;
        const int width = FDescriptor.Width, height = FDescriptor.Height;
        const TImportProgress progress = [this](uint8_t percent) {
            ReportProgress(TProgressStage::psRunning, percent, false, ConvertingMessage);
        };
        {
            TDIBReader reader(*rendered, format);
            // A reduction that could not be done leaves an empty bitmap, which has no rows to read.
            if (rendered->Width() < width || rendered->Height() < height)
                throw EInvalidGraphicOperation("Scan line index out of range");
            switch (format) {
                case pf8bit:
                    FLocalColorTable.TakeBitmapColors(*rendered);
                    ImportRows8(reader, FPixels.get(), width, height, progress);
                    break;
                case pf4bit:
                    FLocalColorTable.TakePaletteColors(rendered->Palette());
                    ImportRows4(reader, FPixels.get(), width, height, progress);
                    break;
                case pf1bit:
                    FLocalColorTable.TakePaletteColors(rendered->Palette());
                    ImportRows1(reader, FPixels.get(), width, height, progress);
                    break;
                default: {
                    ImportRows24(
                        reader, FPixels.get(), width, height,
                        [this](uint32_t key) { return FLocalColorTable.AddIfMissing(key); }, progress);
                    // The keys went in blue first; entries are red, green, blue.
                    for (int i = 0; i < FLocalColorTable.EntryCount(); ++i) {
                        const TColor c = FLocalColorTable.ColorAt(i);
                        FLocalColorTable.SetColorAt(i, RGBColor(BlueOf(c), GreenOf(c), RedOf(c)));
                    }
                    break;
                }
            }
        }
        FRenderedBitmap = std::move(rendered);
        if (source.Transparent()) {
            const std::unique_ptr<TBitmap> mask = source.CreateMask(source.TransparentColor());
            ImportMask(mask.get());
        }
    } catch (...) {
        ReportProgress(TProgressStage::psEnding, 0, FDocument && FDocument->PaletteModified, ConvertingMessage);
        throw;
    }
    ReportProgress(TProgressStage::psEnding, 100, FDocument && FDocument->PaletteModified, ConvertingMessage);
}

void TGIFSubImage::ImportMask(TBitmap* mask) {
    if (!mask) return;
    FLocalColorTable.SortByUse();
    const int count = FLocalColorTable.EntryCount();
    // No room for a transparent entry, or nothing to give it to.
    if (count == 0 || count >= GIFMaxColors) return;
    const int t = FLocalColorTable.Add(clBlack);
    bool changed = false;
    {
        TDIBReader reader(*mask, pf8bit);
        const int width = std::min<int>(FDescriptor.Width, mask->Width());
        const int height = std::min<int>(FDescriptor.Height, mask->Height());
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = reader.ScanLine(y);
            uint8_t* out = FPixels.get() + static_cast<size_t>(y) * FDescriptor.Width;
            for (int x = 0; x < width; ++x) {
                if (in[x] != 0) {
                    out[x] = static_cast<uint8_t>(t);
                    changed = true;
                }
            }
        }
    }
    if (!changed) {
        FLocalColorTable.Delete(t);
        return;
    }
    auto control = std::make_unique<TGIFGraphicControlExtension>(this);
    control->SetTransparencyFlag(true);
    control->SetTransparentIndex(t);
    FExtensions.Add(std::move(control));
}

void TGIFSubImage::ImportGraphic(TGraphic& source) {
    Clear();
    if (source.Empty()) return;
    TBitmap bitmap;
    try {
        bitmap.Assign(&source);
    } catch (const EConvertError&) {
        // A graphic that cannot copy itself into a bitmap can still draw itself on one.
        bitmap.Assign(nullptr);
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(source.Width(), source.Height());
        bitmap.Canvas().Draw(0, 0, source);
    }
    ImportBitmap(bitmap);
}
