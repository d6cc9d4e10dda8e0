// A frame's rendered bitmap shows the colours of the table it was built from; changing any table
// the frame draws from must drop that bitmap so that the next rendering uses the new colours.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"

namespace zandrel {

namespace {

constexpr TColor Red = 0x0000FF;
constexpr TColor Green = 0x00FF00;
constexpr TColor Blue = 0xFF0000;

// A 2 x 1 frame of index 0 drawn from a global table whose entry 0 is red.
TGIFSubImage& RedFrame(TGIFImage& document) {
    document.DisplayOptions = 0;  // plain rendering: pixels stay the frame's own indices
    document.GlobalColorTable().Add(Red);
    document.GlobalColorTable().Add(Blue);
    auto frame = std::make_unique<TGIFSubImage>(&document);
    frame->SetWidth(2);
    frame->SetHeight(1);
    return *document.AddFrame(std::move(frame));
}

}  // namespace

TEST(ColorTableCache, EveryTableChangeReleasesTheRenderingBuiltFromIt) {
    struct {
        const char* name;
        std::function<void(TGIFImage&, TGIFSubImage&)> change;
        TColor expected;
    } cases[] = {
        {"local table given", [](TGIFImage&, TGIFSubImage& f) { f.LocalColorTable().Add(Green); }, Green},
        {"global entry set", [](TGIFImage& d, TGIFSubImage&) { d.GlobalColorTable().SetColorAt(0, Green); }, Green},
        {"global entry deleted", [](TGIFImage& d, TGIFSubImage&) { d.GlobalColorTable().Delete(0); }, Blue},
    };
    for (const auto& c : cases) {
        TGIFImage document;
        TGIFSubImage& frame = RedFrame(document);
        ASSERT_EQ(frame.Bitmap()->GetPixel(0, 0), Red) << c.name;
        ASSERT_TRUE(document.Bitmap()) << c.name;
        c.change(document, frame);
        EXPECT_FALSE(frame.HasBitmap()) << c.name;
        EXPECT_EQ(frame.Bitmap()->GetPixel(0, 0), c.expected) << c.name;
        EXPECT_EQ(document.Bitmap()->GetPixel(1, 0), c.expected) << c.name << ": the document's bitmap too";
    }
}

TEST(ColorTableCache, LocalTableChangeKeepsOtherFramesRendering) {
    TGIFImage document;
    TGIFSubImage& first = RedFrame(document);
    auto other = std::make_unique<TGIFSubImage>(&document);
    other->SetWidth(1);
    other->SetHeight(1);
    TGIFSubImage& second = *document.AddFrame(std::move(other));
    first.Bitmap();
    second.Bitmap();
    second.LocalColorTable().Add(Green);
    EXPECT_TRUE(first.HasBitmap());
    EXPECT_FALSE(second.HasBitmap());
}

}  // namespace zandrel
