#include "gif/GIFGraphicControlExtension.h"

#include "gif/GIFBytes.h"
#include "gif/GIFException.h"
#include "gif/GIFSubImage.h"

const TGIFExtensionClass TGIFGraphicControlExtension::Class = {
    "TGIFGraphicControlExtension",
    [](TGIFSubImage* frame) -> std::unique_ptr<TGIFExtension> {
        return std::make_unique<TGIFGraphicControlExtension>(frame);
    },
    nullptr};

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFSubImage* frame) : TGIFExtension(frame) {
    if (frame && !frame->ControlExtension()) frame->SetControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() {
    TGIFSubImage* frame = OwnerFrame();
    if (!frame) return;
    if (TransparencyFlag()) frame->SetTransparent(false);
    if (frame->ControlExtension() == this) frame->SetControlExtension(nullptr);
}

void TGIFGraphicControlExtension::SaveToStream(TStream& stream) {
    WriteHeader(stream);
    stream.WriteBuffer(FRecord.data(), 6);
}

void TGIFGraphicControlExtension::LoadFromStream(TStream& stream) {
    ReadHeader(stream);
    // Six bytes whatever the block size says: that is what the blocks of real files hold.
    const std::array<uint8_t, 6> before = FRecord;
    const int64_t got = stream.Read(FRecord.data(), 6);
    if (got < 6) {
        Warn(GIFWarningSeverity, "Premature end of data");
        // A body cut short says nothing: kept in part, it would be written back whole and then make
        // the frame transparent, which it does not make it now.
        FRecord = before;
        return;
    }
    if (TransparencyFlag()) GovernTransparency();
}

void TGIFGraphicControlExtension::GovernTransparency() {
    TGIFSubImage* frame = OwnerFrame();
    if (!frame) return;
    frame->SetTransparent(true);
    // A frame is transparent exactly when its control extension says so, so that everyone who asks
    // for the transparent index (rendering, the optimizer, the converter) gets the index that made it
    // transparent: a later block with the flag takes over from an earlier one without it.
    TGIFGraphicControlExtension* control = frame->ControlExtension();
    if (!control || !control->TransparencyFlag()) frame->SetControlExtension(this);
}

void TGIFGraphicControlExtension::SetTransparencyFlag(bool flag) {
    if (OwnerFrame()) OwnerFrame()->SetTransparent(flag);
    FRecord[1] = static_cast<uint8_t>(flag ? FRecord[1] | 0x01 : FRecord[1] & ~0x01);
    if (flag) GovernTransparency();
}

void TGIFGraphicControlExtension::SetTransparentIndex(int index) {
    if (OwnerFrame()) {
        const TGIFColorMap& table = OwnerFrame()->ActiveColorTable();
        if (table.EntryCount() > 0 && (index < 0 || index >= table.EntryCount())) {
            Warn(GIFWarningSeverity, "Invalid color index");
            index = 0;
        }
    }
    FRecord[4] = static_cast<uint8_t>(index);
}

TColor TGIFGraphicControlExtension::TransparentRGB() const {
    if (!OwnerFrame()) throw GIFException("Color table is empty");
    return OwnerFrame()->ActiveColorTable().ColorAt(TransparentIndex());
}

void TGIFGraphicControlExtension::SetDelayTime(uint16_t delay) { PutU16(&FRecord[2], delay); }

void TGIFGraphicControlExtension::SetUserInputFlag(bool flag) {
    FRecord[1] = static_cast<uint8_t>(flag ? FRecord[1] | 0x02 : FRecord[1] & ~0x02);
}

void TGIFGraphicControlExtension::SetDisposalMethod(uint8_t method) {
    FRecord[1] = static_cast<uint8_t>((FRecord[1] & ~0x1C) | ((method & 0x07) << 2));
}
