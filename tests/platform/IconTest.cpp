// Reading icons: every depth with its AND mask or alpha, the picture framework's registration, and
// damaged files refused with a clear error.
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Icon.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/platform/IconTestFiles.h"

namespace zandrel {

namespace {

// Red and Blue have only components of 0 and 255, which survive the cut to 5 bits: 255 >> 3 is 31,
// and 31 * 8 + 7 is 255 again. Grey is the one that shows rounding: 136 >> 3 is 17, and 17 * 8 +
// (17 >> 2) is 140.
constexpr TColor Red = RGBColor(255, 0, 0), Blue = RGBColor(0, 0, 255), Grey = RGBColor(136, 136, 136);

// An error raised while loading passes through to the caller, which is how the damaged files below
// are checked.
std::unique_ptr<TIcon> Read(const std::vector<uint8_t>& bytes) {
    auto icon = std::make_unique<TIcon>();
    TMemoryStream stream(bytes);
    icon->LoadFromStream(stream);
    return icon;
}

// Mask rows hold one bit a pixel with the leftmost in the top bit, so x = 2 is read by shifting
// byte 0 right by 5. A set bit means transparent.
bool MaskBit(const TIcon& icon, int x, int y) { return (icon.Mask().ScanLine(y)[x / 8] >> (7 - x % 8)) & 1; }

}  // namespace

TEST(Icon, EveryDepthGivesItsColoursAndMask) {
    // 3 x 2: the top-right pixel transparent; 1 bit holds only two colours.
    const std::vector<bool> corner = {false, false, true, false, false, false};
    const std::vector<TColor> two = {clBlack, clWhite, clWhite, clWhite, clBlack, clBlack};
    // Four different colours fill a 2-bit palette exactly. The transparent pixel is white here and
    // in the list above, and its colour must be read back as well as its mask bit.
    const std::vector<TColor> four = {Red, Blue, clWhite, Grey, Blue, Red};
    for (int bits : {1, 2, 4, 8, 16, 24, 32}) {
        TIcoPicture picture;
        picture.Bits = bits;
        picture.Width = 3;
        picture.Height = 2;
        picture.Colours = bits == 1 ? two : four;
        // Alpha stays empty, so at 32 bits each fourth byte is 0 and the AND mask has to decide.
        picture.Transparent = corner;
        const std::unique_ptr<TIcon> read = Read(MakeIco(picture));
        const TIcon& icon = *read;
        ASSERT_EQ(icon.Width(), 3) << bits;
        ASSERT_EQ(icon.Height(), 2) << bits;
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const size_t p = static_cast<size_t>(y) * 3 + x;
                // 16 bits keep 5 bits a component, widened by repeating the top bits: 136 comes back as 140.
                const TColor expected =
                    bits == 16 && picture.Colours[p] == Grey ? RGBColor(140, 140, 140) : picture.Colours[p];
                // The top byte is masked off, so only the three colour components are compared.
                EXPECT_EQ(icon.Picture().GetPixel(x, y) & 0xFFFFFF, expected) << bits << " bits at " << x << "," << y;
                EXPECT_EQ(MaskBit(icon, x, y), corner[p]) << bits << " bits at " << x << "," << y;
            }
    }
}

TEST(Icon, AlphaDecidesWhereAThirtyTwoBitImageHasIt) {
    TIcoPicture picture;
    picture.Bits = 32;
    picture.Width = 4;
    picture.Height = 1;
    picture.Colours = {Red, Red, Red, Red};
    picture.Transparent = {true, false, false, false};  // the AND mask is ignored when alpha is there
    // 127 and 128 stand on either side of the limit: 127 reads as transparent, 128 as opaque.
    picture.Alpha = {255, 0, 127, 128};
    picture.WithAndMask = false;
    const std::unique_ptr<TIcon> read = Read(MakeIco(picture));
    const TIcon& icon = *read;
    EXPECT_FALSE(MaskBit(icon, 0, 0));
    EXPECT_TRUE(MaskBit(icon, 1, 0));
    EXPECT_TRUE(MaskBit(icon, 2, 0));
    EXPECT_FALSE(MaskBit(icon, 3, 0));
}

TEST(Icon, IsRegisteredAndDamagedFilesAreRefused) {
    const TFileFormat* format = TPictureFormats::Find("ICO");
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->Description, "Icon");
    EXPECT_NE(dynamic_cast<TIcon*>(format->Factory().get()), nullptr);

    TIcoPicture picture;
    picture.Colours = {Red, Blue, Blue, Red};
    picture.Transparent = {false, false, false, false};
    const std::vector<uint8_t> good = MakeIco(picture);
    // Works on a copy, so each case has one fault. Offset 2 is the file's type, 4 the image count,
    // 21 the top byte of the image offset (22 becomes 0x40000016), and 22 onwards the image's own
    // header.
    auto changed = [&](size_t at, uint8_t value) {
        std::vector<uint8_t> bytes = good;
        bytes[at] = value;
        return bytes;
    };
    // The good image is 2 x 2 at 8 bits: 8 bytes of colour rows, then 8 of mask. Cutting 9 bytes
    // therefore loses the whole mask and one byte of the colours.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"a cursor's type", changed(2, 2)},
        {"no images", changed(4, 0)},
        {"image offset past the end", changed(21, 0x40)},
        {"truncated pixels", std::vector<uint8_t>(good.begin(), good.end() - 9)},
        {"compressed", changed(22 + 16, 1)},
        {"12 bits a pixel", changed(22 + 14, 12)},
        {"PNG image",
         [&] {
             std::vector<uint8_t> bytes = good;
             // Overwrites the header size of 40 with the first bytes of a PNG signature.
             bytes[22] = 0x89, bytes[23] = 'P', bytes[24] = 'N', bytes[25] = 'G';
             return bytes;
         }()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageOf<EInvalidGraphic>([&] { Read(c.bytes); }), "Icon image is not valid") << c.name;
    }
}

}  // namespace zandrel
