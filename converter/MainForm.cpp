/*
 * Drives the converter: one working bitmap is loaded from a BMP or GIF file, shown, and saved as
 * either. The constructor only lays out and wires the controls; FormCreate makes the bitmap, reads
 * the remembered folder and runs the command line, and FormClose stores the folder again. Buttons
 * and command line end in the same four load and save methods, which reach the codecs through
 * FFiles. The controls are state too: saving a GIF takes its options from the check boxes and the
 * swatch, so they must be set before SaveGifFile is called.
 */
#include "converter/MainForm.h"

#include "converter/DesktopEntry.h"
#include "converter/FileManagerActions.h"
#include "converter/FilePaths.h"
#include "converter/ShellVerbs.h"
#include "converter/ShortPath.h"
#include "platform/Errors.h"
#include "platform/Graphics.h"
#include "platform/Registry.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// Starts with '|' because it is appended to a format's own filter.
const char* const AllFilesFilter = "|All Files (*.*)|*.*";

// An output name may well name a file that is not there yet: its folder is expanded, its name kept.
std::string ExpandOutputPath(const std::string& path) {
    std::string expanded = ExpandShortPath(path);
    // An empty result for a path that is not empty is taken to mean that the whole path could not
    // be expanded, so the folder is tried alone.
    if (!expanded.empty() || path.empty()) return expanded;
    const std::string folder = ExtractFilePath(path);
    const std::string name = ExtractFileName(path);
    if (folder.empty()) return name;
    expanded = ExpandShortPath(folder);
    // No separator is added: ExtractFilePath leaves it at the end of the folder, and the join
    // relies on it still being there. A folder that cannot be expanded gives an empty result.
    return expanded.empty() ? std::string() : expanded + name;
}

}  // namespace

std::string BitmapDialogFilter() {
    const std::string registered = TPictureFormats::Filter<TBitmap>();
    // The fixed text serves when the picture formats have no filter registered for bitmaps.
    return registered.empty() ? "Bitmaps (*.bmp)|*.bmp" : registered;
}

// A null files selects the real codecs. The working bitmap does not exist yet when the constructor
// ends, so nothing may be loaded or saved before FormCreate has run.
TForm1::TForm1(TImageFiles* files)
    : TForm("frmMain"),
      imgZandrel(this, "imgZandrel"),
      img(this, "img"),
      btnLoadBMP(this, "btnLoadBMP"),
      btnLoadGIF(this, "btnLoadGIF"),
      btnSaveBMP(this, "btnSaveBMP"),
      btnSaveGIF(this, "btnSaveGIF"),
      GroupBox1(this, "GroupBox1"),
      chkTransparent(&GroupBox1, "chkTransparent"),
      lblTransp_Color(&GroupBox1, "lblTransp_Color"),
      panTransparentColor(&GroupBox1, "panTransparentColor"),
      chkInterlaced(&GroupBox1, "chkInterlaced"),
      FFiles(files ? *files : DefaultImageFiles()) {
    SetCaption("frmMain");
    ClientWidth = 393;
    ClientHeight = 241;

    imgZandrel.SetBounds(111, 61, 263, 103);
    imgZandrel.AutoSize = true;
    img.SetBounds(98, 6, 291, 227);
    img.AutoSize = true;
    // The transparent colour is picked by clicking the picture, so the pointer over it is a cross-hair.
    img.Cursor = TCursor::crCross;
    img.OnMouseDown = [this](TObject* s, TMouseButton b, int x, int y) { imgMouseDown(s, b, x, y); };

    const struct {
        TButton& Button;
        int Top;
        const char* Caption;
        void (TForm1::*Handler)(TObject*);
    } buttons[] = {
        {btnLoadBMP, 5, "Load BMP", &TForm1::btnLoadBMPClick},
        {btnLoadGIF, 39, "Load GIF", &TForm1::btnLoadGIFClick},
        {btnSaveBMP, 89, "Save BMP", &TForm1::btnSaveBMPClick},
        {btnSaveGIF, 122, "Save GIF", &TForm1::btnSaveGIFClick},
    };
    int tab = 0;
    for (const auto& b : buttons) {
        b.Button.SetBounds(5, b.Top, 80, 29);
        b.Button.SetCaption(b.Caption);
        b.Button.TabOrder = tab++;
        // The member pointer is copied into the handler because the table is local to the
        // constructor and gone by the time a button is clicked.
        b.Button.OnClick = [this, handler = b.Handler](TObject* s) { (this->*handler)(s); };
    }
    // Saving stays off until a picture is loaded; imgMouseDown reads the same state to tell
    // whether there is one.
    btnSaveBMP.SetEnabled(false);
    btnSaveGIF.SetEnabled(false);

    GroupBox1.SetBounds(2, 153, 93, 84);
    GroupBox1.SetCaption(" GIF Options ");
    GroupBox1.TabOrder = 4;
    chkTransparent.SetBounds(5, 16, 84, 17);
    chkTransparent.SetCaption("Transparent");
    chkTransparent.TabOrder = 0;
    chkTransparent.OnClick = [this](TObject* s) { chkTransparentClick(s); };
    lblTransp_Color.SetBounds(7, 44, 42, 13);
    lblTransp_Color.SetCaption("Tr. color:");
    // The label and the swatch start hidden, matching an unchecked Transparent box;
    // chkTransparentClick shows and hides them together.
    lblTransp_Color.SetVisible(false);
    panTransparentColor.SetBounds(61, 37, 20, 20);
    panTransparentColor.TabOrder = 1;
    panTransparentColor.SetVisible(false);
    panTransparentColor.OnClick = [this](TObject* s) { panTransparentColorClick(s); };
    chkInterlaced.SetBounds(6, 63, 77, 17);
    chkInterlaced.SetCaption("Interlaced");
    chkInterlaced.TabOrder = 2;

    dlgSave.Options = ofOverwritePrompt | ofHideReadOnly | ofEnableSizing;

    OnCreate = [this](TObject* s) { FormCreate(s); };
    OnClose = [this](TObject* s) { FormClose(s); };
}

