// Copy and paste of documents: the GIF and a bitmap go on the clipboard; a paste takes the GIF, or a
// bitmap, and refuses anything else. On Windows this is the system's clipboard.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Clipboard.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

constexpr unsigned TextFormat = 1;

// Two 2 x 1 frames of black and white on the two-colour screen.
void TwoFrames(TGIFImage& document) {
    LoadBytes(document, ScreenWithTwoColors(2, 1) + Descriptor(0, 0, 2, 1) + LiteralImageData({0, 1}) +
                            Descriptor(0, 0, 2, 1) + LiteralImageData({1, 0}) + Trailer);
}

std::string MessageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A clipboard that takes nothing.
class TRefusingClipboard : public TClipboard {
public:
    bool HasFormat(unsigned) override { return false; }
    std::optional<std::vector<uint8_t>> Data(unsigned) override { return std::nullopt; }
    std::vector<unsigned> Replace(std::vector<TClipboardItem> items) override {
        std::vector<unsigned> refused;
        for (const TClipboardItem& item : items) refused.push_back(item.Format);
        return refused;
    }
};

}  // namespace

TEST(Clipboard, ACopiedDocumentPastesWithAllItsFramesAndAsABitmap) {
    TGIFImage source;
    TwoFrames(source);
    source.SaveToClipboard();
    ASSERT_TRUE(Clipboard().HasFormat(GIFClipboardFormat()));
    ASSERT_TRUE(Clipboard().HasFormat(ClipboardDIBFormat));

    TGIFImage pasted;
    pasted.LoadFromClipboard();
    ASSERT_EQ(pasted.Images().Count(), 2);
    EXPECT_EQ(pasted.Images().Frame(1)->Pixel(0, 0), 1);

    // The bitmap alone is the first frame's picture.
    TGIFImage fromBitmap;
    fromBitmap.LoadFromClipboardFormat(ClipboardDIBFormat);
    ASSERT_EQ(fromBitmap.Images().Count(), 1);
    TGIFSubImage& frame = *fromBitmap.Images().Frame(0);
    ASSERT_EQ(frame.Width(), 2);
    EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(0, 0)), clBlack);
    EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(1, 0)), clWhite);

    // A bitmap that another program put there pastes too.
    TBitmap picture(3, 1, pf24bit);
    picture.SetPixel(2, 0, clWhite);
    Clipboard().Replace({{ClipboardDIBFormat, BitmapToDIB(picture)}});
    TGIFImage other;
    other.LoadFromClipboard();
    ASSERT_EQ(other.Images().Count(), 1);
    EXPECT_EQ(other.Images().Frame(0)->Width(), 3);
}

TEST(Clipboard, OtherFormatsAreRefusedAndAnEmptyDocumentCopiesNothing) {
    Clipboard().Replace({{TextFormat, {'h', 'i', 0}}});
    TGIFImage document;
    EXPECT_EQ(MessageOf([&] { document.LoadFromClipboard(); }), "Unsupported clipboard format");
    EXPECT_EQ(MessageOf([&] { document.LoadFromClipboardFormat(TextFormat); }), "Unsupported clipboard format");
    EXPECT_EQ(MessageOf([&] { document.LoadFromClipboardFormat(GIFClipboardFormat()); }),
              "Unsupported clipboard format")
        << "a format the clipboard does not hold";

    document.SaveToClipboard();
    EXPECT_TRUE(Clipboard().HasFormat(TextFormat)) << "an empty document leaves the clipboard alone";
}

TEST(Clipboard, AClipboardThatDoesNotTakeTheGifIsAnError) {
    std::unique_ptr<TClipboard> system = SetClipboard(std::make_unique<TRefusingClipboard>());
    TGIFImage document;
    TwoFrames(document);
    EXPECT_EQ(MessageOf([&] { document.SaveToClipboard(); }), "Failed to store GIF on clipboard");
    SetClipboard(std::move(system));
}

}  // namespace zandrel
