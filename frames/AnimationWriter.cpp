/*
 * Builds an animated GIF from full-size RGBA pictures, one at a time. Each picture is checked,
 * reduced to at most 256 colours, given a transparent index if it needs one and added to the plain
 * document, while the previous frame's disposal is settled only once its successor is known.
 * Saving goes through Document(), which hands out either the plain document or a smaller optimised
 * copy, cached until the next frame is added. Frames can therefore still be added after a save.
 */
#include "frames/AnimationWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "frames/BitmapImport.h"
#include "frames/GIFImage.h"
#include "frames/GIFSubImage.h"
#include "gif/GIFApplicationExtension.h"
#include "gif/GIFException.h"
#include "gif/GIFGraphicControlExtension.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// A GIF pixel is either transparent or not, so alpha is cut at the middle: 127 counts as
// transparent, 128 as opaque.
constexpr uint8_t OpaqueAlpha = 128;

bool Opaque(const uint8_t* rgba, size_t pixel) { return rgba[pixel * 4 + 3] >= OpaqueAlpha; }

// Up to limit + 1 distinct colours of the opaque pixels.
size_t OpaqueColours(const std::vector<uint8_t>& rgba, size_t limit) {
    // Counting stops one past the limit, which is enough to tell that the colours don't fit: with
    // a limit of 256 the result is at most 257.
    std::unordered_set<uint32_t> seen;
    for (size_t p = 0; p < rgba.size() / 4 && seen.size() <= limit; ++p)
        if (Opaque(rgba.data(), p))
            seen.insert(uint32_t{rgba[p * 4]} | uint32_t{rgba[p * 4 + 1]} << 8 | uint32_t{rgba[p * 4 + 2]} << 16);
    return seen.size();
}

// A 24-bit bitmap of the picture. Transparent pixels take the colour of the first opaque one, so that
// they cost the reduction no colour of its own.
std::unique_ptr<TBitmap> OpaqueBitmap(const std::vector<uint8_t>& rgba, int width, int height) {
    uint8_t stand[3] = {0, 0, 0};
    for (size_t p = 0; p < rgba.size() / 4; ++p)
        if (Opaque(rgba.data(), p)) {
            std::memcpy(stand, &rgba[p * 4], 3);
            break;
        }
    auto bitmap = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = bitmap->ScanLine(y);
        const uint8_t* in = rgba.data() + static_cast<size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x, in += 4, row += 3) {
            const uint8_t* c = in[3] >= OpaqueAlpha ? in : stand;
            // The 24-bit rows hold blue, green, red, so the RGBA order is reversed here.
            row[0] = c[2];
            row[1] = c[1];
            row[2] = c[0];
        }
    }
    bitmap->PixelsChanged();
    return bitmap;
}

// Gives the frame's transparent pixels an entry of their own. A full table gives up its least used
// entry, whose pixels take the nearest colour kept.
void MarkTransparent(TGIFSubImage& frame, const std::vector<uint8_t>& rgba) {
    const size_t count = rgba.size() / 4;
    bool any = false;
    for (size_t p = 0; p < count && !any; ++p) any = !Opaque(rgba.data(), p);
    if (!any) return;
    TGIFLocalColorMap& table = frame.LocalColorTable();
    // Sorting must come before an index is picked, since the full-table branch relies on the last
    // entry being the least used.
    table.SortByUse();
    int t;
    if (table.EntryCount() < GIFMaxColors) {
        t = table.Add(clBlack);
    } else {
        t = table.EntryCount() - 1;
        const TColor freed = table.ColorAt(t);
        int nearest = 0, best = INT32_MAX;
        for (int i = 0; i < t; ++i) {
            const TColor c = table.ColorAt(i);
            // The distance is the sum of the channel differences: (10,20,30) against (12,20,25)
            // gives 2 + 0 + 5 = 7. On a tie the lower index wins, which after sorting is the entry
            // used at least as much.
            const int distance = std::abs(RedOf(c) - RedOf(freed)) + std::abs(GreenOf(c) - GreenOf(freed)) +
                                 std::abs(BlueOf(c) - BlueOf(freed));
            if (distance < best) {
                best = distance;
                nearest = i;
            }
        }
        uint8_t* pixels = frame.Pixels();
        // This must run before the transparent pixels are given t; afterwards it would turn them
        // into the nearest colour as well.
        for (size_t p = 0; p < count; ++p)
            if (pixels[p] == t) pixels[p] = static_cast<uint8_t>(nearest);
        table.SetColorAt(t, clBlack);
    }
    uint8_t* pixels = frame.Pixels();
    for (size_t p = 0; p < count; ++p)
        if (!Opaque(rgba.data(), p)) pixels[p] = static_cast<uint8_t>(t);
    TGIFGraphicControlExtension* control = frame.ControlExtension();
    control->SetTransparencyFlag(true);
    control->SetTransparentIndex(t);
}

// Whether showing next over this picture needs this one cleared first: next is transparent where
// this one is not.
bool NeedsClearing(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& next) {
    // Comparing with the previous picture alone is enough. Each earlier frame was either cleared
    // or wholly covered by its successor, so nothing older still shows.
    for (size_t p = 0; p < picture.size() / 4; ++p)
        if (Opaque(picture.data(), p) && !Opaque(next.data(), p)) return true;
    return false;
}

}  // namespace

TAnimationWriter::TAnimationWriter(const TAnimationWriteOptions& options) : FOptions(options) {
    if (!FOptions.Method) return;
    CheckReductionSettings(*FOptions.Method, FOptions.Dither, FOptions.BitCount);
}

TAnimationWriter::~TAnimationWriter() = default;

