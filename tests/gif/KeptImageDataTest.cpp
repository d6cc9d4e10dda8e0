// A frame's image data kept as the file held it: only when asked, only when it gave every pixel, written
// back as it was while it still gives the frame's pixels, and never once they or their frame change.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "gif/GIFDocument.h"
#include "gif/GIFFrame.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

const std::vector<uint8_t> FramePixels = {0, 1, 0, 1, 1, 0, 1, 0};

// An 8 x 4 screen with one 4 x 2 frame whose data is literal codes, which our encoder writes otherwise.
TBytes LiteralFile(const TBytes& data = LiteralImageData(FramePixels)) {
    return ScreenWithTwoColors(8, 4) + Descriptor(0, 0, 4, 2) + data + Trailer;
}

void Read(TGIFDocument& document, const TBytes& bytes, bool keep) {
    TGIFReadOptions options = document.ReadOptions;
    options.KeepImageData = keep;
    TMemoryStream stream(bytes);
    document.LoadFromStream(stream, options);
}

TBytes Saved(TGIFDocument& document) {
    TMemoryStream stream;
    document.SaveToStream(stream);
    return stream.Data();
}

TEST(KeptImageData, IsKeptOnlyWhenAskedAndWholeAndThenWrittenBackAsItWas) {
    const struct {
        const char* Name;
        TBytes File;
        bool Keep;
        bool Kept;
    } cases[] = {
        {"asked", LiteralFile(), true, true},
        {"not asked", LiteralFile(), false, false},
        // Four pixels of eight: the rest shows the fill index, which the data never gave.
        {"data short of the frame", LiteralFile(LiteralImageData({0, 1, 0, 1})), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFDocument document;
        Read(document, c.File, c.Keep);
        const TGIFFrame& frame = *document.Images().Frame(0);
        EXPECT_EQ(frame.ImageData().empty(), !c.Kept);
        if (c.Kept) {
            EXPECT_EQ(frame.ImageData(), LiteralImageData(FramePixels));
        }
        // Kept data is the file's own again; otherwise the encoder writes its own codes.
        const TBytes saved = Saved(document), data = LiteralImageData(FramePixels);
        EXPECT_EQ(std::search(saved.begin(), saved.end(), data.begin(), data.end()) != saved.end(), c.Kept);
    }
}

TEST(KeptImageData, AChangedFrameNeverWritesItsOldData) {
    const struct {
        const char* Name;
        std::function<void(TGIFDocument&, TGIFFrame&)> Change;
        bool Drops;  // the change itself lets the data go; a write through the store cannot be seen
    } cases[] = {
        {"a pixel written in the store", [](TGIFDocument&, TGIFFrame& f) { f.Pixels()[3] = 0; }, false},
        {"interlaced", [](TGIFDocument&, TGIFFrame& f) { f.SetInterlaced(true); }, true},
        {"interlaced through the flags",
         [](TGIFDocument&, TGIFFrame& f) { f.SetDescriptorFlags(f.DescriptorFlags() | GIFInterlaced); }, true},
        {"moved", [](TGIFDocument&, TGIFFrame& f) { f.SetTop(1); }, true},
        {"resized", [](TGIFDocument&, TGIFFrame& f) { f.ChangeGeometry(0, 0, 2, 2); }, true},
        {"given a local table",
         [](TGIFDocument&, TGIFFrame& f) {
             f.LocalColorTable().Add(clWhite);
             f.LocalColorTable().Add(clBlack);
         },
         true},
        {"its global table changed", [](TGIFDocument& d, TGIFFrame&) { d.GlobalColorTable().Add(RGBColor(200, 0, 0)); },
         true},
        {"pixels released", [](TGIFDocument&, TGIFFrame& f) { f.AllocatePixels(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFDocument document;
        Read(document, LiteralFile(), true);
        TGIFFrame& frame = *document.Images().Frame(0);
        ASSERT_FALSE(frame.ImageData().empty());
        c.Change(document, frame);
        EXPECT_EQ(frame.ImageData().empty(), c.Drops);
        const std::vector<uint8_t> pixels(frame.Pixels(), frame.Pixels() + frame.DataSize());
        const bool interlaced = frame.Interlaced();
        TGIFDocument copy;
        Read(copy, Saved(document), false);
        const TGIFFrame& written = *copy.Images().Frame(0);
        EXPECT_EQ(std::vector<uint8_t>(written.Pixels(), written.Pixels() + written.DataSize()), pixels);
        EXPECT_EQ(written.Interlaced(), interlaced);
    }
}

}  // namespace

}  // namespace zandrel
