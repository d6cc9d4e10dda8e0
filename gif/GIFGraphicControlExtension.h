#pragma once
// The graphic control extension: a frame's transparency, delay and disposal.
#include <array>
#include <cstdint>

#include "gif/GIFExtension.h"

namespace zandrel {

// Disposal methods as the file stores them (3 bits; other values are kept as they are).
enum TGIFDisposal : uint8_t { dmNone = 0, dmNoDisposal = 1, dmBackground = 2, dmPrevious = 3 };

class TGIFGraphicControlExtension : public TGIFExtension {
public:
    static const TGIFExtensionClass Class;

    // Becomes the frame's control extension when the frame has none yet.
    explicit TGIFGraphicControlExtension(TGIFFrame* frame);
    ~TGIFGraphicControlExtension() override;
    const char* ClassName() const override { return "TGIFGraphicControlExtension"; }

    uint8_t ExtensionLabel() const override { return GIFGraphicControlLabel; }
    void SaveToStream(TStream& stream) override;
    // A body shorter than 6 bytes is a warning, not an error.
    void LoadFromStream(TStream& stream) override;

    bool TransparencyFlag() const { return FRecord[1] & 0x01; }
    void SetTransparencyFlag(bool flag);
    uint8_t TransparentIndex() const { return FRecord[4]; }
    // An index outside the frame's (non-empty) active table warns "Invalid color index" and stores 0.
    void SetTransparentIndex(int index);
    // Puts back an index that was held before, unchecked: one past the table (gifsicle writes those)
    // would otherwise become 0 and make that entry's colour transparent.
    void RestoreTransparentIndex(uint8_t index) { FRecord[4] = index; }
    TColor TransparentRGB() const;
    uint16_t DelayTime() const { return static_cast<uint16_t>(FRecord[2] | (FRecord[3] << 8)); }
    void SetDelayTime(uint16_t delay);
    bool UserInputFlag() const { return FRecord[1] & 0x02; }
    void SetUserInputFlag(bool flag);
    uint8_t DisposalMethod() const { return (FRecord[1] >> 2) & 0x07; }
    void SetDisposalMethod(uint8_t method);

    // The 6 bytes as held: block size, packed fields, delay (2), transparent index, terminator.
    const std::array<uint8_t, 6>& Record() const { return FRecord; }

private:
    // Makes this block the frame's control extension when it is the first to make the frame transparent.
    void GovernTransparency();
    // When this block governs its frame and loses its flag, or leaves: the first other block with
    // the flag takes over (the frame stays transparent); without one the frame is opaque, and has no
    // control extension when this one leaves.
    void HandOver(bool leaving);
    uint16_t GetDelay() const { return static_cast<uint16_t>(FRecord[2] | (FRecord[3] << 8)); }
    std::array<uint8_t, 6> FRecord{4, 0, 0, 0, 0, 0};
};

}  // namespace zandrel
