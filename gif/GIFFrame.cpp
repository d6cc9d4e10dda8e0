#include "gif/GIFFrame.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "gif/GIFBytes.h"
#include "gif/GIFDocument.h"
#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "gif/GIFFramesReadAhead.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImageList.h"
#include "gif/GIFReadOptions.h"
#include "gif/GIFUnknownExtension.h"
#include "gif/LZWDecoder.h"
#include "gif/RLEEncoder.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {
const char* const UnderRunMessage = "Decoder bit buffer under-run";
}  // namespace

TGIFFrame::TGIFFrame(TGIFDocument* document) : TGIFItem(document), FLocalColorTable(this), FExtensions(document) {}

TGIFFrame::~TGIFFrame() { Dismantle(); }

void TGIFFrame::Dismantle() {
    // Once: a derived frame's destructor has done it before this frame's own runs.
    if (FDismantled) return;
    FDismantled = true;
    if (FDocument) FDocument->Images().Remove(this);
    // Forgotten first, so that no control block going with the list looks for a successor.
    FTransparent = false;
    FControlExtension = nullptr;
    FExtensions.Clear();
    FLocalColorTable.Clear();
    ReleasePixels();
    // A frame that goes away leaves the logical screen alone, so its size is dropped directly
    // rather than through the geometry change.
    FDescriptor.Width = 0;
    FDescriptor.Height = 0;
    ReleaseBitmap();
    ReleaseMask();
}

int TGIFFrame::RequiredVersion() const {
    int version = FLocalColorTable.SortedByUse() ? GIFVersion89a : GIFVersion87a;
    for (int i = 0; i < FExtensions.Count(); ++i)
        version = std::max(version, FExtensions.Extension(i)->RequiredVersion());
    return version;
}

void TGIFFrame::LoadFromStream(TStream& stream) {
    Clear();
    FExtensions.LoadFromStream(stream, this);

    // A frame may hold extensions only, typically comments before the trailer.
    uint8_t next;
    if (!TryReadByte(stream, next)) return;
    StepBack(stream);
    if (next == GIFTrailerByte) return;
    if (next == 0) {
        FEndedByZeroByte = FExtensions.Count() > 0;
        return;
    }

    uint8_t d[10];
    ReadExact(stream, d, sizeof d);
    FDescriptor.Separator = d[0];
    FDescriptor.Left = GetU16(d + 1);
    FDescriptor.Top = GetU16(d + 3);
    FDescriptor.Width = GetU16(d + 5);
    FDescriptor.Height = GetU16(d + 7);
    FDescriptor.PackedFields = d[9];
    const TGIFReadOptions& options = ReadOptionsOf(FDocument);
    if (FDescriptor.Width == 0 || FDescriptor.Height == 0) {
        if (!options.Quirks.ZeroSizeFrame) throw GIFException("Image exceeds Logical Screen size");
        // Files with an empty descriptor still carry image data, meant for the whole screen; a frame
        // of the screen's size decodes it and draws where every viewer would, and keeps the file's
        // numbers for whoever reports the file itself.
        FSizeFromScreen = true;
        FFileWidth = FDescriptor.Width;
        FFileHeight = FDescriptor.Height;
        FDescriptor.Width = FDocument ? FDocument->Header().LogicalScreenWidth : 0;
        FDescriptor.Height = FDocument ? FDocument->Header().LogicalScreenHeight : 0;
        Warn(GIFWarningSeverity, "Image exceeds Logical Screen size");
    }
    if (FDescriptor.PackedFields & GIFHasLocalColorTable)
        FLocalColorTable.LoadFromStream(stream, 2 << (FDescriptor.PackedFields & GIFLocalColorTableSizeMask));
    if (!options.Quirks.TransparentIndexPastTable && FTransparent && FControlExtension) {
        const int entries = ActiveColorTable().EntryCount();
        if (entries > 0 && FControlExtension->TransparentIndex() >= entries) throw GIFException("Invalid color index");
    }
    DecodePixels(stream);
    FrameRead();
}

