#include "gif/GIFGraphicControlExtension.h"

#include "gif/GIFBytes.h"
#include "gif/GIFException.h"
#include "gif/GIFExtensionList.h"
#include "gif/GIFFrame.h"
#include "gif/GIFReadOptions.h"

namespace zandrel {

const TGIFExtensionClass TGIFGraphicControlExtension::Class = {
    "TGIFGraphicControlExtension",
    [](TGIFFrame* frame) -> std::unique_ptr<TGIFExtension> {
        return std::make_unique<TGIFGraphicControlExtension>(frame);
    },
    nullptr};

TGIFGraphicControlExtension::TGIFGraphicControlExtension(TGIFFrame* frame) : TGIFExtension(frame) {
    if (frame && !frame->ControlExtension()) frame->SetControlExtension(this);
}

TGIFGraphicControlExtension::~TGIFGraphicControlExtension() { HandOver(true); }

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
        if (!ReadOptionsOf(FDocument).Quirks.ShortControlBlock) throw GIFException("Premature end of data");
        Warn(GIFWarningSeverity, "Premature end of data");
        // A body cut short says nothing: kept in part, it would be written back whole and then make
        // the frame transparent, which it does not make it now.
        FRecord = before;
        return;
    }
    if (TransparencyFlag()) GovernTransparency();
}

void TGIFGraphicControlExtension::GovernTransparency() {
    TGIFFrame* frame = OwnerFrame();
    if (!frame) return;
    frame->SetTransparent(true);
    // A frame is transparent exactly when its control extension says so, so that everyone who asks
    // for the transparent index (rendering, the optimizer, the converter) gets the index that made it
    // transparent: a later block with the flag takes over from an earlier one without it.
    TGIFGraphicControlExtension* control = frame->ControlExtension();
    if (!control || !control->TransparencyFlag()) frame->SetControlExtension(this);
}

void TGIFGraphicControlExtension::HandOver(bool leaving) {
    TGIFFrame* frame = OwnerFrame();
    // Only the block that governs the frame decides for it; any other may change or go freely.
    if (!frame || frame->ControlExtension() != this) return;
    TGIFGraphicControlExtension* flagged = nullptr;
    const TGIFExtensionList& extensions = frame->Extensions();
    for (int k = 0; k < extensions.Count() && !flagged; ++k) {
        auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extensions.Extension(k));
        if (control && control != this && control->TransparencyFlag()) flagged = control;
    }
    // A remaining block with the flag keeps the frame transparent, as it is written.
    frame->SetTransparent(flagged != nullptr);
    TGIFGraphicControlExtension* next = flagged ? flagged : leaving ? nullptr : this;
    if (next == this) return;
    frame->SetControlExtension(next);
    // The mask was made for the transparent index of the block that governed.
    frame->ReleaseMask();
}

void TGIFGraphicControlExtension::SetTransparencyFlag(bool flag) {
    FRecord[1] = static_cast<uint8_t>(flag ? FRecord[1] | 0x01 : FRecord[1] & ~0x01);
    if (flag)
        GovernTransparency();
    else
        HandOver(false);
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

}  // namespace zandrel