// ---- The conversion driver ----

void TForm1::ShowLoaded() {
    img.SetPicture(*FWorkBitmap);
    btnSaveBMP.SetEnabled(true);
    btnSaveGIF.SetEnabled(true);
}

void TForm1::LoadBitmapFile(const std::string& path) {
    FWorkingDir = ExtractFilePath(path);
    imgZandrel.SetVisible(false);
    FCurrentFile = path;
    // Read beside the working bitmap, so a file that fails half-way leaves it as it was.
    auto loaded = std::make_unique<TBitmap>();
    // Throws for a file that cannot be read and, with the real codecs, for one that gives an empty
    // bitmap, so the lines below run only for a usable picture.
    FFiles.LoadBitmap(path, *loaded);
    FWorkBitmap = std::move(loaded);
    img.SetPicture(*FWorkBitmap);
    // The swatch starts with the bitmap's own transparent colour, and both options are cleared so
    // that those of the file loaded before do not carry over.
    panTransparentColor.SetColor(FWorkBitmap->TransparentColor());
    chkTransparent.SetChecked(false);
    chkInterlaced.SetChecked(false);
    SetCaption(FCurrentFile + " - " + FTitle);
    btnSaveBMP.SetEnabled(true);
    btnSaveGIF.SetEnabled(true);
}

void TForm1::LoadGifFile(const std::string& path) {
    FWorkingDir = ExtractFilePath(path);
    imgZandrel.SetVisible(false);
    FCurrentFile = path;
    auto loaded = std::make_unique<TBitmap>();
    TGifLoadInfo info;
    // Shared by the normal path and the failure below. The swatch is touched only for a
    // transparent GIF; otherwise its colour comes from the bitmap, further down.
    const auto takeTransparency = [&] {
        if (info.Transparent) panTransparentColor.SetColor(info.TransparentColor);
        chkTransparent.SetChecked(info.Transparent);
    };
    try {
        FFiles.LoadGif(path, *loaded, info);
    } catch (const EListError&) {
        // A file read without frames: its transparency options are known before the missing first
        // frame fails, and the window shows them.
        takeTransparency();
        throw;
    }
    takeTransparency();
    chkInterlaced.SetChecked(info.Interlaced);
    // The working bitmap is replaced only now, so a GIF that fails to load leaves the earlier
    // picture in place.
    FWorkBitmap = std::move(loaded);
    // Must follow the move above, since it asks the new bitmap for its colour.
    if (!info.Transparent) panTransparentColor.SetColor(FWorkBitmap->TransparentColor());
    SetCaption(FTitle + "   " + FCurrentFile);
    ShowLoaded();
}

void TForm1::OpenImageFile(const std::string& path) {
    // The last extension decides, in any case: "A.BMP" is read as a bitmap, while any other name,
    // even one without an extension, is read as a GIF.
    if (LowerCase(ExtractFileExt(path)) == ".bmp")
        LoadBitmapFile(path);
    else
        LoadGifFile(path);
}

