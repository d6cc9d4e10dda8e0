#pragma once
// The preview pane of the open-picture dialog: the file selected in the dialog is loaded through the
// picture framework (a GIF through the GIF document, whatever else is registered by its class, a BMP
// as a bitmap) and shown beside the list, with its size. An animated GIF plays there: the picture
// animates itself on a thread of its own and calls into the dialog's thread, which a timer serves;
// it is stopped, and its thread joined, when another file is selected or the dialog closes.
#include <windows.h>

#include <commdlg.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/Bitmap.h"

namespace zandrel {

// Copies a 24-bit bitmap's pixels to a device context, the bitmap's top-left at x, y.
void BlitBitmap(HDC dc, int x, int y, const TBitmap& bitmap);

class TPicturePreview {
public:
    TPicturePreview();
    ~TPicturePreview();
    TPicturePreview(const TPicturePreview&) = delete;
    TPicturePreview& operator=(const TPicturePreview&) = delete;

    // Sets the dialog up to show this preview; the object must outlive the dialog.
    void Prepare(OPENFILENAMEA& ofn);

    // The preview's controls in the dialog's child template, by which tests find them.
    static constexpr int PictureId = 1200;
    static constexpr int SizeId = 1201;

private:
    static UINT_PTR CALLBACK HookProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
    void Select(HWND dialog);
    void Draw(const DRAWITEMSTRUCT& item);
    // Frees the picture; an animation's painters are stopped and joined first.
    void Release();

    std::vector<WORD> FTemplate;
    std::string FFile;
    std::unique_ptr<TGraphic> FPicture;
    HWND FDialog = nullptr;
    bool FTimer = false;
};

}  // namespace zandrel
