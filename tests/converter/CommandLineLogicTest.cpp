// The start-up sequence and every command-line path, through the headless backend, with the codecs
// replaced by a recorder so that the window's decisions are checked on their own.
#include "converter/FilePaths.h"
#include "converter/MainForm.h"
#include "tests/converter/ConverterFixtures.h"

namespace zandrel {

namespace {

using TCommandLineTest = TConverterTest;

// As in the other tests, StartWith sets the arguments first, and the form is built on the
// recorder. The start-up work is done by the time CreateForm returns, so its results can be
// checked at once.
TEST_F(TCommandLineTest, NoArgumentsLeavesAnEmptyWindow) {
    StartWith({});
    TForm1 form(&Files);
    Application().CreateForm(form);
    EXPECT_EQ(form.Caption(), "Zandrel 2.3");
    EXPECT_FALSE(form.btnSaveBMP.Enabled());
    EXPECT_FALSE(form.btnSaveGIF.Enabled());
    EXPECT_TRUE(form.imgZandrel.Visible());
    EXPECT_FALSE(form.panTransparentColor.Visible());
    EXPECT_FALSE(form.lblTransp_Color.Visible());
    EXPECT_FALSE(Application().Terminated());
    EXPECT_EQ(form.WindowState(), TWindowState::wsNormal);
    EXPECT_TRUE(Files.Loads.empty());
}

// A lone file name opens the file and leaves the window up, with no save. The upper-case extension
// still counts as GIF, and the recorder notes a load as the format, a space and the path.
TEST_F(TCommandLineTest, OneFileOpensItInTheWindow) {
    const std::string gif = File("Anim.GIF");
    StartWith({gif});
    TForm1 form(&Files);
    Application().CreateForm(form);
    EXPECT_EQ(Files.Loads, std::vector<std::string>{"GIF " + gif});
    EXPECT_EQ(form.Caption(), "Zandrel 2.3   " + gif);
    EXPECT_FALSE(Application().Terminated());
    EXPECT_TRUE(Files.Saves.empty());
    EXPECT_EQ(form.WindowState(), TWindowState::wsNormal);
}

// One command line and what the run must do with it. Confirmations are compared as a whole list,
// so a case with no Questions also shows that nothing was asked.
struct TBatchCase {
    const char* Name;
    std::vector<std::string> Arguments;  // "$" stands for the test's folder
    std::vector<std::string> Existing;   // files present before the run (besides the inputs)
    std::vector<TModalResult> Answers;
    std::vector<std::string> Questions;  // "$" expanded
    std::string Loaded;                  // "BMP $/x" or "GIF $/x"
    std::string Saved;                   // "BMP $/x" or "GIF $/x", "" for none
    // Checked only when a GIF is saved, so it means nothing for BMP output or a refused save.
    bool Transparent;
};

class TBatchTest : public TConverterTest, public ::testing::WithParamInterface<TBatchCase> {
protected:
    // The parameter table is built before the tests run, when the folder is not yet known, so its
    // paths carry a '$' that is filled in here: "$/in.bmp" becomes the folder followed by
    // "/in.bmp".
    std::string Expand(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '$' ? Folder.Path() : std::string(1, c);
        return out;
    }
};

TEST_P(TBatchTest, ConvertsAsTheSwitchSays) {
    const TBatchCase& c = GetParam();
    // The three inputs are made for each case, so a case lists only the files it needs beyond
    // them. Files in Existing hold "old", which lets the refused-save branch tell that they were
    // not touched.
    File("in.bmp");
    File("anim.gif");
    File("x.png");
    for (const auto& name : c.Existing) File(name, {'o', 'l', 'd'});
    std::vector<std::string> arguments;
    for (const auto& a : c.Arguments) arguments.push_back(Expand(a));
    StartWith(arguments);
    // The answers must be in place before CreateForm, since the questions are asked during
    // start-up.
    Forms->ConfirmAnswers.assign(c.Answers.begin(), c.Answers.end());

    TForm1 form(&Files);
    Application().CreateForm(form);

    // The streamed text is evaluated only when the check fails, and then the list has a first
    // element.
    EXPECT_TRUE(Forms->Errors.empty()) << Forms->Errors.front();
    // A conversion run ends the program and keeps the window minimized, even when the answer to
    // the question is No.
    EXPECT_TRUE(Application().Terminated());
    EXPECT_EQ(form.WindowState(), TWindowState::wsMinimized);
    std::vector<std::string> questions;
    for (const auto& q : c.Questions) questions.push_back(Expand(q));
    EXPECT_EQ(Forms->Confirmations, questions);
    ASSERT_EQ(Files.Loads, std::vector<std::string>{Expand(c.Loaded)});
    // An empty Saved stands for a refused replacement: nothing may reach the recorder, the old
    // files keep their bytes, and the test stops here because there is no save to look at.
    if (c.Saved.empty()) {
        EXPECT_TRUE(Files.Saves.empty());
        for (const auto& name : c.Existing)
            EXPECT_EQ(ReadFile(Folder.Path(name)), (std::vector<uint8_t>{'o', 'l', 'd'}));
        EXPECT_EQ(form.Caption(), form.CurrentFile() + " - Zandrel 2.3") << "a refused save leaves the caption";
        EXPECT_EQ(form.LastSaved(), "");
        return;
    }
    ASSERT_EQ(Files.Saves.size(), 1u);
    const auto& save = Files.Saves[0];
    EXPECT_EQ(save.Kind + " " + save.Path, Expand(c.Saved));
    EXPECT_EQ(form.Caption(), save.Kind + " " + save.Path + " Saved.  Zandrel 2.3");
    // These options are checked for GIF output only. Transparency must show both in the save's
    // options and on the bitmap handed over.
    if (save.Kind == "GIF") {
        EXPECT_EQ(save.Transparent, c.Transparent);
        EXPECT_EQ(save.BitmapTransparent, c.Transparent);
        EXPECT_FALSE(save.Interlaced);
        if (c.Transparent) {
            // The colour loading chose: the bottom-left pixel, reported with the platform's flag.
            EXPECT_EQ(save.Color & 0xFFFFFF, RGBColor(255, 0, 0));
            EXPECT_EQ(save.BitmapMode, TTransparentMode::tmFixed);
        }
    }
}

const TModalResult Yes = TModalResult::mrYes, No = TModalResult::mrNo;

// An input ending in .bmp is read as BMP, the others here as GIF. Without a third argument the
// output takes the input's name with the other format's extension, so in.bmp gives in.gif and
// x.png gives x.bmp; with one, its extension picks the format, even if that is the input's own. /t
// asks for transparency, and a y after the letter replaces an existing file without asking, as /TY
// does with in.gif present. The case names become part of the test names, so they must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Switches, TBatchTest,
    ::testing::Values(
        TBatchCase{"BmpToGif", {"/a", "$/in.bmp"}, {}, {}, {}, "BMP $/in.bmp", "GIF $/in.gif", false},
        TBatchCase{"SwitchCaseIgnored", {"/A", "$/in.bmp"}, {}, {}, {}, "BMP $/in.bmp", "GIF $/in.gif", false},
        TBatchCase{"AnyOtherSwitch", {"/convert", "$/in.bmp"}, {}, {}, {}, "BMP $/in.bmp", "GIF $/in.gif", false},
        TBatchCase{"Transparent", {"/t", "$/in.bmp"}, {}, {}, {}, "BMP $/in.bmp", "GIF $/in.gif", true},
        TBatchCase{
            "TransparentUpperCase", {"/TY", "$/in.bmp"}, {"in.gif"}, {}, {}, "BMP $/in.bmp", "GIF $/in.gif", true},
        TBatchCase{"GifToBmp", {"/a", "$/anim.gif"}, {}, {}, {}, "GIF $/anim.gif", "BMP $/anim.bmp", false},
        TBatchCase{"OtherExtensionReadAsGif", {"/a", "$/x.png"}, {}, {}, {}, "GIF $/x.png", "BMP $/x.bmp", false},
        TBatchCase{
            "ExplicitBmpCopy", {"/a", "$/in.bmp", "$/out.BMP"}, {}, {}, {}, "BMP $/in.bmp", "BMP $/out.BMP", false},
        TBatchCase{"ExplicitGifFromGif",
                   {"/a", "$/anim.gif", "$/copy.gif"},
                   {},
                   {},
                   {},
                   "GIF $/anim.gif",
                   "GIF $/copy.gif",
                   false},
        TBatchCase{"ArgumentsBeyondTheThirdIgnored",
                   {"/a", "$/in.bmp", "$/o.gif", "$/extra.bmp"},
                   {},
                   {},
                   {},
                   "BMP $/in.bmp",
                   "GIF $/o.gif",
                   false},
        TBatchCase{"ReplaceAnsweredYes",
                   {"/a", "$/in.bmp"},
                   {"in.gif"},
                   {Yes},
                   {"$/in.gif exists. Replace?"},
                   "BMP $/in.bmp",
                   "GIF $/in.gif",
                   false},
        TBatchCase{"ReplaceAnsweredNo",
                   {"/a", "$/in.bmp"},
                   {"in.gif"},
                   {No},
                   {"$/in.gif exists. Replace?"},
                   "BMP $/in.bmp",
                   "",
                   false},
        TBatchCase{"TransparentAsksToo",
                   {"/t", "$/in.bmp", "$/out.gif"},
                   {"out.gif"},
                   {No},
                   {"$/out.gif exists. Replace?"},
                   "BMP $/in.bmp",
                   "",
                   false},
        TBatchCase{"AyNeverAsks",
                   {"/ay", "$/in.bmp", "$/out.gif"},
                   {"out.gif"},
                   {},
                   {},
                   "BMP $/in.bmp",
                   "GIF $/out.gif",
                   false},
        // An output name with '~' that does not exist yet is written as given.
        TBatchCase{"NewOutputWithTilde",
                   {"/a", "$/in.bmp", "$/new~1.gif"},
                   {},
                   {},
                   {},
                   "BMP $/in.bmp",
                   "GIF $/new~1.gif",
                   false}),
    [](const auto& info) { return std::string(info.param.Name); });

// The loaded GIF's settings carry over to the save: /a asks for no transparency, yet the output is
// transparent with colour (1, 2, 3) and interlaced, as t.gif was. The info is keyed by path and
// must be set before CreateForm, during which the file is loaded.
TEST_F(TCommandLineTest, GifOptionsFollowLoadingUnlessTheSwitchSetsTransparent) {
    const std::string gif = File("t.gif");
    TGifLoadInfo info;
    info.Transparent = true;
    info.TransparentColor = RGBColor(1, 2, 3);
    info.Interlaced = true;
    Files.GifInfo[gif] = info;
    StartWith({"/a", gif, Folder.Path("t2.gif")});
    TForm1 form(&Files);
    Application().CreateForm(form);
    ASSERT_EQ(Files.Saves.size(), 1u);
    EXPECT_TRUE(Files.Saves[0].Transparent);
    EXPECT_EQ(Files.Saves[0].Color, RGBColor(1, 2, 3));
    EXPECT_TRUE(Files.Saves[0].Interlaced);
}

TEST_F(TCommandLineTest, FailedStartUpGoesToTheErrorBoxAndKeepsTheWindow) {
    const struct {
        std::vector<std::string> Arguments;
        std::string Error;  // start of the message
    } cases[] = {
        {{"/a"}, "Cannot open file \"/a\""},  // a lone switch is a file name
        {{"/a", Folder.Path("missing.bmp")}, "Cannot open file"},
        {{"/t", File("damaged.bmp", {'b', 'a', 'd'})}, "Bitmap image is not valid"},
        {{"/a", Folder.Path("nothing~9.bmp")}, "Cannot open file \"\""},  // a '~' that matches nothing
    };
    // The application object and the recorders outlive a pass of the loop, so each case resets
    // them; otherwise an earlier error would be counted again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        ResetApplication();
        Forms->Errors.clear();
        Files.Saves.clear();
        StartWith(c.Arguments);
        TForm1 form(&Files);
        Application().CreateForm(form);
        ASSERT_EQ(Forms->Errors.size(), 1u);
        // rfind with position 0 tests for a prefix, which leaves room for a path after the
        // expected text.
        EXPECT_EQ(Forms->Errors[0].rfind(c.Error, 0), 0u) << Forms->Errors[0];
        // Unlike a finished conversion, a failed one leaves the program running, with nothing
        // saved and the GIF button disabled.
        EXPECT_FALSE(Application().Terminated());
        EXPECT_TRUE(Files.Saves.empty());
        EXPECT_FALSE(form.btnSaveGIF.Enabled());
    }
    EXPECT_FALSE(FileExists(Folder.Path("damaged.gif")));
}

