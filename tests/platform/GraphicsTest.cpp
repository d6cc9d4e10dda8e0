/*
 * Checks the ground that picture classes share: the registry of file formats, the error for an
 * impossible assignment, change notification, the fixed palettes and the numbering of clipboard
 * formats. Fake graphics without any picture stand in for real ones, so the registry and the base
 * class are tested without a decoder.
 */
#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Graphics.h"
#include "platform/Palette.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {

// Overrides just enough of TGraphic to be created: it reports itself empty with size 0 and ignores
// drawing, resizing and loading.
class TFakeGraphic : public TGraphic {
public:
    const char* ClassName() const override { return "TFakeGraphic"; }
    void Draw(TCanvas&, const TRect&) override {}
    bool Empty() const override { return true; }
    int Width() const override { return 0; }
    int Height() const override { return 0; }
    void SetWidth(int) override {}
    void SetHeight(int) override {}
    void LoadFromStream(TStream&) override {}
    void SaveToStream(TStream& s) override { s.WriteBuffer("fake", 4); }
};
class TFakeSub : public TFakeGraphic {
public:
    // Error messages name an object through ClassName, so the subclass needs its own answer to be
    // told apart from its base.
    const char* ClassName() const override { return "TFakeSub"; }
};
class TOther : public TFakeGraphic {};

TEST(PictureFormats, FilterListsTheClassAndItsDescendants) {
    TPictureFormats::Register("FAKE", "Fake Image", [] { return std::make_unique<TFakeGraphic>(); });
    TPictureFormats::Register("sub", "Sub Image", [] { return std::make_unique<TFakeSub>(); });
    // Each format gives a description and a pattern joined by '|', in the order of registration
    // here.
    EXPECT_EQ(TPictureFormats::Filter<TFakeGraphic>(), "Fake Image (*.fake)|*.fake|Sub Image (*.sub)|*.sub");
    EXPECT_EQ(TPictureFormats::Filter<TFakeSub>(), "Sub Image (*.sub)|*.sub");
    EXPECT_EQ(TPictureFormats::DefaultExtension<TFakeGraphic>(), "fake") << "extensions are kept in lower case";
    // The lookup accepts a leading dot and ignores case.
    ASSERT_NE(TPictureFormats::Find(".Fake"), nullptr);
    EXPECT_NE(dynamic_cast<TFakeSub*>(TPictureFormats::CreateForFile("/x.y/pic.SUB").get()), nullptr);
    // The dot belongs to the folder, so the file has no extension and no graphic is created.
    EXPECT_EQ(TPictureFormats::CreateForFile("/x.fake/noextension"), nullptr);
    // Removing the base class takes the subclass's format with it, which is why the filter ends up
    // empty.
    TPictureFormats::Unregister<TFakeGraphic>();
    EXPECT_EQ(TPictureFormats::Filter<TFakeGraphic>(), "");
}

TEST(Persistent, UnknownSourcesAreAConversionErrorNamingBothClasses) {
    TFakeGraphic target;
    TFakeSub source;
    // Being derived from the target's class does not make a source assignable. A null source is
    // reported as "nil".
    EXPECT_EQ(MessageOf<EConvertError>([&] { target.Assign(&source); }), "Cannot assign a TFakeSub to a TFakeGraphic");
    EXPECT_EQ(MessageOf<EConvertError>([&] { target.Assign(nullptr); }), "Cannot assign a nil to a TFakeGraphic");
}

TEST(Graphic, ChangeNotificationsAndModifiedFlag) {
    TFakeGraphic graphic;
    int changes = 0;
    graphic.OnChange = [&](TObject* sender) {
        EXPECT_EQ(sender, &graphic);
        ++changes;
    };
    graphic.SetTransparent(true);
    // The repeated call must neither notify nor count.
    graphic.SetTransparent(true);
    EXPECT_EQ(changes, 1) << "setting the same value is no change";
    EXPECT_TRUE(graphic.Modified());
    graphic.SetModified(false);
    EXPECT_FALSE(graphic.Modified());
}

TEST(Palettes, FixedTablesAreTheSameOnEveryBuild) {
    const auto stock = StockDefaultPalette();
    ASSERT_EQ(stock->Count(), 20);
    EXPECT_EQ(stock->Version, 0x300);
    EXPECT_EQ(stock->ColorOf(0), RGBColor(0, 0, 0));
    EXPECT_EQ(stock->ColorOf(7), RGBColor(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(stock->ColorOf(13), RGBColor(0xFF, 0, 0));
    EXPECT_EQ(stock->ColorOf(19), RGBColor(0xFF, 0xFF, 0xFF));

    const auto halftone = CreateHalftonePalette();
    ASSERT_EQ(halftone->Count(), 256);
    // The 20 stock colours are split around the table: 0 to 9 stay in front, and 10 to 19 move to
    // 246 to 255. Between them, the 216 entries from 10 to 225 run from black to white.
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(halftone->Entries[i], stock->Entries[i]);
        EXPECT_EQ(halftone->Entries[246 + i], stock->Entries[10 + i]);
    }
    EXPECT_EQ(halftone->ColorOf(10), RGBColor(0, 0, 0));
    EXPECT_EQ(halftone->ColorOf(10 + 215), RGBColor(255, 255, 255));
}

TEST(ClipboardFormats, ANameAlwaysAnswersTheSameNumber) {
    const unsigned gif = RegisterClipboardFormatName("GIF Image");
    EXPECT_EQ(RegisterClipboardFormatName("GIF Image"), gif);
    EXPECT_NE(RegisterClipboardFormatName("Other"), gif);
    // Windows numbers registered formats from 0xC000 upwards, apart from its predefined ones.
    EXPECT_GE(gif, 0xC000u);
}

}  // namespace

}  // namespace zandrel