namespace {

// Whether the image data at the stream's position is all there: the minimum code size, and sub-blocks
// up to the terminator; the position is left as it was.
bool ImageDataIsWhole(TStream& stream) {
    const int64_t start = stream.Position();
    uint8_t minCodeSize;
    const bool whole = TryReadByte(stream, minCodeSize) && SubBlocksAreWhole(stream);
    stream.SetPosition(start);
    return whole;
}

// Bytes of image data from the stream's position (the minimum code size, then sub-blocks up to the
// terminator or the end of the stream), and that minimum code size; the position is left as it was.
uint64_t ImageDataBytes(TStream& stream, int& minCodeSize) {
    const int64_t start = stream.Position();
    uint64_t bytes = 0;
    uint8_t size = 0;
    minCodeSize = 0;
    if (stream.Read(&size, 1) == 1) {
        minCodeSize = size;
        const int64_t end = stream.Size();
        while (stream.Read(&size, 1) == 1 && size != 0) {
            const int64_t at = stream.Position();
            const int64_t length = std::min<int64_t>(size, end - at);
            bytes += static_cast<uint64_t>(std::max<int64_t>(length, 0));
            if (length < size) break;
            stream.Seek(length, TSeekOrigin::soCurrent);
        }
    }
    stream.SetPosition(start);
    return bytes;
}

// The bytes from start up to the stream's position, which stays where it is.
std::vector<uint8_t> BytesRead(TStream& stream, int64_t start) {
    const int64_t end = stream.Position();
    std::vector<uint8_t> bytes(static_cast<size_t>(end - start));
    stream.SetPosition(start);
    ReadExact(stream, bytes.data(), static_cast<int64_t>(bytes.size()));
    return bytes;
}

// Whether the bytes are image data a reader takes as a whole: a minimum code size that other readers
// accept, then sub-blocks that end with the terminator at the last byte.
bool FramedImageData(const std::vector<uint8_t>& data) {
    if (data.size() < 2 || data[0] < 2 || data[0] > 8) return false;
    size_t k = 1;
    while (k < data.size() && data[k] != 0) k += size_t{1} + data[k];
    return k == data.size() - 1;
}

}  // namespace

std::vector<uint8_t> TGIFFrame::TakeImageData() {
    std::vector<uint8_t> data = std::move(FImageData);
    FImageData.clear();
    return data;
}

void TGIFFrame::DropImageData() {
    FImageData.clear();
    FImageData.shrink_to_fit();
}

bool TGIFFrame::ImageDataHolds() const {
    if (!FramedImageData(FImageData) || Empty() || FDataSize != PixelStoreSize(Width(), Height())) return false;
    std::vector<uint8_t> decoded(static_cast<size_t>(FDataSize));
    bool warned = false;
    size_t reached = 0;
    try {
        TMemoryStream stream(FImageData);
        reached = DecodeLZW(stream, decoded.data(), Width(), Height(), Interlaced(),
                            [&warned](const std::string&) { warned = true; });
    } catch (const std::exception&) {
        return false;
    }
    return !warned && reached == decoded.size() && std::memcmp(decoded.data(), FPixels.get(), decoded.size()) == 0;
}

void TGIFFrame::ChargePixelBudget(TStream& stream) {
    if (!FDocument) return;
    int minCodeSize = 0;
    const uint64_t dataBytes = ImageDataBytes(stream, minCodeSize);
    ChargePixelBudget(dataBytes, minCodeSize);
}

void TGIFFrame::ChargePixelBudget(uint64_t dataBytes, int minCodeSize) {
    if (!FDocument) return;
    TGIFPixelBudget& budget = FDocument->PixelBudget;
    // What the host lets a store have is its own, older refusal.
    const uint64_t store = PixelStoreSize(FDescriptor.Width, FDescriptor.Height);
    if (!StoreCanBeHeld(store)) RaiseOutOfMemory();
    budget.CheckSurface(FDescriptor.Width, FDescriptor.Height, "Frame");
    // Looked at before the store is made: what the data cannot fill counts against the document.
    const uint64_t fillable = GIFFillablePixels(dataBytes, minCodeSize);
    if (fillable < store)
        budget.ChargeUnfilled(static_cast<int64_t>(store - fillable), FDescriptor.Width, FDescriptor.Height, "Frame");
}

