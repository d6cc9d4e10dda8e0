#pragma once
// One frame of a GIF document: its place on the logical screen, descriptor flags, local colour table,
// extensions and pixels (one colour index per pixel, rows top to bottom in display order).
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "gif/GIFColorMap.h"
#include "gif/GIFExtensionList.h"
#include "gif/GIFItem.h"
#include "gif/LZWDecoder.h"
#include "platform/Types.h"

namespace zandrel {

class TGIFGraphicControlExtension;

// Bits of the image descriptor's packed byte.
constexpr uint8_t GIFHasLocalColorTable = 0x80;
constexpr uint8_t GIFInterlaced = 0x40;
constexpr uint8_t GIFLocalColorTableSorted = 0x20;
constexpr uint8_t GIFLocalColorTableSizeMask = 0x07;

// The image descriptor as the file stores it.
struct TGIFImageDescriptor {
    uint8_t Separator = 0x2C;
    uint16_t Left = 0;
    uint16_t Top = 0;
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint8_t PackedFields = 0;
};

// Width times height without 32-bit overflow: a 65535 x 65535 frame holds 4294836225 pixels.
constexpr uint64_t PixelStoreSize(uint64_t width, uint64_t height) { return width * height; }

class TGIFFrame : public TGIFItem {
public:
    explicit TGIFFrame(TGIFDocument* document);
    // Leaves the document's frame list first when destroyed directly.
    ~TGIFFrame() override;
    const char* ClassName() const override { return "TGIFFrame"; }

    int RequiredVersion() const override;
    // The frame as a file holds it: SaveHead, then SaveImageData where the frame has an image.
    void SaveToStream(TStream& stream) final;
    // What comes before the image data: the extensions, the descriptor and the local table; answers
    // whether image data follows.
    bool SaveHead(TStream& stream);
    // The image data, with rows and warnings reported to the document as they come.
    void SaveImageData(TStream& stream);
    // The same image data without a word to anyone: rows is told the rows encoded so far (none: the
    // frame is encoded in one piece, the same bytes), warn what the encoder warns. It changes nothing
    // in the frame or its document, so that the writer can encode frames on several threads at once
    // and pass on what they told afterwards (RowsSaved, Warn), in order.
    void EncodeImageData(TStream& stream, const std::function<void(int)>& rows, const TGIFWarnFunc& warn) const;
    // Whether the frame is written with an image (not only its extensions).
    bool WritesImage() const;
    // Tells the document's progress that this many rows of the frame's image data are written.
    void RowsSaved(int rows);
    void LoadFromStream(TStream& stream) override;
    // Allocates the pixels (filled with the transparent index, or 0) and decodes the image data.
    void DecodePixels(TStream& stream);
    // Takes the pixels of the image data at the stream's position where they were decoded ahead (the
    // same pixels, kept data and budget as decoding them now), the stream then after the data.
    bool TakeDecodedAhead(TStream& stream);
    // Refuses, before the store is made, a frame larger than the document's pixel limit or one whose
    // image data (at the stream's position) leaves the document with too many pixels nothing fills.
    void ChargePixelBudget(TStream& stream);
    // The same for image data of dataBytes bytes that starts with this minimum code size.
    void ChargePixelBudget(uint64_t dataBytes, int minCodeSize);
    // Whether a pixel store of this many bytes is within the document's read options and the address space.
    bool StoreCanBeHeld(uint64_t bytes) const;
    // Empties extensions, local table and pixels; the size becomes 0 x 0.
    void Clear();

    // Geometry; each setter is a geometry change of one value.
    uint16_t Left() const { return FDescriptor.Left; }
    uint16_t Top() const { return FDescriptor.Top; }
    uint16_t Width() const { return FDescriptor.Width; }
    uint16_t Height() const { return FDescriptor.Height; }
    void SetLeft(uint16_t value) { ChangeGeometry(value, FDescriptor.Top, FDescriptor.Width, FDescriptor.Height); }
    void SetTop(uint16_t value) { ChangeGeometry(FDescriptor.Left, value, FDescriptor.Width, FDescriptor.Height); }
    void SetWidth(uint16_t value) { ChangeGeometry(FDescriptor.Left, FDescriptor.Top, value, FDescriptor.Height); }
    void SetHeight(uint16_t value) { ChangeGeometry(FDescriptor.Left, FDescriptor.Top, FDescriptor.Width, value); }
    TRect BoundsRect() const;
    // A new size gives a fresh zero-filled store; the logical screen grows to hold the frame, with
    // warnings when it was not empty.
    void ChangeGeometry(uint16_t left, uint16_t top, uint16_t width, uint16_t height);

