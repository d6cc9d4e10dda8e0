#include "platform/win32/PicturePreview.h"

#include <algorithm>
#include <cstdio>

#include "platform/Canvas.h"
#include "platform/Graphics.h"
#include "platform/Threads.h"
#include "platform/win32/DIBInfo.h"
#include "platform/win32/DialogPlacement.h"

namespace zandrel {

void BlitBitmap(HDC dc, int x, int y, const TBitmap& bitmap) {
    if (bitmap.Empty() || bitmap.PixelFormat() != pf24bit) return;
    const int width = bitmap.Width(), height = bitmap.Height(), stride = bitmap.RowStride();
    // SetDIBitsToDevice takes one buffer, so the rows are gathered into a single block that keeps
    // the bitmap's own stride.
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * static_cast<size_t>(height));
    for (int row = 0; row < height; ++row)
        std::copy_n(bitmap.ScanLine(row), stride, bits.data() + static_cast<size_t>(row) * stride);
    BITMAPINFO info = TopDownRGB24Info(width, height);
    SetDIBitsToDevice(dc, x, y, width, height, 0, 0, 0, height, bits.data(), &info, DIB_RGB_COLORS);
}

namespace {

// An in-memory child template for the explorer-style dialog (dialog units): the standard controls
// where "stc32" is, the preview to its right.
class TTemplateWriter {
public:
    explicit TTemplateWriter(std::vector<WORD>& out) : FOut(out) {}
    // The style must not include DS_SETFONT, since no font fields are written after the title. The
    // header comes to 12 WORDs, so the first item needs no padding.
    void Dialog(DWORD style, WORD count, short cx, short cy) {
        Dword(style);
        Dword(0);
        FOut.push_back(count);
        FOut.insert(FOut.end(), {0, 0, static_cast<WORD>(cx), static_cast<WORD>(cy)});
        FOut.insert(FOut.end(), {0, 0, 0});  // no menu, default class, no title
    }
    // An item with empty text takes 13 WORDs, so the next one starts after one WORD of padding.
    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, const wchar_t* text) {
        while (FOut.size() % 2) FOut.push_back(0);  // items start on DWORD boundaries
        Dword(style);
        Dword(0);
        FOut.insert(FOut.end(),
                    {static_cast<WORD>(x), static_cast<WORD>(y), static_cast<WORD>(cx), static_cast<WORD>(cy), id});
        FOut.insert(FOut.end(), {0xFFFF, 0x0082});  // the STATIC class
        for (const wchar_t* c = text; *c; ++c) FOut.push_back(static_cast<WORD>(*c));
        FOut.push_back(0);
        FOut.push_back(0);  // no creation data
    }

private:
    void Dword(DWORD value) {
        FOut.push_back(LOWORD(value));
        FOut.push_back(HIWORD(value));
    }
    std::vector<WORD>& FOut;
};

constexpr int Stc32 = 0x45F;
// Serves an animation's calls into the dialog's thread.
constexpr UINT_PTR AnimationTimer = 1;
constexpr UINT AnimationTimerMs = 10;

}  // namespace

TPicturePreview::TPicturePreview() = default;
TPicturePreview::~TPicturePreview() { Release(); }

// May be called repeatedly: a second call finds no timer and no picture. OnChange is cleared
// first, so calls served while the picture is being destroyed no longer invalidate the control.
void TPicturePreview::Release() {
    if (FTimer && FDialog) KillTimer(FDialog, AnimationTimer);
    FTimer = false;
    if (!FPicture) return;
    FPicture->OnChange = nullptr;
    // A GIF's destructor stops its painters and waits for their threads, serving their calls here.
    FPicture.reset();
}

void TPicturePreview::Prepare(OPENFILENAMEA& ofn) {
    FTemplate.clear();
    TTemplateWriter writer(FTemplate);
    // The count of 3 must match the number of Item calls below.
    writer.Dialog(WS_CHILD | WS_CLIPSIBLINGS | DS_3DLOOK | DS_CONTROL, 3, 84, 80);
    // This hidden placeholder tells the dialog where its standard controls go; the system shifts
    // the preview controls when those need more room than it has.
    writer.Item(WS_CHILD, 0, 0, 4, 80, Stc32, L"");
    writer.Item(WS_CHILD | WS_VISIBLE | SS_OWNERDRAW | WS_BORDER, 6, 28, 76, 60, PictureId, L"");
    writer.Item(WS_CHILD | WS_VISIBLE | SS_CENTER, 6, 16, 76, 10, SizeId, L"(None)");
    ofn.Flags |= OFN_ENABLEHOOK | OFN_ENABLETEMPLATEHANDLE;
    // With OFN_ENABLETEMPLATEHANDLE, hInstance points to the template's memory rather than a
    // module. The pointer is taken after the last Item call, because a growing vector may move its
    // data.
    ofn.hInstance = reinterpret_cast<HINSTANCE>(FTemplate.data());
    ofn.lpfnHook = HookProc;
    ofn.lCustData = reinterpret_cast<LPARAM>(this);
}