void TGIFFrame::DecodePixels(TStream& stream) {
    const TGIFReadQuirks& quirks = ReadOptionsOf(FDocument).Quirks;
    if (!quirks.TruncatedImageData && !ImageDataIsWhole(stream)) throw GIFException("Premature end of data");
    if (FDocument && !FDocument->ReadPixels && quirks.ShortImageData) {
        // Data that can give neither a warning nor an error needs no count of its pixels (unless a
        // frame short of pixels is to be refused): passed over once, its size charged afterwards.
        const int64_t start = stream.Position();
        TPlainLZW plain;
        if (PassOverPlainLZW(stream, &plain)) {
            try {
                ChargePixelBudget(plain.DataBytes, plain.MinCodeSize);
            } catch (...) {
                stream.SetPosition(start);
                throw;
            }
            ReleasePixels();
            return;
        }
    }
    if (TakeDecodedAhead(stream)) return;
    ChargePixelBudget(stream);
    // The decoder runs to its end before a strict reader refuses what it found.
    bool ranOut = false, warned = false;
    const TGIFWarnFunc warn = [this, &ranOut, &warned](const std::string& message) {
        warned = true;
        if (message == UnderRunMessage) ranOut = true;
        Warn(GIFWarningSeverity, message);
    };
    size_t reached;
    if (FDocument && !FDocument->ReadPixels) {
        // A store the process could not hold fails the read as it does with pixels.
        ReleasePixels();
        if (!StoreCanBeHeld(PixelStoreSize(FDescriptor.Width, FDescriptor.Height))) RaiseOutOfMemory();
        reached = CountLZW(stream, FDescriptor.Width, FDescriptor.Height, warn);
    } else {
        AllocatePixels();
        FPixelsFromFile = true;
        // Pixels the data does not reach show as transparent.
        if (FPixels && FTransparent && FControlExtension)
            std::memset(FPixels.get(), FControlExtension->TransparentIndex(), static_cast<size_t>(FDataSize));
        const int64_t start = stream.Position();
        reached = DecodeLZW(stream, FPixels.get(), FDescriptor.Width, FDescriptor.Height, Interlaced(), warn);
        // Only data that gave every pixel, and nothing to warn about, is worth writing back as it is.
        if (ReadOptionsOf(FDocument).KeepImageData && !warned && FDataSize > 0 && reached == FDataSize)
            FImageData = BytesRead(stream, start);
    }
    if (!quirks.ShortImageData && (ranOut || reached < PixelStoreSize(FDescriptor.Width, FDescriptor.Height)))
        throw GIFException(UnderRunMessage);
}

bool TGIFFrame::TakeDecodedAhead(TStream& stream) {
    if (!FDocument || !FDocument->ReadPixels) return false;
    TGIFFramesReadAhead* ahead = FDocument->Images().ReadAhead();
    TGIFDecodedAhead decoded;
    if (!ahead || !ahead->Take(stream, FDescriptor.Width, FDescriptor.Height, Interlaced(), decoded)) return false;
    // Refused just as the frame decoded now would be; the data fills the frame, so nothing is charged.
    ChargePixelBudget(decoded.DataBytes, decoded.MinCodeSize);
    ReleasePixels();
    FPixels.reset(decoded.Pixels.release());
    FDataSize = PixelStoreSize(FDescriptor.Width, FDescriptor.Height);
    FPixelsFromFile = true;
    stream.Seek(int64_t(decoded.Data.size()), TSeekOrigin::soCurrent);
    if (ReadOptionsOf(FDocument).KeepImageData) FImageData = std::move(decoded.Data);
    return true;
}

