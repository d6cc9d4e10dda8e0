// Metafiles: the size comes from the file on every build; importing one needs Windows to play it,
// and elsewhere fails with a clear error.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "platform/Errors.h"
#include "platform/Metafile.h"
#include "platform/Streams.h"
#include "tests/LittleEndian.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {

// An enhanced metafile that draws nothing: its header, with bounds (0, 0) to (9, 4), then the end.
std::vector<uint8_t> BlankEmf() {
    std::vector<uint8_t> out;
    auto put32 = [&](uint32_t v) { PutU32(out, v); };
    put32(1);
    put32(88);  // EMR_HEADER, record size
    put32(0);
    put32(0);
    put32(9);
    put32(4);  // bounds in pixels, inclusive
    put32(0);
    put32(0);
    put32(264);
    put32(132);  // frame in 0.01 mm
    put32(0x464D4520);
    put32(0x10000);  // " EMF", version
    put32(88 + 20);
    put32(2);  // bytes, records
    put32(1);
    put32(0);  // handles (the metafile itself) and reserved, description length
    put32(0);
    put32(0);  // description offset, palette entries
    put32(1024);
    put32(768);
    put32(320);
    put32(240);  // reference device in pixels and millimetres
    put32(14);
    put32(20);
    put32(0);
    put32(16);
    put32(20);  // EMR_EOF
    return out;
}

}  // namespace

TEST(MetafileImport, TheSizeIsReadAndImportingNeedsWindows) {
    TMetafile metafile;
    TMemoryStream stream(BlankEmf());
    metafile.LoadFromStream(stream);
    EXPECT_EQ(metafile.Width(), 10);
    EXPECT_EQ(metafile.Height(), 5);

    TGIFImage document;
    document.ReductionMethod = 0;
    bool played = true;
    try {
        document.Assign(&metafile);
    } catch (const EInvalidGraphic& e) {
        played = false;
        EXPECT_STREQ(e.what(), "Metafiles can be drawn only on Windows");
    }
    if (played) {
        // Nothing painted: every pixel lets the background through.
        ASSERT_EQ(document.Images().Count(), 1);
        TGIFSubImage& frame = *document.Images().Frame(0);
        EXPECT_EQ(frame.Width(), 10);
        ASSERT_TRUE(frame.Transparent());
        EXPECT_EQ(frame.Pixel(9, 4), frame.ControlExtension()->TransparentIndex());
    }
}

TEST(MetafileImport, WhatIsNoMetafileIsRefused) {
    // A wrong signature; no handle table, which the system player would write past; more record
    // bytes than the file holds; bounds whose width overflows.
    const std::vector<std::pair<size_t, uint8_t>> damage = {{40, 'X'}, {56, 0}, {49, 1}, {19, 0x80}};
    for (const auto& [offset, value] : damage) {
        std::vector<uint8_t> bytes = BlankEmf();
        bytes[offset] = value;
        TMetafile metafile;
        TMemoryStream stream(bytes);
        EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { metafile.LoadFromStream(stream); }), "Metafile is not valid")
            << "byte " << offset << " changed";
    }
}

}  // namespace zandrel