void TAnimationWriter::AddFrame(const uint8_t* rgba, int width, int height, int delay) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        throw GIFException("Image is too large for a GIF frame");
    // Disposal compares pictures pixel by pixel, so all frames must share the first one's size.
    if (FFrameCount > 0 && (width != FPlain->Width() || height != FPlain->Height()))
        throw GIFException("Frame size differs from the first frame");
    if (delay < 0 || delay > 0xFFFF) throw GIFException("Frame delay out of range");
    if (!FPlain) FPlain = std::make_unique<TGIFImage>();
    TGIFImage& document = *FPlain;
    // The test is on the frame count because Document() may already have created an empty
    // document. If the first frame fails later on, the next attempt sets the size again.
    if (FFrameCount == 0) {
        document.PixelBudget.CheckSurface(static_cast<uint64_t>(width), static_cast<uint64_t>(height), "Frame");
        document.KeepReducedBitmaps = false;
        document.DitherStyle = static_cast<uint8_t>(FOptions.Dither);
        document.SetScreenWidth(width);
        document.SetScreenHeight(height);
    }
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    // The caller must supply width * height * 4 bytes, rows from the top without padding. The copy
    // is kept as FLast for the next frame's comparison.
    std::vector<uint8_t> picture(rgba, rgba + bytes);

    TReductionMethod method = TReductionMethod::OctreeColors;
    int bitCount = 8;
    if (FOptions.Method) {
        method = *FOptions.Method;
        bitCount = FOptions.BitCount;
    } else {
        bool transparent = false;
        for (size_t p = 0; p < bytes / 4 && !transparent; ++p) transparent = !Opaque(picture.data(), p);
        // Transparency needs one of the 256 entries. A picture with 256 opaque colours keeps them
        // exactly if nothing is transparent, but is reduced if any pixel is; with 255 it is exact
        // either way.
        if (OpaqueColours(picture, GIFMaxColors) <= static_cast<size_t>(GIFMaxColors - (transparent ? 1 : 0)))
            method = TReductionMethod::KeepTrueColor;
    }
    document.ReductionMethod = static_cast<uint8_t>(method);
    document.ReductionBitCount = bitCount;
    // The frame is made whole before the animation takes it, so a failure leaves the animation as it was.
    auto frame = std::make_unique<TGIFSubImage>(&document);
    ImportBitmap(*frame, *OpaqueBitmap(picture, width, height));
    frame->ReleaseBitmap();
    auto control = std::make_unique<TGIFGraphicControlExtension>(frame.get());
    TGIFGraphicControlExtension* added = control.get();
    control->SetDelayTime(static_cast<uint16_t>(delay));
    control->SetDisposalMethod(dmNoDisposal);
    frame->Extensions().Add(std::move(control));
    MarkTransparent(*frame, picture);
    std::unique_ptr<TGIFAppExtNSLoop> loop;
    // The loop extension waits for the second frame, so a single picture carries none. A negative
    // count writes no extension, and 70000 is written as 65535.
    if (FFrameCount == 1 && FOptions.LoopCount >= 0) {
        loop = std::make_unique<TGIFAppExtNSLoop>(document.Images().Frame(0));
        loop->LoopCount = static_cast<uint16_t>(std::min(FOptions.LoopCount, 0xFFFF));
    }

    // The frame before is cleared first where this one is transparent over it.
    if (FLastControl && NeedsClearing(FLast, picture)) FLastControl->SetDisposalMethod(dmBackground);
    if (loop) document.Images().Frame(0)->Extensions().Add(std::move(loop));
    document.AddFrame(std::move(frame));
    // The pointer isn't owned: the control belongs to its frame inside FPlain, and is kept so that
    // the next call can change its disposal.
    FLastControl = added;
    FLast = std::move(picture);
    ++FFrameCount;
    // A new frame makes the optimised copy stale, so a reference to it obtained from Document()
    // must not be used after this.
    FWritten.reset();
    FWrittenReady = false;
}

TGIFImage& TAnimationWriter::Document() {
    if (!FPlain) FPlain = std::make_unique<TGIFImage>();
    if (!FWrittenReady) {
        FWritten.reset();
        if (FOptions.Optimize && FFrameCount > 0) {
            // Optimising never makes the file larger: the plain document is kept when it is smaller.
            TMemoryStream plain;
            FPlain->SaveToStream(plain);
            auto optimised = std::make_unique<TGIFImage>();
            // Writing left the position at the end. Optimising a reloaded copy keeps FPlain's
            // frames whole for later additions.
            plain.SetPosition(0);
            optimised->LoadFromStream(plain);
            optimised->OptimizeDocument(OptimizeOptions::CropFrames | OptimizeOptions::MergeFrames |
                                            OptimizeOptions::DropRedundant | OptimizeOptions::SortColorTables,
                                        TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
            TMemoryStream smaller;
            optimised->SaveToStream(smaller);
            if (smaller.Size() < plain.Size()) FWritten = std::move(optimised);
        }
        // A separate flag is needed because an empty FWritten is also a valid result, meaning that
        // the plain document was no larger.
        FWrittenReady = true;
    }
    return FWritten ? *FWritten : *FPlain;
}

void TAnimationWriter::SaveToStream(TStream& stream) {
    if (FFrameCount == 0) throw GIFException("No frames to write");
    Document().SaveToStream(stream);
}

std::vector<uint8_t> TAnimationWriter::SaveToMemory() {
    TMemoryStream stream;
    SaveToStream(stream);
    return stream.TakeData();
}

void TAnimationWriter::SaveToFile(const std::string& path) {
    // The whole animation is encoded before the file is opened, so an encoding failure never
    // reaches the path.
    const std::vector<uint8_t> bytes = SaveToMemory();
    TSafeFileStream file(path);
    file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    file.Commit();
}

}  // namespace zandrel
