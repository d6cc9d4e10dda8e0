// Importing a true-colour bitmap with reduction settings the reduction cannot follow: refused before
// the frame changes, with an error that names the setting.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "tests/MessageOf.h"

namespace zandrel {

TEST(ImportSettings, UnusableReductionSettingsAreRefusedByName) {
    const struct {
        uint8_t method, style;
        int bits;
        const char* message;
    } cases[] = {
        {9, 0, 8, "Reduction method 9 (GivenPalette) needs a palette; a bitmap is reduced with methods 0 to 8"},
        {10, 0, 8, "Unknown reduction method 10; a bitmap is reduced with methods 0 to 8"},
        {255, 0, 8, "Unknown reduction method 255; a bitmap is reduced with methods 0 to 8"},
        {6, 7, 8, "Unknown dither style 7; dither styles are 0 to 6"},
        {7, 0, 9, "Reduction bit count must be 0 to 8"},
    };
    for (const auto& c : cases) {
        TGIFImage document;
        document.ReductionMethod = c.method;
        document.DitherStyle = c.style;
        document.ReductionBitCount = c.bits;
        TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
        frame->ChangeGeometry(0, 0, 3, 1);
        TBitmap bitmap(2, 2, pf24bit);
        EXPECT_EQ(MessageOf<GIFException>([&] { frame->Assign(&bitmap); }), c.message);
        EXPECT_EQ(frame->Width(), 3) << c.message << ": the frame is left as it was";
        // An indexed bitmap is not reduced, so the settings do not matter to it.
        TBitmap indexed(2, 2, pf8bit);
        EXPECT_NO_THROW(frame->Assign(&indexed)) << c.message;
    }
}

}  // namespace zandrel