bool TGIFFrame::StoreCanBeHeld(uint64_t bytes) const {
    return bytes <= ReadOptionsOf(FDocument).MaxPixelStoreSize && bytes <= static_cast<uint64_t>(PTRDIFF_MAX);
}

void TGIFFrame::SaveToStream(TStream& stream) {
    if (SaveHead(stream)) SaveImageData(stream);
}

bool TGIFFrame::SaveHead(TStream& stream) {
    FExtensions.SaveToStream(stream);
    if (FEndedByZeroByte && Empty()) stream.WriteByte(0);
    if (!WritesImage()) return false;
    uint8_t flags = FDescriptor.PackedFields;
    if (FLocalColorTable.EntryCount() > 0) {
        flags = static_cast<uint8_t>((flags & (GIFInterlaced | 0x18)) | GIFHasLocalColorTable |
                                     (FLocalColorTable.SortedByUse() ? GIFLocalColorTableSorted : 0) |
                                     ((FLocalColorTable.TableBits() - 1) & 0x07));
    } else {
        flags = static_cast<uint8_t>(flags &
                                     ~(GIFHasLocalColorTable | GIFLocalColorTableSorted | GIFLocalColorTableSizeMask));
    }
    FDescriptor.PackedFields = flags;
    const uint8_t descriptor[10] = {GIFImageSeparator,
                                    static_cast<uint8_t>(FDescriptor.Left),
                                    static_cast<uint8_t>(FDescriptor.Left >> 8),
                                    static_cast<uint8_t>(FDescriptor.Top),
                                    static_cast<uint8_t>(FDescriptor.Top >> 8),
                                    static_cast<uint8_t>(FDescriptor.Width),
                                    static_cast<uint8_t>(FDescriptor.Width >> 8),
                                    static_cast<uint8_t>(FDescriptor.Height),
                                    static_cast<uint8_t>(FDescriptor.Height >> 8),
                                    flags};
    stream.WriteBuffer(descriptor, sizeof descriptor);
    FLocalColorTable.SaveToStream(stream);
    return true;
}

bool TGIFFrame::WritesImage() const {
    // An image the file sized 0 on a screen of no width or height holds no pixels, yet it is a frame:
    // it is written back as it was read, sized 0, so that it reads as the same frame again.
    const bool zeroSizedImage = FSizeFromScreen && (FDescriptor.Width == 0 || FDescriptor.Height == 0);
    return !Empty() || zeroSizedImage;
}

void TGIFFrame::SaveImageData(TStream& stream) {
    // Rows are counted only for someone watching: the encoder then works in slices of the frame.
    std::function<void(int)> rows;
    if (TGIFDocument* document = Document(); document && document->OnProgress)
        rows = [this](int done) { RowsSaved(done); };
    EncodeImageData(stream, rows, [this](const std::string& message) { Warn(GIFWarningSeverity, message); });
}

void TGIFFrame::RowsSaved(int rows) {
    if (TGIFDocument* document = Document()) document->FrameRowsSaved(*this, rows);
}

