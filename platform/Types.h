#pragma once
// Small value types shared by the whole platform layer: colours, rectangles, the object base.
#include <cstdint>
#include <functional>
#include <string>

namespace zandrel {

// A colour: red in bits 0-7, green 8-15, blue 16-23. The top byte may carry a flag.
using TColor = uint32_t;

constexpr TColor clNone = 0x1FFFFFFF;
constexpr TColor clDefault = 0x20000000;
// Flag in a bitmap's reported transparent colour when the colour was picked automatically.
constexpr TColor clTransparentAutoFlag = 0x02000000;
constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
// The button-face colour of the classic desktop scheme.
constexpr TColor clBtnFace = 0xC0C0C0;

constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
constexpr uint8_t RedOf(TColor c) { return static_cast<uint8_t>(c); }
constexpr uint8_t GreenOf(TColor c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t BlueOf(TColor c) { return static_cast<uint8_t>(c >> 16); }

struct TPoint {
    int X = 0;
    int Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    friend bool operator==(const TRect&, const TRect&) = default;
};

constexpr TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }

// Base of the platform's objects: a class name for messages such as "Cannot assign a %s to a %s".
class TObject {
public:
    virtual ~TObject() = default;
    virtual const char* ClassName() const { return "TObject"; }
};

using TNotifyEvent = std::function<void(TObject* sender)>;

// An object that can copy itself from another. Assign asks the source to copy itself here when this
// class does not know the source; when neither side knows the other it fails with the conversion error.
class TPersistent : public TObject {
public:
    const char* ClassName() const override { return "TPersistent"; }
    virtual void Assign(const TPersistent* source) {
        if (source) {
            source->AssignTo(*this);
            return;
        }
        RaiseAssignErrorFor(nullptr);
    }

protected:
    virtual void AssignTo(TPersistent& dest) const { dest.RaiseAssignErrorFor(this); }
    [[noreturn]] void RaiseAssignErrorFor(const TPersistent* source) const;
};

}  // namespace zandrel