void TForm1::SaveBitmapFile(const std::string& path) {
    FWorkingDir = ExtractFilePath(path);
    FFiles.SaveBitmap(*FWorkBitmap, path);
    // Reached only when the save did not throw, so FLastSaved names a file that was written.
    FLastSaved = path;
    SetCaption("BMP " + path + " Saved." + "  " + FTitle);
}

void TForm1::SaveGifFile(const std::string& path) {
    FWorkingDir = ExtractFilePath(path);
    const bool transparent = chkTransparent.Checked();
    const TColor color = panTransparentColor.Color();
    // The bitmap itself must carry the transparency: SaveBitmapAsGif ignores its transparent
    // argument and goes by the bitmap, then puts the given colour into the transparent entry.
    if (transparent) {
        FWorkBitmap->SetTransparent(false);
        FWorkBitmap->SetTransparent(true);
        FWorkBitmap->SetTransparentMode(TTransparentMode::tmFixed);
        FWorkBitmap->SetTransparentColor(color);
    } else {
        FWorkBitmap->SetTransparent(false);
    }
    // A working bitmap that is not of 1, 4 or 8 bits per pixel comes back at 24 bits, so a BMP
    // saved afterwards has that depth.
    FFiles.SaveGif(*FWorkBitmap, path, transparent, color, chkInterlaced.Checked());
    FLastSaved = path;
    SetCaption("GIF " + path + " Saved." + "  " + FTitle);
}

// ---- Start-up ----

void TForm1::WorkingDirSetting(bool load) {
    TRegistry registry;
    registry.RootKey = TRegistryRoot::rkCurrentUser;
    // The whole path at once: each key on the way is made when missing, in one look at the store.
    const bool opened = registry.OpenKey("software\\Orvenna\\Zandrel", true);
    if (load) {
        // Without the key the folder is empty, and start-up goes on; only storing treats a missing
        // key as an error.
        FWorkingDir = opened ? registry.ReadString("sWorkingDir") : std::string();
        return;
    }
    // Writing elsewhere than the converter's own key would be worse than failing.
    if (!opened) throw ERegistryException("Failed to create key software\\Orvenna\\Zandrel");
    registry.WriteString("sWorkingDir", FWorkingDir);
}

// The order matters. Loading a file builds the caption from FTitle and sets FWorkingDir, so the
// title must be there first, and reading the remembered folder after the command line would
// overwrite the folder of the file just opened.
void TForm1::FormCreate(TObject*) {
    FWorkBitmap = std::make_unique<TBitmap>();
    FTitle = ZandrelTitle;
    SetCaption(FTitle);
    WorkingDirSetting(true);
    RunCommandLine();
}

// With no parameters the window just opens. One parameter is /setup, /uninstall or a file to show;
// two or more are an option, an input and perhaps an output, converted without the user touching
// the window, after which the program ends.
void TForm1::RunCommandLine() {
    TApplication& application = Application();
    const int count = application.ParamCount();
    if (count == 1) {
        // Only this copy is lower-cased; the file is opened under the name as it was typed, since
        // case can matter in a path.
        const std::string argument = LowerCase(application.ParamStr(1));
        if (argument == "/uninstall") {
            RemoveShellVerbs();
#ifndef _WIN32
            RemoveDesktopEntries();
            RemoveFileManagerActions();
#endif
            ShowMessage(
                "Association with GIF and BMP files removed!\r\n\r\nRun Setup.bat again if you would like to create "
                "associations.");
#ifndef _WIN32
            // There is no Setup.bat on Linux.
            ShowMessage("On Linux, run \"" + application.ExeName() + " /setup\" to create them again.");
#endif
            application.Terminate();
            return;
        }
        if (argument == "/setup") {
            AddGifShellVerbs(application.ExeName());
            AddBitmapShellVerbs(application.ExeName());
#ifndef _WIN32
            AddDesktopEntries(application.ExeName());
            AddFileManagerActions(application.ExeName());
#endif
            ShowMessage(
                "Association with GIF and BMP files created!\r\n\r\nRight-Click any .bmp or .gif file and choose what "
                "you want to do with it.");
            application.Terminate();
            return;
        }
        // The window stays open with the picture: a count of 1 leaves at the next test, before the
        // conversion.
        OpenImageFile(ExpandShortPath(application.ParamStr(1)));
    }
    if (count < 2) return;

    SetWindowState(TWindowState::wsMinimized);
    const std::string option = LowerCase(application.ParamStr(1));
    const std::string input = ExpandShortPath(application.ParamStr(2));
    OpenImageFile(input);
    // Must come after the load, which sets the box from the file and would undo it. The colour
    // stays the one that loading put in the swatch.
    if (option == "/t" || option == "/ty") chkTransparent.SetChecked(true);
    // /ay and /ty replace an existing file without asking; every other option asks.
    const bool ask = !(option == "/ay" || option == "/ty");
    std::string output;
    // Without a third parameter the output lies beside the input with the other format's
    // extension: photo.bmp gives photo.gif, and photo.gif gives photo.bmp.
    if (count >= 3)
        output = ExpandOutputPath(application.ParamStr(3));
    else
        output = DropExtension(FCurrentFile) + (LowerCase(ExtractFileExt(input)) == ".bmp" ? ".gif" : ".bmp");
    // The question comes up only when the output exists; any answer but yes ends the program with
    // nothing written.
    if (ask && FileExists(output) && ConfirmYesNo(output + " exists. Replace?") != TModalResult::mrYes) {
        application.Terminate();
        return;
    }
    // The output's extension picks the format, not the option, so "/a photo.bmp copy.bmp" writes a
    // BMP again.
    if (LowerCase(ExtractFileExt(output)) == ".bmp")
        SaveBitmapFile(output);
    else
        SaveGifFile(output);
    application.Terminate();
}

