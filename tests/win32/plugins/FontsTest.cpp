// Fonts made by ctlbridge, read back from the controls with WM_GETFONT and GetObject.
#include "tests/win32/plugins/CtlBridge.h"

namespace zandrel {

namespace ctlbridgetest {
namespace {

using FontsTest = CtlBridgeTest;

// WM_GETFONT answers 0 for a control that uses the system font. GetObjectA then fails, the size
// check reports it, and the caller gets a zeroed LOGFONTA, so a control without a font shows up as
// a failed expectation here.
LOGFONTA FontOf(HWND control) {
    LOGFONTA font = {};
    HGDIOBJ handle = reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0));
    EXPECT_EQ(GetObjectA(handle, sizeof font, &font), static_cast<int>(sizeof font));
    return font;
}

// Turns points into the lfHeight a font of that size is made with. The minus sign asks for the
// height of the characters without internal leading, not of the whole cell. MulDiv rounds to the
// nearest whole number: at 96 dots per inch 12 points give -16, 10 points give -13 (from 13.33),
// and 0 stays 0, which leaves the height to the platform.
int PixelHeight(int points) {
    HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    const int resolution = GetDeviceCaps(display, LOGPIXELSY);
    DeleteDC(display);
    return -MulDiv(points, resolution, 72);
}

// The styles text holds four switches in the order bold, italic, underline, strike-out: "1|0|1|0"
// gives weight 700 and an underline, "0|1|0|1" gives italic and strike-out at weight 400. Empty
// and null texts switch nothing on.
TEST_F(FontsTest, LoadedFontHasTheFaceSizeAndStyles) {
    HWND window = NewWindow();
    struct Case {
        const char* name;
        const char* size;
        const char* styles;
        LONG height, weight;
        BYTE italic, underline, strikeOut;
    } cases[] = {
        {"Arial", "12", "1|0|1|0", PixelHeight(12), 700, 0, 1, 0},
        {"Arial", "12", "", PixelHeight(12), 400, 0, 0, 0},
        {"Tahoma", "9", "0|1|0|1", PixelHeight(9), 400, 1, 0, 1},
        {"Arial", "10", "2|x|-1", PixelHeight(10), 400, 0, 0, 0},  // only 1 switches a style on
        {"Arial", "0", nullptr, 0, 400, 0, 0, 0},                  // the platform's default height
    };
    for (const Case& c : cases) {
        const std::string font = Text(LoadFont_(c.name, c.size, c.styles));
        ASSERT_GT(std::stol(font), 0) << c.name;
        // A new label for each case, so a font left over from the case before cannot satisfy the
        // checks.
        const std::string label = Number(Id(Text_("0|0|80|20|x")));
        EXPECT_EQ(Text(SetFont_(label.c_str(), font.c_str())), "");
        const LOGFONTA got = FontOf(ControlWindow(window, std::stol(label)));
        EXPECT_STREQ(got.lfFaceName, c.name);
        EXPECT_EQ(got.lfHeight, c.height) << c.name << " " << c.size;
        EXPECT_EQ(got.lfWeight, c.weight) << c.styles;
        EXPECT_EQ(got.lfItalic, c.italic) << c.styles;
        EXPECT_EQ(got.lfUnderline, c.underline) << c.styles;
        EXPECT_EQ(got.lfStrikeOut, c.strikeOut) << c.styles;
        EXPECT_EQ(got.lfCharSet, DEFAULT_CHARSET);
    }
    // The table compares against PixelHeight itself, so this literal ties the helper to a known
    // value: 12 * 96 / 72 = 16.
    EXPECT_EQ(PixelHeight(12), -16) << "Wine's display has 96 dots per inch";
}

TEST_F(FontsTest, DefaultFontChangesOnlyForLaterControls) {
    HWND window = NewWindow();
    HWND before = ControlWindow(window, Id(Text_("0|0|80|20|before")));
    // The handle itself is kept, so the later comparison notices a replaced font even if the new
    // one had the same face.
    const HGDIOBJ original = reinterpret_cast<HGDIOBJ>(SendMessageA(before, WM_GETFONT, 0, 0));
    EXPECT_EQ(original, GetStockObject(DEFAULT_GUI_FONT));
    const std::string font = Text(LoadFont_("Courier New", "20", "1"));
    // "-1" in place of a control identifier sets the font that controls created from now on
    // receive.
    SetFont_("-1", font.c_str());
    HWND after = ControlWindow(window, Id(Text_("0|30|80|20|after")));
    EXPECT_STREQ(FontOf(after).lfFaceName, "Courier New");
    EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(before, WM_GETFONT, 0, 0)), original);
    // A font identifier that names nothing gives no font: the system font.
    const std::string label = Number(Id(Text_("0|60|80|20|y")));
    SetFont_(label.c_str(), "999");
    EXPECT_EQ(SendMessageA(ControlWindow(window, std::stol(label)), WM_GETFONT, 0, 0), 0);
    // Unknown controls and UpdateFont_ change nothing.
    EXPECT_EQ(Text(SetFont_("4242", font.c_str())), "");
    EXPECT_EQ(Text(UpdateFont_("anything")), "");
    EXPECT_EQ(Text(UpdateFont_(nullptr)), "");
    EXPECT_STREQ(FontOf(after).lfFaceName, "Courier New");
}

TEST_F(FontsTest, FontSampleIsASquareAaButtonInItsFont) {
    HWND window = NewWindow();
    // The fields are left, top, face, points, bold and italic. The width, height and caption are
    // not given, so the 40 by 40 size and "Aa" checked below come from the library.
    const std::string id = Text(Font_("10|10|Courier New|14|1|1"));
    HWND button = ControlWindow(window, std::stol(id));
    ASSERT_NE(button, nullptr);
    EXPECT_STRCASEEQ(ClassOf(button).c_str(), "Button");
    EXPECT_EQ(Style(button), 0x50030000);
    const RECT r = PlacedRect(button);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 10);
    EXPECT_EQ(r.right - r.left, 40);
    EXPECT_EQ(r.bottom - r.top, 40);
    EXPECT_EQ(Text(GetText_(id.c_str())), "Aa");
    const LOGFONTA font = FontOf(button);
    EXPECT_STREQ(font.lfFaceName, "Courier New");
    EXPECT_EQ(font.lfHeight, PixelHeight(14));
    EXPECT_EQ(font.lfWeight, 700);
    EXPECT_EQ(font.lfItalic, 1);
    EXPECT_EQ(font.lfUnderline, 0);
    // Without a parent window there is no button, and no identifier for one.
    CreateList_("0");
    EXPECT_EQ(Text(Font_("0|0|Arial|10|0|0")), "0");
}

}  // namespace
}  // namespace ctlbridgetest

}  // namespace zandrel
