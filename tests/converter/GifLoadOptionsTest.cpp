// What loading a GIF file tells the window, with the real codecs: the transparency of frames whose
// graphic control extensions disagree, and the options an empty file sets before it fails.
#include "converter/GifFiles.h"
#include "converter/MainForm.h"
#include "frames/GIFImage.h"
#include "tests/converter/ConverterFixtures.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// Builds two-pixel GIFs in memory and checks which transparency options come out of them, first
// through the decoder and the load and save functions, then through the form's controls. FrameWith
// puts the bytes together, the first test takes them through load, save and reload, and the
// fixture's form takes them through LoadGifFile. The form keeps its state from one load to the
// next, so the last test depends on its order of loads: a transparent file goes first, so that a
// reset option, or one left alone, can be told apart.
constexpr TColor White = 0xFFFFFF;

// A 2 x 1 frame of black (0) and white (1); its extensions are given.
TBytes FrameWith(const TBytes& extensions) {
    return ScreenWithTwoColors(2, 1) + extensions + Descriptor(0, 0, 2, 1) + LiteralImageData({0, 1}) + Trailer;
}

}  // namespace

// Pixel 1 is white and the first flagged block in each case names index 1, so white must be
// reported. In the third case both blocks carry the flag, with indices 1 and 0, and the first one
// wins: a reader that let the last one win would report black.
TEST(GifTransparency, TheBlockThatMakesAFrameTransparentGivesItsIndex) {
    const struct {
        const char* name;
        TBytes extensions;
    } cases[] = {
        {"only block", ControlBlock(0x01, 0, 1)},
        {"second block", ControlBlock(0x00, 0, 0) + ControlBlock(0x01, 0, 1)},
        {"first of two with the flag", ControlBlock(0x01, 0, 1) + ControlBlock(0x01, 0, 0)},
    };
    TTempFolder folder;
    for (const auto& c : cases) {
        TGIFImage document;
        LoadBytes(document, FrameWith(c.extensions));
        TGIFSubImage& frame = *document.Images().Frame(0);
        ASSERT_TRUE(frame.Transparent()) << c.name;
        ASSERT_TRUE(frame.ControlExtension()) << c.name;
        EXPECT_TRUE(frame.ControlExtension()->TransparencyFlag()) << c.name;
        EXPECT_EQ(frame.ControlExtension()->TransparentIndex(), 1) << c.name;
        ASSERT_TRUE(frame.HasMask()) << c.name << ": the white pixel is masked";

        // The converter ticks Transparent, shows white, and saving again keeps white transparent.
        const std::string in = folder.Path("in.gif"), out = folder.Path("out.gif");
        WriteFile(in, FrameWith(c.extensions));
        TBitmap bitmap;
        TGifLoadInfo info;
        LoadGifIntoBitmap(in, bitmap, info);
        EXPECT_TRUE(info.Transparent) << c.name;
        EXPECT_EQ(info.TransparentColor, White) << c.name;
        // The loaded colour is set on the bitmap as a fixed choice and also passed to the save, so
        // both name white. The reload goes into a fresh bitmap and info, which hold nothing from
        // the first load.
        bitmap.SetTransparent(true);
        bitmap.SetTransparentMode(TTransparentMode::tmFixed);
        bitmap.SetTransparentColor(info.TransparentColor);
        SaveBitmapAsGif(bitmap, out, true, info.TransparentColor, false);
        TGifLoadInfo again;
        TBitmap reloaded;
        LoadGifIntoBitmap(out, reloaded, again);
        EXPECT_TRUE(again.Transparent) << c.name;
        EXPECT_EQ(again.TransparentColor, White) << c.name;
    }
}

namespace {

class TGifWindowTest : public TConverterTest {
protected:
    void SetUp() override {
        TConverterTest::SetUp();
        StartWith({});
        Form = std::make_unique<TForm1>(&DefaultImageFiles());
        Application().CreateForm(*Form);
    }
    std::unique_ptr<TForm1> Form;
};

}  // namespace

TEST_F(TGifWindowTest, AGifWithoutFramesSetsTheOptionsBeforeFailing) {
    const std::string transparent = File("t.gif", FrameWith(ControlBlock(0x01, 0, 1)));
    Form->LoadGifFile(transparent);
    ASSERT_TRUE(Form->chkTransparent.Checked());
    ASSERT_TRUE(Form->panTransparentColor.Visible());

    // A screen with its colour table but no image: there is no first frame to take, so the load
    // ends in EListError after the options were reset.
    const std::string empty = File("empty.gif", ScreenWithTwoColors(2, 1) + Trailer);
    EXPECT_THROW(Form->LoadGifFile(empty), EListError);
    EXPECT_FALSE(Form->chkTransparent.Checked());
    EXPECT_FALSE(Form->panTransparentColor.Visible());
    EXPECT_FALSE(Form->lblTransp_Color.Visible());
    EXPECT_EQ(Form->CurrentFile(), empty);
    EXPECT_EQ(Form->WorkBitmap()->Width(), 2) << "the picture shown stays";

    // A file that cannot be read changes no option.
    Form->LoadGifFile(transparent);
    // Three bytes end inside the signature, so reading fails before any option is known. The
    // transparent file was loaded again just above to give the tick something to lose.
    EXPECT_THROW(Form->LoadGifFile(File("bad.gif", {'G', 'I', 'F'})), EInvalidGraphic);
    EXPECT_TRUE(Form->chkTransparent.Checked());
}

}  // namespace zandrel