// These two words work in mixed or upper case and act alone, without a file; a lone /a, by
// contrast, is taken as a file name.
TEST_F(TCommandLineTest, SetupAndUninstallShowTheirMessageAndEnd) {
    const struct {
        const char* Argument;
        const char* Message;
        bool VerbsAfter;
    } cases[] = {
        {"/SETUP",
         "Association with GIF and BMP files created!\r\n\r\nRight-Click any .bmp or .gif file and choose what you "
         "want "
         "to do with it.",
         true},
        {"/Uninstall",
         "Association with GIF and BMP files removed!\r\n\r\nRun Setup.bat again if you would like to create "
         "associations.",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Argument);
        ResetApplication();
        Forms->Messages.clear();
        StartWith({c.Argument});
        TForm1 form(&Files);
        Application().CreateForm(form);
        ASSERT_FALSE(Forms->Messages.empty());
        EXPECT_EQ(Forms->Messages[0], c.Message);
#ifdef _WIN32
        EXPECT_EQ(Forms->Messages.size(), 1u);
#else
        // Linux has no Setup.bat: a second message says what to run there.
        if (c.VerbsAfter)
            EXPECT_EQ(Forms->Messages.size(), 1u);
        else
            EXPECT_EQ(Forms->Messages,
                      (std::vector<std::string>{c.Message, "On Linux, run \"" + Application().ExeName() +
                                                               " /setup\" to create them again."}));
#endif
        EXPECT_TRUE(Application().Terminated());
        EXPECT_EQ(
            DefaultRegistry().KeyExists(TRegistryRoot::rkClassesRoot, "giffile\\shell\\Open with Zandrel\\command"),
            c.VerbsAfter);
        EXPECT_TRUE(Files.Loads.empty());
    }
}

