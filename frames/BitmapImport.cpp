#include "frames/BitmapImport.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "colour/ColorReduction.h"
#include "colour/DIB.h"
#include "frames/BitmapImportRows.h"
#include "frames/GIFImage.h"
#include "frames/ReductionOptions.h"
#include "gif/GIFGraphicControlExtension.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Graphics.h"
#include "platform/Icon.h"
#include "platform/Metafile.h"

namespace zandrel {

namespace {
const char* const ConvertingMessage = "Converting...";

// Frees one entry of a full table for the transparent colour: the colour the fewest visible pixels
// show gives way (the one only the mask covers, when there is one, which costs nothing), its visible
// pixels taking the nearest remaining colour by the sum of the component differences, as the colour
// map optimiser folds the colours it cannot keep. A transparent bitmap of 256 colours, such as a
// picture whose transparent colour is one of its own, would otherwise lose its transparency. The
// entries after it move up one, so the freed entry is the last, where a table with room puts it.
// Answers the new index of every old one; the entry that gave way answers its stand-in.
TGIFColorXlat FreeEntryForTransparency(TGIFColorMap& table, const std::vector<uint8_t>& marked, const uint8_t* pixels) {
    const int count = table.EntryCount();
    std::array<uint64_t, GIFMaxColors> visible{};
    for (size_t i = 0; i < marked.size(); ++i)
        if (!marked[i]) ++visible[pixels[i]];
    // Entries are sorted by use: among equally shown ones, the last is the least used overall.
    int victim = count - 1;
    for (int i = count - 1; i >= 0; --i)
        if (visible[static_cast<size_t>(i)] < visible[static_cast<size_t>(victim)]) victim = i;
    const uint8_t* e = table.Entries();
    const auto component = [e](int entry, int c) { return static_cast<int>(e[3 * entry + c]); };
    int nearest = 0;
    int best = -1;
    for (int i = 0; i < count; ++i) {
        if (i == victim) continue;
        const int distance = std::abs(component(i, 0) - component(victim, 0)) +
                             std::abs(component(i, 1) - component(victim, 1)) +
                             std::abs(component(i, 2) - component(victim, 2));
        if (best < 0 || distance < best) {
            best = distance;
            nearest = i;
        }
    }
    TGIFColorXlat xlat{};
    for (int i = 0; i < count; ++i) xlat[static_cast<size_t>(i)] = static_cast<uint8_t>(i < victim ? i : i - 1);
    xlat[static_cast<size_t>(victim)] = xlat[static_cast<size_t>(nearest)];
    table.Delete(victim);
    return xlat;
}

void ImportMask(TGIFSubImage& frame, TBitmap* mask) {
    if (!mask) return;
    TGIFColorMap& table = frame.LocalColorTable();
    table.SortByUse();
    const int count = table.EntryCount();
    // Nothing to give a transparent entry to.
    if (count == 0) return;
    const size_t size = static_cast<size_t>(frame.Width()) * static_cast<size_t>(frame.Height());
    std::vector<uint8_t> marked(size, 0);
    bool any = false;
    {
        TDIBReader reader(*mask, pf8bit);
        const int width = std::min<int>(frame.Width(), mask->Width());
        const int height = std::min<int>(frame.Height(), mask->Height());
        for (int y = 0; y < height; ++y) {
            const uint8_t* in = reader.Row(y);
            uint8_t* out = marked.data() + static_cast<size_t>(y) * static_cast<size_t>(frame.Width());
            for (int x = 0; x < width; ++x) {
                if (in[x] != 0) {
                    out[x] = 1;
                    any = true;
                }
            }
        }
    }
    // No pixel is transparent: the table stays as sorting left it.
    if (!any) return;
    uint8_t* pixels = frame.Pixels();
    if (count >= GIFMaxColors) {
        const TGIFColorXlat xlat = FreeEntryForTransparency(table, marked, pixels);
        for (size_t i = 0; i < size; ++i)
            if (!marked[i]) pixels[i] = xlat[pixels[i]];
    }
    const uint8_t t = static_cast<uint8_t>(table.Add(clBlack));
    for (size_t i = 0; i < size; ++i)
        if (marked[i]) pixels[i] = t;
    auto control = std::make_unique<TGIFGraphicControlExtension>(&frame);
    control->SetTransparencyFlag(true);
    control->SetTransparentIndex(t);
    frame.Extensions().Add(std::move(control));
}

// The transparent colour of a source bitmap, if it has one, becomes the frame's transparent entry.
void ImportTransparency(TGIFSubImage& frame, const TBitmap& source) {
    if (!source.Transparent()) return;
    const std::unique_ptr<TBitmap> mask = source.CreateMask(source.TransparentColor());
    ImportMask(frame, mask.get());
}

}  // namespace

void ImportBitmap(TGIFSubImage& frame, const TBitmap& source) {
    // Reports an import as "Converting...": started, then ended at 100, or at 0 when the import fails
    // (the failure goes on to the caller).
    const auto reportConverting = [&frame](auto&& import) {
        const auto modified = [&frame] { return frame.Document() && frame.Document()->PaletteModified; };
        frame.ReportProgress(TProgressStage::psStarting, 0, false, ConvertingMessage);
        try {
            import();
        } catch (...) {
            frame.ReportProgress(TProgressStage::psEnding, 0, modified(), ConvertingMessage);
            throw;
        }
        frame.ReportProgress(TProgressStage::psEnding, 100, modified(), ConvertingMessage);
    };
    const auto reportImportRows = [](TGIFSubImage& frame, int height) {
        for (int y = 0; y < height; y += 32)
            frame.ReportProgress(TProgressStage::psRunning, RoundedPercent(y, height), false, ConvertingMessage);
    };

    // A true-colour bitmap reduced straight into the frame's store, with no reduced bitmap beside it: the
    // colour table is the one the reduced bitmap would have carried (all 256 entries, black past the
    // palette), and the frame ends as an import through that bitmap leaves it, less the bitmap.
    const auto importReduced = [&](TReductionMethod method, TDitherStyle style, int bitCount) {
        frame.AllocatePixels();
        TPaletteHandle palette;
        try {
            if (source.PixelFormat() == pf24bit) {
                palette =
                    ReduceToIndices(const_cast<TBitmap&>(source), method, style, nullptr, bitCount, frame.Pixels());
            } else {
                TBitmap copy;
                copy.Assign(&source);
                palette = ReduceToIndices(copy, method, style, nullptr, bitCount, frame.Pixels());
            }
        } catch (...) {
            frame.ReleasePixels();
            throw;
        }
        reportConverting([&] {
            if (!palette) throw EInvalidGraphicOperation("Scan line index out of range");
            std::vector<TPaletteEntry> entries(256);
            const int count = std::min(palette->Count(), 256);
            for (int i = 0; i < count; ++i) {
                const TPaletteEntry& e = palette->Entries[static_cast<size_t>(i)];
                entries[static_cast<size_t>(i)] = {e.peRed, e.peGreen, e.peBlue, 0};
            }
            frame.LocalColorTable().TakePaletteColors(CreatePalette(std::move(entries)));
            reportImportRows(frame, frame.Height());
            ImportTransparency(frame, source);
        });
    };
    const TPixelFormat sourceFormat = source.PixelFormat();
    if (!source.Empty() && sourceFormat != pf1bit && sourceFormat != pf4bit && sourceFormat != pf8bit) {
        // Settings the reduction cannot follow are refused while the frame is still as it was.
        const TReductionOptions reduction = TReductionOptions::Of(frame.Document());
        CheckReductionSettings(reduction.Method, reduction.Dither, reduction.BitCount);
    }
    frame.Clear();
    if (source.Empty()) return;
    // A frame's size is 16 bits; a larger bitmap must not wrap round to a smaller frame.
    if (source.Width() > 0xFFFF || source.Height() > 0xFFFF) throw GIFException("Image is too large for a GIF frame");
    frame.SetWidth(static_cast<uint16_t>(source.Width()));
    frame.SetHeight(static_cast<uint16_t>(source.Height()));

    // The bitmap is kept aside until its rows are read, so that the colour table's change
    // notifications cannot drop it half-way.
    std::unique_ptr<TBitmap> rendered;
    TPixelFormat format = source.PixelFormat();
    if (format == pf1bit || format == pf4bit || format == pf8bit) {
        rendered = std::make_unique<TBitmap>();
        rendered->Assign(&source);
    } else {
        const TGIFImage* document = frame.Document();
        const TReductionOptions reduction = TReductionOptions::Of(document);
        const TReductionMethod method = reduction.Method;
        const TDitherStyle style = reduction.Dither;
        const int bitCount = reduction.BitCount;
        if (document && !document->KeepReducedBitmaps && method != TReductionMethod::KeepTrueColor) {
            importReduced(method, style, bitCount);
            return;
        }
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
    frame.AllocatePixels();

    reportConverting([&] {
        if (format != pf1bit && format != pf4bit && format != pf8bit) format = pf24bit;
        const int width = frame.Width(), height = frame.Height();
        const TImportProgress progress = [&frame](uint8_t percent) {
            frame.ReportProgress(TProgressStage::psRunning, percent, false, ConvertingMessage);
        };
        {
            TDIBReader reader(*rendered, format);
            // A reduction that could not be done leaves an empty bitmap, which has no rows to read.
            if (rendered->Width() < width || rendered->Height() < height)
                throw EInvalidGraphicOperation("Scan line index out of range");
            switch (format) {
                case pf8bit:
                    frame.LocalColorTable().TakeBitmapColors(*rendered);
                    ImportRows8(reader, frame.Pixels(), width, height, progress);
                    break;
                case pf4bit:
                    frame.LocalColorTable().TakePaletteColors(rendered->Palette());
                    ImportRows4(reader, frame.Pixels(), width, height, progress);
                    break;
                case pf1bit:
                    frame.LocalColorTable().TakePaletteColors(rendered->Palette());
                    ImportRows1(reader, frame.Pixels(), width, height, progress);
                    break;
                default: {
                    ImportRows24(
                        reader, frame.Pixels(), width, height,
                        [&frame](uint32_t key) { return frame.LocalColorTable().AddIfMissing(key); }, progress);
                    // The keys went in blue first; entries are red, green, blue.
                    for (int i = 0; i < frame.LocalColorTable().EntryCount(); ++i) {
                        const TColor c = frame.LocalColorTable().ColorAt(i);
                        frame.LocalColorTable().SetColorAt(i, RGBColor(BlueOf(c), GreenOf(c), RedOf(c)));
                    }
                    break;
                }
            }
        }
        frame.FRenderedBitmap = std::move(rendered);
        ImportTransparency(frame, source);
    });
}

void ImportGraphic(TGIFSubImage& frame, TGraphic& source) {
    frame.Clear();
    if (source.Empty()) return;
    TBitmap bitmap;
    const auto draw = [&] {
        bitmap.Assign(nullptr);
        bitmap.SetPixelFormat(pf24bit);
        bitmap.SetSize(source.Width(), source.Height());
        bitmap.Canvas().Draw(0, 0, source);
    };
    if (auto* icon = dynamic_cast<TIcon*>(&source)) {
        // An icon draws itself; its transparency is its mask, not a colour.
        draw();
        ImportBitmap(frame, bitmap);
        TBitmap mask;
        mask.Assign(&icon->Mask());
        ImportMask(frame, &mask);
        return;
    }
    if (auto* metafile = dynamic_cast<TMetafile*>(&source)) {
        // What the metafile does not paint is transparent: played on white and on black, those
        // pixels differ.
        draw();
        ImportBitmap(frame, bitmap);
        const std::unique_ptr<TBitmap> mask = metafile->CreateMask();
        ImportMask(frame, mask.get());
        return;
    }
    try {
        bitmap.Assign(&source);
    } catch (const EConvertError&) {
        // A graphic that cannot copy itself into a bitmap can still draw itself on one.
        draw();
    }
    ImportBitmap(frame, bitmap);
}

}  // namespace zandrel