void TPicturePreview::Select(HWND dialog) {
    char path[MAX_PATH * 4] = {};
    // The hook's window is the child dialog; the file dialog proper is its parent.
    const LRESULT length =
        SendMessageA(GetParent(dialog), CDM_GETFILEPATH, sizeof path, reinterpret_cast<LPARAM>(path));
    const std::string file = length > 0 ? std::string(path) : std::string();
    // Notices that leave the path unchanged stop here, so a playing animation is not restarted.
    if (file == FFile) return;
    FFile = file;
    FDialog = dialog;
    Release();
    std::string size = "(None)";
    // No selection, a missing file and a folder all skip loading and end with the "(None)" label.
    const DWORD attributes = file.empty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(file.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        try {
            std::unique_ptr<TGraphic> graphic = TPictureFormats::CreateForFile(file);
            const auto dot = file.find_last_of('.');
            // The suffix is compared without regard to case. A dot in a folder name does no harm:
            // "C:\a.b\pic" gives ".b\pic", which does not match.
            if (!graphic && dot != std::string::npos && _stricmp(file.c_str() + dot, ".bmp") == 0)
                graphic = std::make_unique<TBitmap>();
            if (graphic) {
                graphic->LoadFromFile(file);
                if (!graphic->Empty() && graphic->Width() > 0 && graphic->Height() > 0) {
                    // Drawn once here, where a failure only means no preview; an animation starts
                    // playing on its own bitmap from this first drawing.
                    TBitmap scratch(graphic->Width(), graphic->Height(), pf24bit);
                    scratch.Canvas().BrushColor = static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
                    scratch.Canvas().FillRect(Rect(0, 0, graphic->Width(), graphic->Height()));
                    HWND picture = GetDlgItem(dialog, PictureId);
                    // Only the window handle is captured, so the callback does not depend on this
                    // object. Erasing is not asked for because Draw repaints the whole pane.
                    graphic->OnChange = [picture](TObject*) { InvalidateRect(picture, nullptr, FALSE); };
                    // From here on graphic is null and FPicture is the owner, so a failure while
                    // drawing is undone by Release in the handler below.
                    FPicture = std::move(graphic);
                    FPicture->Draw(scratch.Canvas(), Rect(0, 0, FPicture->Width(), FPicture->Height()));
                    char text[64];
                    std::snprintf(text, sizeof text, "(%d x %d)", FPicture->Width(), FPicture->Height());
                    size = text;
                    // The timer is started for still pictures too; if it cannot be set, FTimer
                    // stays false and Release has nothing to kill.
                    FTimer = SetTimer(dialog, AnimationTimer, AnimationTimerMs, nullptr) != 0;
                }
            }
        } catch (const std::exception&) {
            // A file that does not load has no preview.
            Release();
            size = "(None)";
        }
    }
    SetDlgItemTextA(dialog, SizeId, size.c_str());
    InvalidateRect(GetDlgItem(dialog, PictureId), nullptr, TRUE);
}

void TPicturePreview::Draw(const DRAWITEMSTRUCT& item) {
    const int width = item.rcItem.right - item.rcItem.left, height = item.rcItem.bottom - item.rcItem.top;
    if (width <= 0 || height <= 0) return;
    // The pane is composed off screen and copied in one go, which avoids flicker.
    TBitmap pane(width, height, pf24bit);
    TCanvas& canvas = pane.Canvas();
    canvas.BrushColor = static_cast<TColor>(GetSysColor(COLOR_BTNFACE));
    canvas.FillRect(Rect(0, 0, width, height));
    if (FPicture) {
        // Shrunk to fit, never enlarged, and centred.
        const int pw = FPicture->Width(), ph = FPicture->Height();
        int w = pw, h = ph;
        if (w > width || h > height) {
            // Cross-multiplying compares the proportions without rounding, in 64 bits against
            // overflow. A 400 x 200 picture in a 150 x 100 pane gives 40000 > 30000, so the width
            // becomes 150, the height 200 * 150 / 400 = 75 and the top (100 - 75) / 2 = 12. The
            // lower limit of 1 keeps very thin pictures visible: 1000 x 1 would otherwise get
            // height 0.
            if (static_cast<int64_t>(pw) * height > static_cast<int64_t>(ph) * width) {
                w = width;
                h = std::max(1, static_cast<int>(static_cast<int64_t>(ph) * width / pw));
            } else {
                h = height;
                w = std::max(1, static_cast<int>(static_cast<int64_t>(pw) * height / ph));
            }
        }
        const int left = (width - w) / 2, top = (height - h) / 2;
        try {
            canvas.StretchDraw(Rect(left, top, left + w, top + h), *FPicture);
        } catch (const std::exception&) {
            // What cannot be drawn is left out; the pane keeps its face colour.
        }
    }
    BlitBitmap(item.hDC, item.rcItem.left, item.rcItem.top, pane);
}

UINT_PTR CALLBACK TPicturePreview::HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    KeepFileDialogOnScreen(dialog, message, lParam);
    if (message == WM_INITDIALOG) {
        const auto* ofn = reinterpret_cast<const OPENFILENAMEA*>(lParam);
        // Messages that arrive before this is stored find a null pointer below and are left to
        // default handling.
        SetWindowLongPtrA(dialog, GWLP_USERDATA, ofn->lCustData);
        return TRUE;
    }
    auto* self = reinterpret_cast<TPicturePreview*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    if (!self) return FALSE;
    switch (message) {
        case WM_NOTIFY: {
            const auto* notify = reinterpret_cast<const OFNOTIFYA*>(lParam);
            if (notify->hdr.code == CDN_SELCHANGE || notify->hdr.code == CDN_FOLDERCHANGE) self->Select(dialog);
            return FALSE;
        }
        case WM_DRAWITEM: {
            const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
            if (item->CtlID != PictureId) return FALSE;
            self->Draw(*item);
            return TRUE;
        }
        case WM_TIMER:
            if (wParam != AnimationTimer) return FALSE;
            try {
                // Runs the calls queued for this thread by the animation. Exceptions are caught
                // here because they must not pass through the system's window-procedure call.
                TThread::CheckSynchronize();
            } catch (const std::exception&) {
                // The animation failed: what it showed last stays.
            }
            return TRUE;
        // The dialog's window still exists at this point, so the timer can be killed and the
        // picture stopped before its control goes.
        case WM_DESTROY: self->Release(); return FALSE;
        default: return FALSE;
    }
}

}  // namespace zandrel
