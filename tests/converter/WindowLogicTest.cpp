// The conversion driver and the window's handlers, with the codecs replaced by a recorder.
#include "converter/FilePaths.h"
#include "converter/MainForm.h"
#include "tests/converter/ConverterFixtures.h"

namespace zandrel {

namespace {

// Drives the form's load and save methods, its controls and its dialogs in process, then checks
// captions, options and recorded calls. SetUp prepares the base fixture and the application before
// it creates the form, which gets Files in place of the real codecs. Files records loads and saves
// and supplies GIF options, while Forms supplies dialog answers and collects dialogs, messages and
// errors. Tests read both records after acting on the form.
class TWindowTest : public TConverterTest {
protected:
    void SetUp() override {
        TConverterTest::SetUp();
        StartWith({});
        Form = std::make_unique<TForm1>(&Files);
        Application().CreateForm(*Form);
    }
    std::unique_ptr<TForm1> Form;
};

TEST_F(TWindowTest, LoadingABitmapSetsCaptionSwatchAndOptions) {
    // Both options are switched on first, so that finding them off afterwards proves that loading
    // a bitmap resets them.
    Form->chkTransparent.SetChecked(true);
    Form->chkInterlaced.SetChecked(true);
    const std::string bmp = File("cat.bmp");
    Form->LoadBitmapFile(bmp);
    EXPECT_EQ(Form->Caption(), bmp + " - Zandrel 2.3");
    EXPECT_EQ(Form->CurrentFile(), bmp);
    // The folder is kept with its trailing delimiter, the form in which the dialogs later receive
    // it.
    EXPECT_EQ(Form->WorkingDir(), Folder.Path() + PathDelim);
    // The bottom-left pixel as the bitmap reports it, with the flag of an automatic choice.
    EXPECT_EQ(Form->panTransparentColor.Color(), RGBColor(255, 0, 0) | clTransparentAutoFlag);
    EXPECT_FALSE(Form->chkTransparent.Checked());
    EXPECT_FALSE(Form->chkInterlaced.Checked());
    EXPECT_FALSE(Form->panTransparentColor.Visible()) << "the swatch follows the option";
    EXPECT_FALSE(Form->imgZandrel.Visible());
    EXPECT_TRUE(Form->btnSaveBMP.Enabled());
    EXPECT_TRUE(Form->btnSaveGIF.Enabled());
    EXPECT_EQ(Form->img.Picture().Width(), 5);
    EXPECT_EQ(Form->img.Bounds().Width(), 5) << "the image is sized to its picture";
}

TEST_F(TWindowTest, OpenImageFileChoosesTheReaderByExtension) {
    // Only a .bmp extension, in either case, picks the BMP reader; anything else goes to the GIF
    // reader. In "dir.bmp/x" the dot belongs to the folder, so the file has no extension.
    const struct {
        const char* Name;
        const char* Reader;
    } cases[] = {{"x.BMP", "BMP"}, {"x.bmp", "BMP"}, {"x.gif", "GIF"},
                 {"x.png", "GIF"}, {"x", "GIF"},     {"dir.bmp/x", "GIF"}};
    std::filesystem::create_directory(Folder.Path("dir.bmp"));
    for (const auto& c : cases) {
        // Emptied on each round, so the comparison sees this load alone.
        Files.Loads.clear();
        const std::string path = File(c.Name);
        Form->OpenImageFile(path);
        EXPECT_EQ(Files.Loads, std::vector<std::string>{std::string(c.Reader) + " " + path});
    }
}

TEST_F(TWindowTest, FailedLoadKeepsTheBitmapButNamesTheFile) {
    const std::string good = File("good.bmp");
    Form->LoadBitmapFile(good);
    std::filesystem::create_directory(Folder.Path("other"));
    const std::string bad = File(std::string("other") + PathDelim + "bad.gif", {'b', 'a', 'd'});
    // The file name and folder are updated before the reader runs, the bitmap and caption only
    // after it succeeds. A failed load therefore leaves the old picture and caption beside the new
    // name, as the checks below pin down.
    EXPECT_THROW(Form->OpenImageFile(bad), EInvalidGraphic);
    EXPECT_EQ(Form->CurrentFile(), bad);
    EXPECT_EQ(Form->WorkingDir(), Folder.Path("other") + PathDelim);
    EXPECT_EQ(Form->WorkBitmap()->Width(), 5);
    EXPECT_EQ(Form->Caption(), good + " - Zandrel 2.3");
}

TEST_F(TWindowTest, FailedFirstLoadHidesTheLogoOnly) {
    // The logo is hidden before the file is opened, so even a failed first load removes it, while
    // the save buttons stay disabled.
    EXPECT_THROW(Form->LoadBitmapFile(Folder.Path("none.bmp")), EFOpenError);
    EXPECT_FALSE(Form->imgZandrel.Visible());
    EXPECT_TRUE(Form->WorkBitmap()->Empty());
    EXPECT_FALSE(Form->btnSaveGIF.Enabled());
}

TEST_F(TWindowTest, LoadingAGifTakesItsOptions) {
    const std::string gif = File("t.gif");
    TGifLoadInfo info;
    info.Transparent = true;
    info.TransparentColor = RGBColor(0, 128, 0);
    info.Interlaced = true;
    // The recorder returns these options for this path alone; o.gif below has no entry and loads
    // as opaque.
    Files.GifInfo[gif] = info;
    Form->LoadGifFile(gif);
    EXPECT_EQ(Form->Caption(), "Zandrel 2.3   " + gif);
    EXPECT_TRUE(Form->chkTransparent.Checked());
    EXPECT_TRUE(Form->chkInterlaced.Checked());
    EXPECT_EQ(Form->panTransparentColor.Color(), RGBColor(0, 128, 0));
    EXPECT_TRUE(Form->panTransparentColor.Visible());
    EXPECT_TRUE(Form->lblTransp_Color.Visible());

    // An opaque GIF: the swatch takes the bitmap's own transparent colour.
    const std::string opaque = File("o.gif");
    Form->LoadGifFile(opaque);
    EXPECT_FALSE(Form->chkTransparent.Checked());
    EXPECT_FALSE(Form->chkInterlaced.Checked());
    // The colour of the previous GIF must not linger: without transparency the swatch falls back
    // to the automatic choice, flag included.
    EXPECT_EQ(Form->panTransparentColor.Color(), RGBColor(255, 0, 0) | clTransparentAutoFlag);
}

TEST_F(TWindowTest, SavingSetsCaptionAndFolderAndTheBitmapsTransparency) {
    Form->LoadBitmapFile(File("cat.bmp"));
    std::filesystem::create_directory(Folder.Path("out"));
    const std::string bmp = Folder.Path(std::string("out") + PathDelim + "copy.bmp");
    Form->SaveBitmapFile(bmp);
    EXPECT_EQ(Form->Caption(), "BMP " + bmp + " Saved.  Zandrel 2.3");
    EXPECT_EQ(Form->WorkingDir(), Folder.Path("out") + PathDelim);

    const std::string gif = Folder.Path("cat.gif");
    // Set after loading, because loading a bitmap clears both options.
    Form->chkTransparent.SetChecked(true);
    Form->chkInterlaced.SetChecked(true);
    Form->panTransparentColor.SetColor(RGBColor(10, 20, 30));
    Form->SaveGifFile(gif);
    EXPECT_EQ(Form->Caption(), "GIF " + gif + " Saved.  Zandrel 2.3");
    // Asserted because the next line indexes the list: entry 0 is the BMP save, entry 1 the GIF
    // save.
    ASSERT_EQ(Files.Saves.size(), 2u);
    const auto& save = Files.Saves[1];
    EXPECT_TRUE(save.Transparent && save.BitmapTransparent && save.Interlaced);
    EXPECT_EQ(save.Color, RGBColor(10, 20, 30));
    // tmFixed says that the colour was chosen explicitly and is not to be derived from the
    // bottom-left pixel.
    EXPECT_EQ(save.BitmapMode, TTransparentMode::tmFixed);
    EXPECT_EQ(Form->WorkBitmap()->TransparentColor() & 0xFFFFFF, RGBColor(10, 20, 30));

    Form->chkTransparent.SetChecked(false);
    Form->SaveGifFile(gif);
    // Switching the option off has to reach the bitmap as well, which the previous save had made
    // transparent.
    EXPECT_FALSE(Files.Saves[2].BitmapTransparent);
}

TEST_F(TWindowTest, FailedSaveLeavesTheCaption) {
    Form->LoadBitmapFile(File("cat.bmp"));
    const std::string caption = Form->Caption();
    // The folders do not exist, so the save throws, and the caption must not announce a file that
    // was never written.
    EXPECT_THROW(Form->SaveGifFile(Folder.Path("no/such/folder/x.gif")), std::exception);
    EXPECT_EQ(Form->Caption(), caption);
}

TEST_F(TWindowTest, TransparentOptionShowsTheSwatch) {
    // Click toggles the box and runs its handler, so the first click shows swatch and label and
    // the second hides them.
    Form->chkTransparent.Click();
    EXPECT_TRUE(Form->chkTransparent.Checked());
    EXPECT_TRUE(Form->panTransparentColor.Visible());
    EXPECT_TRUE(Form->lblTransp_Color.Visible());
    Form->chkTransparent.Click();
    EXPECT_FALSE(Form->panTransparentColor.Visible());
    EXPECT_FALSE(Form->lblTransp_Color.Visible());
    Form->panTransparentColor.Click();
    EXPECT_EQ(Forms->Messages, std::vector<std::string>{"Click the image to select transparent color!"});
}

TEST_F(TWindowTest, ClickingTheImagePicksTheTransparentColour) {
    const TColor before = Form->panTransparentColor.Color();
    // With no picture there is no pixel to pick, so the click must leave the swatch as it was.
    Form->img.MouseDown(TMouseButton::mbLeft, 0, 0);
    EXPECT_EQ(Form->panTransparentColor.Color(), before) << "nothing loaded yet";

    Form->LoadBitmapFile(File("cat.bmp"));
    // In a picture 4 rows high, (0, 3) is the bottom-left pixel. It is the same red that loading
    // chose, but without the automatic flag, so this exact comparison shows that the click set it.
    // The right button works too.
    Form->img.MouseDown(TMouseButton::mbRight, 0, 3);
    EXPECT_EQ(Form->panTransparentColor.Color(), RGBColor(255, 0, 0));
    Form->img.MouseDown(TMouseButton::mbLeft, 4, 1);
    EXPECT_EQ(Form->panTransparentColor.Color(), SamplePixel(4, 1));
    // Picking a colour does not switch transparency on.
    EXPECT_FALSE(Form->chkTransparent.Checked());
}

TEST_F(TWindowTest, DialogsAreSetUpBeforeEachUse) {
    const std::string cat = File("cat.bmp");
    // One answer for each dialog in the order of the clicks; nullopt stands for Cancel. Only the
    // first click loads a file, which the other three then build on.
    Forms->DialogAnswers = {cat, std::nullopt, std::nullopt, std::nullopt};
    Form->btnLoadBMP.Click();
    Form->btnLoadGIF.Click();
    Form->btnSaveBMP.Click();
    Form->btnSaveGIF.Click();
    ASSERT_EQ(Forms->Dialogs.size(), 4u);
    const std::string dir = Folder.Path() + PathDelim;
    // The first dialog opens before anything is loaded and so has no folder. The later ones start
    // in the folder of cat.bmp, and the save dialogs propose its name with their own extension.
    const struct {
        bool Saving;
        std::string InitialDir, FileName, Filter, DefaultExt;
    } expected[] = {
        {false, "", "", "Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*", "bmp"},
        {false, dir, "", "GIF Image (*.gif)|*.gif|All Files (*.*)|*.*", "gif"},
        {true, dir, "cat.bmp", "Bitmaps (*.bmp)|*.bmp|All Files (*.*)|*.*", "bmp"},
        {true, dir, "cat.gif", "GIF Image (*.gif)|*.gif|All Files (*.*)|*.*", "gif"},
    };
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const auto& d = Forms->Dialogs[i];
        EXPECT_EQ(d.Saving, expected[i].Saving);
        EXPECT_EQ(d.InitialDir, expected[i].InitialDir);
        EXPECT_EQ(d.FileName, expected[i].FileName);
        EXPECT_EQ(d.Filter, expected[i].Filter);
        EXPECT_EQ(d.DefaultExt, expected[i].DefaultExt);
    }
    // The overwrite question is left to the dialog through ofOverwritePrompt.
    EXPECT_EQ(Forms->Dialogs[3].Options, unsigned{ofOverwritePrompt | ofHideReadOnly | ofEnableSizing});
    EXPECT_EQ(Files.Loads, std::vector<std::string>{"BMP " + cat}) << "Cancel changes nothing";
    EXPECT_TRUE(Files.Saves.empty());
}

TEST_F(TWindowTest, SaveDialogsProposeTheLoadedNameWithTheOtherExtension) {
    const std::string anim = File("anim.gif");
    Form->LoadGifFile(anim);
    // The dialog's answer is a full path, while the name proposed to it, checked below, is the
    // bare file name.
    Forms->DialogAnswers = {Folder.Path("anim.bmp")};
    Form->btnSaveBMP.Click();
    ASSERT_EQ(Forms->Dialogs.size(), 1u);
    EXPECT_EQ(Forms->Dialogs[0].FileName, "anim.bmp");
    ASSERT_EQ(Files.Saves.size(), 1u);
    EXPECT_EQ(Files.Saves[0].Path, Folder.Path("anim.bmp"));
}

TEST_F(TWindowTest, AnErrorInAHandlerGoesToTheErrorBox) {
    Forms->DialogAnswers = {Folder.Path("missing.bmp")};
    // The exception from the failed load must not escape Click: the application catches it, shows
    // one error and keeps running.
    Form->btnLoadBMP.Click();
    ASSERT_EQ(Forms->Errors.size(), 1u);
    EXPECT_NE(Forms->Errors[0].find("missing.bmp"), std::string::npos);
    EXPECT_FALSE(Application().Terminated());
}

}  // namespace

}  // namespace zandrel
