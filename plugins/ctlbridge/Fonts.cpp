// Fonts: made from a face name, a point size and style flags, given to one control or to every
// control made afterwards, and shown in a small "Aa" sample button.
#include <windows.h>

#include "plugins/ctlbridge/Bridge.h"

namespace zandrel {

namespace ctlbridge {
namespace {

// Answers the font identifier, 0 when the system gave no font.
int32_t MakeFont(const std::string& face, int32_t points, bool bold, bool italic, bool underline, bool strikeOut) {
    int resolution = 96;
    if (HDC display = CreateDCA("DISPLAY", nullptr, nullptr, nullptr)) {
        resolution = GetDeviceCaps(display, LOGPIXELSY);
        DeleteDC(display);
    }
    // A negative height asks for the character height, not the cell height.
    const int height = -MulDiv(points, resolution, 72);
    // The table entry exists first, so that running out of memory cannot lose a font handle.
    Bridge->Fonts.push_back(nullptr);
    HFONT font = CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, italic, underline, strikeOut, DEFAULT_CHARSET,
                             0, 0, 0, 0, face.c_str());
    if (!font) {
        Bridge->Fonts.pop_back();
        return 0;
    }
    Bridge->Fonts.back() = font;
    return static_cast<int32_t>(Bridge->Fonts.size());
}

HFONT FontOf(int32_t id) {
    if (id < 1 || static_cast<size_t>(id) > Bridge->Fonts.size()) return nullptr;
    return Bridge->Fonts[static_cast<size_t>(id) - 1];
}

}  // namespace

void DeleteFonts() {
    for (HFONT font : Bridge->Fonts)
        if (font) DeleteObject(font);
    Bridge->Fonts.clear();
}

}  // namespace ctlbridge

using namespace ctlbridge;

CTLBRIDGE_EXPORT LoadFont_(const char* nameText, const char* sizeText, const char* stylesText) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const std::string name = plugin::CopyArgument(nameText);
        const int32_t size = plugin::Number(plugin::CopyArgument(sizeText));
        const std::string styles = plugin::CopyArgument(stylesText);
        auto on = [&](int n) { return plugin::NumberField(styles, n) == 1; };
        return Put(MakeFont(name, size, on(1), on(2), on(3), on(4)));
    });
}

CTLBRIDGE_EXPORT SetFont_(const char* controlText, const char* fontText) {
    return plugin::Guarded("", [&] {
        if (!Bridge) return "";
        const int32_t control = plugin::Number(plugin::CopyArgument(controlText));
        // An unknown font gives no font, which lets the control fall back to the system font.
        HFONT font = FontOf(plugin::Number(plugin::CopyArgument(fontText)));
        if (control == -1)
            Bridge->DefaultControlFont = font;
        else if (TControlRecord* record = FindControl(control))
            SendMessageA(record->Window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        return Empty();
    });
}

CTLBRIDGE_EXPORT Font_(const char* argument) {
    return plugin::Guarded("0", [&] {
        if (!Bridge) return "0";
        const std::string fields = plugin::CopyArgument(argument);
        const int x = plugin::NumberField(fields, 1), y = plugin::NumberField(fields, 2);
        const std::string face(plugin::Field(fields, 3));
        const int32_t size = plugin::NumberField(fields, 4);
        const bool bold = plugin::NumberField(fields, 5) == 1, italic = plugin::NumberField(fields, 6) == 1;
        const int32_t id = CreateControlAt(TControlKind::PushButton, x, y, 40, 40, "Aa");
        if (id == 0) return "0";
        if (HFONT font = FontOf(MakeFont(face, size, bold, italic, false, false)))
            SendMessageA(Bridge->Controls[id].Window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        return Put(id);
    });
}

CTLBRIDGE_EXPORT UpdateFont_(const char*) {
    return plugin::Guarded("", [] { return Bridge ? Empty() : ""; });
}

}  // namespace zandrel