    const TGIFImageDescriptor& Descriptor() const { return FDescriptor; }
    // Whether the reader gave the frame the logical screen's size because its descriptor said 0 wide
    // or 0 high; the descriptor's own size for tools that report the file as it is.
    bool SizeFromScreen() const { return FSizeFromScreen; }
    uint16_t FileWidth() const { return FSizeFromScreen ? FFileWidth : FDescriptor.Width; }
    uint16_t FileHeight() const { return FSizeFromScreen ? FFileHeight : FDescriptor.Height; }
    // Whether the pixels were decoded from a file. Its codes may give any index, whatever the colour
    // table holds (other readers show such pixels as some colour); the writer writes them back as
    // they were read rather than refusing them.
    bool PixelsFromFile() const { return FPixelsFromFile; }
    // Whether the file ended the frame's extensions with a zero byte before any image: the writer
    // puts the byte back, so that the frame reads again as a frame of its own.
    bool EndedByZeroByte() const { return FEndedByZeroByte; }
    uint8_t DescriptorFlags() const { return FDescriptor.PackedFields; }
    void SetDescriptorFlags(uint8_t flags) {
        if ((flags ^ FDescriptor.PackedFields) & GIFInterlaced) DropImageData();
        FDescriptor.PackedFields = flags;
    }

    // Pixel store.
    uint8_t* Pixels() { return FPixels.get(); }
    const uint8_t* Pixels() const { return FPixels.get(); }
    uint64_t DataSize() const { return FDataSize; }
    // Fail with "Invalid pixel coordinates" outside the frame; "Image is empty" when there are no pixels.
    uint8_t* ScanLine(int y);
    uint8_t Pixel(int x, int y);
    void NeedsPixels();
    // Refuses a store larger than the process may hold (the platform's out-of-memory error); the old
    // store is gone by then.
    void AllocatePixels();
    void ReleasePixels();
    // Gives up the pixel store (memory of std::malloc or calloc, the caller's to free with std::free),
    // with the bitmap made from it; the frame is empty afterwards. nullptr when it has none.
    uint8_t* TakePixels();
    bool Empty() const;

    // The frame's image data as the file held it (the minimum code size, the data sub-blocks and their
    // terminator), kept when the read options ask for it and the data gave every pixel without a
    // warning; empty otherwise. A change of the pixel store, rectangle, interlacing or colour table
    // drops it. The writer writes these bytes instead of encoding the pixels, once it has found that
    // they decode to exactly the pixels the frame holds now (pixels are also written through Pixels(),
    // which no frame can watch).
    const std::vector<uint8_t>& ImageData() const { return FImageData; }
    // Image data that is to stand for the frame's pixels, such as what ImageData gave before.
    void SetImageData(std::vector<uint8_t> data) { FImageData = std::move(data); }
    std::vector<uint8_t> TakeImageData();
    void DropImageData();
    // Whether the data decodes, without a warning, to exactly the pixels the frame holds now.
    bool ImageDataHolds() const;

    // Colour tables and flags.
    TGIFLocalColorMap& LocalColorTable() { return FLocalColorTable; }
    const TGIFLocalColorMap& LocalColorTable() const { return FLocalColorTable; }
    TGIFColorMap& ActiveColorTable();
    int BitsPerPixel() const { return FLocalColorTable.TableBits(); }
    int ColorResolution() const { return BitsPerPixel() - 1; }
    bool Interlaced() const { return FDescriptor.PackedFields & GIFInterlaced; }
    void SetInterlaced(bool value);

    TGIFExtensionList& Extensions() { return FExtensions; }
    const TGIFExtensionList& Extensions() const { return FExtensions; }
    bool Transparent() const { return FTransparent; }
    void SetTransparent(bool value) { FTransparent = value; }
    TGIFGraphicControlExtension* ControlExtension() const { return FControlExtension; }
    void SetControlExtension(TGIFGraphicControlExtension* extension) { FControlExtension = extension; }

    // What the graphic layer makes from the frame: the codec makes nothing, so there is nothing to
    // drop. The pixels or geometry changed (ReleaseBitmap, and ReleaseMask with it where the
    // transparent pixels may have moved), the colours changed, or the frame was read.
    virtual void ReleaseBitmap() {}
    virtual void ReleaseMask() {}
    virtual void ColorsChanged() {}
    virtual void FrameRead() {}

    // Copies in from frames (of any document).
    void Assign(const TPersistent* source) override;

protected:
    // Takes down what the frame holds, and its place in the document's list; a derived frame calls it
    // first, so that what the teardown reports reaches its own caches.
    void Dismantle();

    // The image data kept from the file: made before the colour table, which drops it when it changes,
    // so that it outlives the table.
    std::vector<uint8_t> FImageData;
    // The store and the descriptor, for a derived frame that moves pixels in place (a crop).
    struct TFreePixels {
        void operator()(uint8_t* pixels) const;
    };
    std::unique_ptr<uint8_t[], TFreePixels> FPixels;
    uint64_t FDataSize = 0;
    TGIFLocalColorMap FLocalColorTable;
    TGIFImageDescriptor FDescriptor;

private:
    void CopyFrame(const TGIFFrame& source);
    void CopyExtensions(const TGIFFrame& source);

    bool FSizeFromScreen = false;
    uint16_t FFileWidth = 0, FFileHeight = 0;
    bool FPixelsFromFile = false;
    bool FEndedByZeroByte = false;
    TGIFExtensionList FExtensions;
    bool FTransparent = false;
    TGIFGraphicControlExtension* FControlExtension = nullptr;
    bool FDismantled = false;
};

}  // namespace zandrel
