// What a document may hold: frames pass the pixel limit one by one, and their pixels that no data
// can fill pass it only all together; frames whose data fills them never add up to a refusal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/GIFDocument.h"
#include "gif/GIFPixelBudget.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

void U16(TBytes& b, int v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A screen of width x height with frames of its size: each frame's data fills every pixel, or holds
// a single pixel (clear, index 0, end).
TBytes Frames(int width, int height, int count, bool filled) {
    TBytes b = {'G', 'I', 'F', '8', '9', 'a'};
    U16(b, width);
    U16(b, height);
    b.insert(b.end(), {0x80, 0, 0, 0, 0, 0, 255, 255, 255});
    const TBytes data =
        filled ? LiteralImageData(std::vector<uint8_t>(size_t(width) * height, 1)) : TBytes{2, 2, 0x44, 0x01, 0};
    for (int i = 0; i < count; ++i) {
        b.push_back(0x2C);
        U16(b, 0);
        U16(b, 0);
        U16(b, width);
        U16(b, height);
        b.push_back(0);
        b.insert(b.end(), data.begin(), data.end());
    }
    return b + Trailer;
}

std::string Read(const TBytes& file, int64_t limit, bool pixels) {
    TGIFDocument document;
    document.PixelBudget.SetLimit(limit);
    document.ReadPixels = pixels;
    TMemoryStream stream(file);
    try {
        document.LoadFromStream(stream);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

}  // namespace

TEST(PixelBudget, FramesPassTheLimitAloneAndUnfilledPixelsTogether) {
    const int64_t limit = 256 * 256;
    struct TCase {
        const char* Name;
        TBytes File;
        int64_t Limit;
        std::string Message;
    };
    const TCase cases[] = {
        {"ten filled frames, ten times the limit", Frames(256, 256, 10, true), limit, ""},
        {"one frame cut short", Frames(256, 256, 1, false), limit, ""},
        {"frames cut short, together past the limit", Frames(256, 256, 10, false), limit,
         "Frame of 256 x 256 pixels is too large for its data: the pixels no data fills pass the pixel limit of "
         "65536 pixels"},
        {"the same under a raised limit", Frames(256, 256, 10, false), 10 * limit, ""},
        {"a frame past the limit", Frames(512, 256, 1, true), limit,
         "Frame of 512 x 256 pixels is too large for the pixel limit of 65536 pixels"},
        {"the same under a raised limit", Frames(512, 256, 1, true), 2 * limit, ""},
    };
    for (const TCase& c : cases)
        for (const bool pixels : {true, false})
            EXPECT_EQ(Read(c.File, c.Limit, pixels), c.Message) << c.Name << (pixels ? "" : ", without pixels");
}

TEST(PixelBudget, DataFillsAtMostOneTableStringPerCode) {
    EXPECT_EQ(GIFFillablePixels(0, 2), 0u);
    EXPECT_EQ(GIFFillablePixels(3, 2), 8 * 4096u);  // 24 bits: eight codes of 3 bits
    EXPECT_EQ(GIFFillablePixels(3, 7), 3 * 4096u);  // 8-bit codes at least
    EXPECT_EQ(GIFFillablePixels(1000, 12), 0u);     // codes no decoder reads
    EXPECT_EQ(GIFFillablePixels(1, 0), 8 * 4096u);  // the narrowest codes, one bit
}

TEST(PixelBudget, SurfacesAreRefusedByName) {
    TGIFPixelBudget budget(100);
    EXPECT_NO_THROW(budget.CheckSurface(10, 10, "Logical screen"));
    try {
        budget.CheckSurface(11, 10, "Logical screen");
        ADD_FAILURE() << "a surface past the limit was let through";
    } catch (const GIFException& e) {
        EXPECT_STREQ(e.what(), "Logical screen of 11 x 10 pixels is too large for the pixel limit of 100 pixels");
    }
    // What filled pixels earn is given back to later surfaces.
    budget.ChargeUnfilled(90, 10, 10, "Picture");
    budget.ChargeUnfilled(-50, 10, 10, "Picture");
    EXPECT_NO_THROW(budget.ChargeUnfilled(60, 10, 10, "Picture"));
    EXPECT_THROW(budget.ChargeUnfilled(1, 10, 10, "Picture"), GIFException);
    EXPECT_EQ(budget.Unfilled(), 100);
}

}  // namespace zandrel