void TGIFFrame::EncodeImageData(TStream& stream, const std::function<void(int)>& rows, const TGIFWarnFunc& warn) const {
    const TGIFDocument* const document = Document();
    int bitsPerPixel;
    int colors;
    if (FLocalColorTable.EntryCount() > 0) {
        bitsPerPixel = FLocalColorTable.TableBits();
        colors = FLocalColorTable.EntryCount();
    } else {
        bitsPerPixel = document ? document->SavingBitsPerPixel() : 8;
        colors = 1 << bitsPerPixel;
    }
    // Indices past the table are written back, not refused: a transparent index past the table
    // (gifsicle writes those), the pixels the data did not reach, which show it, and whatever index
    // a file's codes gave.
    if (FTransparent && FControlExtension) colors = std::max(colors, FControlExtension->TransparentIndex() + 1);
    if (FPixelsFromFile && FPixels && FDataSize > 0)
        colors = std::max(colors, *std::max_element(FPixels.get(), FPixels.get() + FDataSize) + 1);
    while (bitsPerPixel < 8 && (1 << bitsPerPixel) < colors) ++bitsPerPixel;
    // Data kept from the file is written as it is, where it still gives these very pixels and the
    // document asks for LZW data.
    if (!FImageData.empty() && (!document || document->DataEncoding == 0) && ImageDataHolds()) {
        stream.WriteBuffer(FImageData.data(), static_cast<int64_t>(FImageData.size()));
        return;
    }
    if (document && document->DataEncoding == 1) {
        TRLEEncoder encoder;
        encoder.OnWarning = warn;
        encoder.OnRows = rows;
        encoder.Compress(stream, bitsPerPixel, Width(), Height(), Interlaced(), Pixels(), colors);
    } else {
        TLZWEncoder encoder;
        encoder.OnWarning = warn;
        encoder.OnRows = rows;
        encoder.FitCodeSize = document && document->FitCodeSizes;
        encoder.Compress(stream, bitsPerPixel, Width(), Height(), Interlaced(), Pixels(), colors);
    }
}

void TGIFFrame::Clear() {
    DropImageData();
    FSizeFromScreen = false;
    FEndedByZeroByte = false;
    // Forgotten first, so that no control block going with the list looks for a successor.
    FTransparent = false;
    FControlExtension = nullptr;
    FExtensions.Clear();
    FLocalColorTable.Clear();
    ReleasePixels();
    SetHeight(0);
    SetWidth(0);
    ReleaseBitmap();
    ReleaseMask();
}

TRect TGIFFrame::BoundsRect() const {
    return Rect(FDescriptor.Left, FDescriptor.Top, FDescriptor.Left + FDescriptor.Width,
                FDescriptor.Top + FDescriptor.Height);
}

void TGIFFrame::ChangeGeometry(uint16_t left, uint16_t top, uint16_t width, uint16_t height) {
    const int right = left + width;
    const int bottom = top + height;
    // The logical screen grows to hold the frame, and it cannot grow past 16 bits; refused up front
    // so that the frame stays as it was.
    if (right > UINT16_MAX) throw GIFException("Logical screen width out of range");
    if (bottom > UINT16_MAX) throw GIFException("Logical screen height out of range");

    const bool resized = width != FDescriptor.Width || height != FDescriptor.Height;
    if (resized || left != FDescriptor.Left || top != FDescriptor.Top) DropImageData();
    FDescriptor.Left = left;
    FDescriptor.Top = top;
    FDescriptor.Width = width;
    FDescriptor.Height = height;
    if (resized) {
        FSizeFromScreen = false;
        ReleaseBitmap();
        ReleaseMask();
        ReleasePixels();
        AllocatePixels();
    }
    // A frame of no pixels covers nothing on the screen: cleared, it must not widen the screen to
    // where it was (nor fail where other frames reach further).
    if (!FDocument || width == 0 || height == 0) return;
    bool warned = false;
    if (FDocument->Width() < right) {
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
    if (warned) Warn(GIFWarningSeverity, "Image exceeds Logical Screen size");
}

uint8_t* TGIFFrame::ScanLine(int y) {
    if (y < 0 || y > FDescriptor.Height - 1) throw GIFException("Invalid pixel coordinates");
    NeedsPixels();
    return FPixels.get() + static_cast<size_t>(y) * FDescriptor.Width;
}

uint8_t TGIFFrame::Pixel(int x, int y) {
    if (x < 0 || x > FDescriptor.Width - 1) throw GIFException("Invalid pixel coordinates");
    return ScanLine(y)[x];
}

void TGIFFrame::NeedsPixels() {
    if (!FPixels) AllocatePixels();
    if (FDataSize == 0) throw GIFException("Image is empty");
}

void TGIFFrame::AllocatePixels() {
    ReleasePixels();
    const uint64_t size = PixelStoreSize(FDescriptor.Width, FDescriptor.Height);
    if (size == 0) return;
    if (!StoreCanBeHeld(size)) RaiseOutOfMemory();
    if (FDocument) FDocument->PixelBudget.CheckSurface(FDescriptor.Width, FDescriptor.Height, "Frame");
    // Zeroed by the allocator: a large store costs memory only where pixels are written, so a short
    // file that declares a huge frame does not make the process touch gigabytes.
    auto* pixels = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(size), 1));
    if (!pixels) RaiseOutOfMemory();
    FPixels.reset(pixels);
    FDataSize = size;
}