// Follows the stored folder in and out: the form reads it at start-up, loading a file moves it to
// that file's folder, and closing stores it with a trailing delimiter.
TEST_F(TCommandLineTest, WorkingFolderIsReadAtStartAndWrittenOnClose) {
    auto& registry = DefaultRegistry();
    ASSERT_TRUE(registry.CreateKey(TRegistryRoot::rkCurrentUser, "software\\Orvenna\\Zandrel"));
    ASSERT_TRUE(registry.WriteValue(TRegistryRoot::rkCurrentUser, "software\\Orvenna\\Zandrel", "sWorkingDir",
                                    TRegDataType::rdString, "/pictures/"));
    StartWith({});
    {
        // The inner block destroys the form before the registry is read back.
        TForm1 form(&Files);
        Application().CreateForm(form);
        EXPECT_EQ(form.WorkingDir(), "/pictures/");
        const std::string bmp = File("cat.bmp");
        form.LoadBitmapFile(bmp);
        form.Close();
        EXPECT_TRUE(Application().Terminated());
    }
    TRegDataType type;
    std::string data;
    ASSERT_TRUE(
        registry.ReadValue(TRegistryRoot::rkCurrentUser, "software\\Orvenna\\Zandrel", "sWorkingDir", type, data));
    EXPECT_EQ(data, Folder.Path() + PathDelim);
}