// The bitmap is released first because storing the folder can throw.
void TForm1::FormClose(TObject*) {
    FWorkBitmap.reset();
    WorkingDirSetting(false);
}

// ---- The window's handlers ----

void TForm1::chkTransparentClick(TObject*) {
    panTransparentColor.SetVisible(chkTransparent.Checked());
    lblTransp_Color.SetVisible(chkTransparent.Checked());
}

void TForm1::panTransparentColorClick(TObject*) { ShowMessage("Click the image to select transparent color!"); }

void TForm1::imgMouseDown(TObject*, TMouseButton, int x, int y) {
    // Before the first load there is no picture to take a colour from.
    if (!btnSaveBMP.Enabled()) return;
    const TColor color = img.Picture().GetPixel(x, y);
    // clNone stands for no colour at that point, and the swatch then keeps the one it has.
    if (color != clNone) panTransparentColor.SetColor(color);
}

// Both load buttons share dlgOpen1, so each sets the filter and the default extension anew and
// clears the name left by the last use.
void TForm1::btnLoadBMPClick(TObject*) {
    dlgOpen1.InitialDir = FWorkingDir;
    dlgOpen1.FileName.clear();
    dlgOpen1.Filter = BitmapDialogFilter() + AllFilesFilter;
    dlgOpen1.DefaultExt = "bmp";
    // The button decides the format here, whatever the extension of the chosen file; OpenImageFile
    // is not involved.
    if (dlgOpen1.Execute()) LoadBitmapFile(dlgOpen1.FileName);
}

void TForm1::btnLoadGIFClick(TObject*) {
    dlgOpen1.InitialDir = FWorkingDir;
    dlgOpen1.FileName.clear();
    dlgOpen1.Filter = GifDialogFilter() + AllFilesFilter;
    dlgOpen1.DefaultExt = "gif";
    if (dlgOpen1.Execute()) LoadGifFile(dlgOpen1.FileName);
}

void TForm1::btnSaveBMPClick(TObject*) {
    dlgSave.InitialDir = FWorkingDir;
    // Suggests the loaded file's name without its folder: for /pics/photo.gif it is photo.bmp, to
    // be saved in the folder used last.
    dlgSave.FileName = BaseFileName(FCurrentFile, true) + ".bmp";
    dlgSave.Filter = BitmapDialogFilter() + AllFilesFilter;
    dlgSave.DefaultExt = "bmp";
    if (dlgSave.Execute()) SaveBitmapFile(dlgSave.FileName);
}

void TForm1::btnSaveGIFClick(TObject*) {
    dlgSave.InitialDir = FWorkingDir;
    dlgSave.FileName = ChangeFileExt(ExtractFileName(FCurrentFile), ".gif");
    dlgSave.Filter = GifDialogFilter() + AllFilesFilter;
    dlgSave.DefaultExt = "gif";
    // As with the other save button, a cancelled dialog changes neither the file nor FWorkingDir.
    if (dlgSave.Execute()) SaveGifFile(dlgSave.FileName);
}

}  // namespace zandrel
