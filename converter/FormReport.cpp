/*
 * Turns the state of a TForm1 into lines of text, reading the controls and the working bitmap
 * without changing them.
 */
#include "converter/FormReport.h"

#include "converter/MainForm.h"
#include "platform/Errors.h"

namespace zandrel {

namespace {

// The device and custom formats have no depth of their own to print, and 15 bits is spelled out;
// the rest take their number from BitsPerPixelOf.
std::string FormatName(TPixelFormat format) {
    switch (format) {
        case pfDevice: return "device format";
        case pfCustom: return "custom format";
        case pf15bit: return "15 bits per pixel";
        default: return Format("%d bits per pixel", BitsPerPixelOf(format));
    }
}

const char* OnOff(bool value) { return value ? "on" : "off"; }

}  // namespace

std::string DescribeForm(const TForm1& form) {
    std::string text = "Caption: " + form.Caption() + "\n";
    // The bitmap is null before FormCreate and after FormClose, and empty until a file is loaded.
    if (const TBitmap* bitmap = form.WorkBitmap(); bitmap && !bitmap->Empty())
        text += Format("Picture: %d x %d, %s\n", bitmap->Width(), bitmap->Height(),
                       FormatName(bitmap->PixelFormat()).c_str());
    else
        text += "Picture: none\n";
    text += Format("Transparent: %s\n", OnOff(form.chkTransparent.Checked()));
    text += Format("Interlaced: %s\n", OnOff(form.chkInterlaced.Checked()));
    const TColor color = form.panTransparentColor.Color();
    // Two hex digits each, red first: 255, 128, 0 gives #FF8000.
    text += Format("Tr. color: #%02X%02X%02X\n", RedOf(color), GreenOf(color), BlueOf(color));
    return text;
}

}  // namespace zandrel
