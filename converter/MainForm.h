#pragma once
// The converter's window: one working bitmap, the buttons that load and save it, the GIF options, and
// the start-up that reads the command line. The same logic runs behind the Win32 window and the
// headless command line.
#include <memory>
#include <string>

#include "converter/ImageFiles.h"
#include "platform/Bitmap.h"
#include "platform/Forms.h"

namespace zandrel {

class TForm1 : public TForm {
public:
    // files: the codecs (the real ones when nullptr).
    explicit TForm1(TImageFiles* files = nullptr);
    const char* ClassName() const override { return "TForm1"; }

    TImage imgZandrel;
    TImage img;
    TButton btnLoadBMP;
    TButton btnLoadGIF;
    TButton btnSaveBMP;
    TButton btnSaveGIF;
    TGroupBox GroupBox1;
    TCheckBox chkTransparent;
    TLabel lblTransp_Color;
    TPanel panTransparentColor;
    TCheckBox chkInterlaced;
    TOpenPictureDialog dlgOpen1;
    TSaveDialog dlgSave;

    // The conversion driver. Errors reach the caller.
    void LoadBitmapFile(const std::string& path);
    void LoadGifFile(const std::string& path);
    void OpenImageFile(const std::string& path);
    void SaveBitmapFile(const std::string& path);
    void SaveGifFile(const std::string& path);

    // Reads (load) or writes the working folder in the per-user registry store.
    void WorkingDirSetting(bool load);

    // Event handlers.
    void FormCreate(TObject* sender);
    void FormClose(TObject* sender);
    void chkTransparentClick(TObject* sender);
    void panTransparentColorClick(TObject* sender);
    void imgMouseDown(TObject* sender, TMouseButton button, int x, int y);
    void btnLoadBMPClick(TObject* sender);
    void btnLoadGIFClick(TObject* sender);
    void btnSaveBMPClick(TObject* sender);
    void btnSaveGIFClick(TObject* sender);

    // Read-only views of the window's state.
    const TBitmap* WorkBitmap() const { return FWorkBitmap.get(); }
    const std::string& CurrentFile() const { return FCurrentFile; }
    const std::string& WorkingDir() const { return FWorkingDir; }
    const std::string& Title() const { return FTitle; }
    // The file the last successful save wrote ("" before any).
    const std::string& LastSaved() const { return FLastSaved; }

private:
    void RunCommandLine();
    void ShowLoaded();

    TImageFiles& FFiles;
    std::unique_ptr<TBitmap> FWorkBitmap;
    std::string FTitle;
    std::string FCurrentFile;
    std::string FWorkingDir;
    std::string FLastSaved;
};

constexpr const char* ZandrelTitle = "Zandrel 2.3";
// The dialogs' filter for BMP files.
std::string BitmapDialogFilter();

}  // namespace zandrel