// No folder is stored beforehand, so finding one afterwards would mean that the run wrote it. It
// also shows that a missing value does not stop the start-up.
TEST_F(TCommandLineTest, CommandLineActionDoesNotWriteTheWorkingFolderBack) {
    StartWith({"/a", File("in.bmp")});
    TForm1 form(&Files);
    Application().CreateForm(form);
    ASSERT_TRUE(Application().Terminated());
    TRegDataType type;
    std::string data;
    EXPECT_FALSE(DefaultRegistry().ReadValue(TRegistryRoot::rkCurrentUser, "software\\Orvenna\\Zandrel", "sWorkingDir",
                                             type, data));
}

// The stored value has an integer type where a string is expected. The folder is read before the
// command line is acted on, so the error stops the conversion: nothing is loaded and the program
// keeps running.
TEST_F(TCommandLineTest, WorkingFolderOfAnotherTypeStopsTheStartUp) {
    auto& registry = DefaultRegistry();
    ASSERT_TRUE(registry.CreateKey(TRegistryRoot::rkCurrentUser, "software\\Orvenna\\Zandrel"));
    ASSERT_TRUE(registry.WriteValue(TRegistryRoot::rkCurrentUser, "software\\Orvenna\\Zandrel", "sWorkingDir",
                                    TRegDataType::rdInteger, "7"));
    StartWith({"/a", File("in.bmp")});
    TForm1 form(&Files);
    Application().CreateForm(form);
    EXPECT_EQ(Forms->Errors, std::vector<std::string>{"Invalid data type for 'sWorkingDir'"});
    EXPECT_TRUE(Files.Loads.empty());
    EXPECT_FALSE(Application().Terminated());
}

}  // namespace

}  // namespace zandrel