void TGIFFrame::TFreePixels::operator()(uint8_t* pixels) const { std::free(pixels); }

void TGIFFrame::ReleasePixels() {
    DropImageData();
    FPixels.reset();
    FDataSize = 0;
    FPixelsFromFile = false;
}

uint8_t* TGIFFrame::TakePixels() {
    DropImageData();
    ReleaseBitmap();
    FDataSize = 0;
    return FPixels.release();
}

bool TGIFFrame::Empty() const {
    return !FPixels || FDataSize == 0 || FDescriptor.Height == 0 || FDescriptor.Width == 0;
}

TGIFColorMap& TGIFFrame::ActiveColorTable() {
    if (FLocalColorTable.EntryCount() > 0) return FLocalColorTable;
    if (FDocument && FDocument->GlobalColorTable().EntryCount() > 0) return FDocument->GlobalColorTable();
    return FLocalColorTable;
}

void TGIFFrame::SetInterlaced(bool value) {
    if (value != Interlaced()) DropImageData();
    FDescriptor.PackedFields = static_cast<uint8_t>(value ? FDescriptor.PackedFields | GIFInterlaced
                                                          : FDescriptor.PackedFields & ~GIFInterlaced);
}

void TGIFFrame::Assign(const TPersistent* source) {
    if (source == this) return;
    if (!source) {
        Clear();
        return;
    }
    if (const auto* frame = dynamic_cast<const TGIFFrame*>(source)) {
        CopyFrame(*frame);
        return;
    }
    TGIFItem::Assign(source);
}

void TGIFFrame::CopyFrame(const TGIFFrame& source) {
    Clear();
    // A frame without pixels still holds its extensions (the comments before the trailer, say): the
    // copy keeps them.
    if (source.Empty()) {
        CopyExtensions(source);
        FEndedByZeroByte = source.FEndedByZeroByte;
        return;
    }
    // Through the geometry change, so that a smaller logical screen grows to hold the copy.
    ChangeGeometry(source.FDescriptor.Left, source.FDescriptor.Top, source.FDescriptor.Width,
                   source.FDescriptor.Height);
    FDescriptor.Separator = source.FDescriptor.Separator;
    FDescriptor.PackedFields = source.FDescriptor.PackedFields;
    FTransparent = source.FTransparent;
    AllocatePixels();
    std::memcpy(FPixels.get(), source.FPixels.get(), static_cast<size_t>(std::min(FDataSize, source.FDataSize)));
    FPixelsFromFile = source.FPixelsFromFile;
    // An empty table is cleared rather than assigned: assigning copies from a buffer that may not exist.
    if (source.FLocalColorTable.EntryCount() > 0)
        FLocalColorTable.Assign(&source.FLocalColorTable);
    else
        FLocalColorTable.Clear();
    CopyExtensions(source);
}

void TGIFFrame::CopyExtensions(const TGIFFrame& source) {
    if (source.FExtensions.Count() == 0) return;
    // Written out and read back, every extension becomes a new one of this frame.
    TMemoryStream stream;
    const_cast<TGIFExtensionList&>(source.FExtensions).SaveToStream(stream);
    const uint8_t separator = GIFImageSeparator;
    stream.WriteBuffer(&separator, 1);
    stream.SetPosition(0);
    FExtensions.LoadFromStream(stream, this);
}

}  // namespace zandrel
