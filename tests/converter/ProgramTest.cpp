// The zandrel program itself: what it prints, where, and its exit status. Each run gets its own
// registry store, so no test touches the user's.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "converter/MainForm.h"
#include "platform/headless/FormsHeadless.h"
#include "tests/converter/ConverterFixtures.h"
#include "tests/converter/ProgramRunner.h"

namespace zandrel {

namespace {

// Starts the built program with various command lines and compares its exit status, standard
// output, standard error and the files it leaves. Tests on TProgramTest get by without a readable
// picture; those on TRealBmpTest first write a small BMP and convert or describe it. Run serves
// the plain cases, while two tests start the program themselves, one on a pseudo-terminal and one
// with a desktop's environment. The last two tests work inside the test process, on the form with
// real files and on TConsoleForms with temporary files.
TEST_F(TProgramTest, WithoutArgumentsOrWithHelpPrintsUsageAndVersionItsVersion) {
    const struct {
        std::vector<std::string> Arguments;
        const char* Starts;
    } cases[] = {
        {{}, "Usage: zandrel"},     {{"--help"}, "Usage: zandrel"},   {{"-h"}, "Usage: zandrel"},
        {{"/?"}, "Usage: zandrel"}, {{"--version"}, "zandrel 2.3\n"},
    };
    for (const auto& c : cases) {
        // The first case has no arguments, so Arguments[0] may be read only after the empty check.
        SCOPED_TRACE(c.Arguments.empty() ? "" : c.Arguments[0]);
        const TRun run = Run(c.Arguments);
        EXPECT_EQ(run.Status, 0);
        // rfind with position 0 can match only at index 0, which makes this a starts-with test:
        // text may follow the prefix, but one blank line before it gives npos and fails.
        EXPECT_EQ(run.Out.rfind(c.Starts, 0), 0u) << run.Out;
        EXPECT_EQ(run.Err, "");
    }
    // With a file after it, a switch is a conversion's, which fails on a name that is no file.
    EXPECT_EQ(Run({"-h", "missing.bmp"}).Status, 1);
}

TEST_F(TProgramTest, ErrorsGoToStandardErrorWithAFailingStatusAndNothingIsWritten) {
    // Five bytes carry the BM signature but are fewer than a BMP file header's 14, so the file
    // opens and then fails as a picture, not as an unopenable file.
    const std::string damaged = File("damaged.bmp", {'B', 'M', 1, 2, 3});
    // The target of the "/ay" case, where replacing needs no question: only reading the source
    // before touching the target keeps these three bytes.
    const std::string gifExisting = File("keep.gif", {'o', 'l', 'd'});
    const struct {
        std::vector<std::string> Arguments;
        const char* Message;
    } cases[] = {
        {{"/a"}, "Cannot open file \"/a\""},
        {{"/a", damaged}, "Bitmap image is not valid"},
        {{"/ay", damaged, gifExisting}, "Bitmap image is not valid"},
        {{"/a", Folder.Path("damaged.gif")}, "Cannot open file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Arguments.back());
        const TRun run = Run(c.Arguments);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Out, "");
        EXPECT_NE(run.Err.find(c.Message), std::string::npos) << run.Err;
    }
    // The whole list is compared, so an extra file, such as a damaged.gif begun before the source
    // was found unreadable, fails here.
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"damaged.bmp", "keep.gif"}));
    EXPECT_EQ(ReadFile(gifExisting), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(TProgramTest, SetupAndUninstallPrintTheirMessage) {
    // "/Setup" here and "/UNINSTALL" below are spelt in different cases on purpose of the check:
    // both must be recognised. The second run removes what the first one stored.
    TRun run = Run({"/Setup"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(
        run.Out,
        "Association with GIF and BMP files created!\r\n\r\nRight-Click any .bmp or .gif file and choose what you "
        "want to do with it.\n");
    // The child process wrote its keys to this store, so opening the same path here lets the test
    // read them back.
    SetDefaultRegistry(CreateFileRegistry(Store.Path("registry")));
    TRegDataType type;
    std::string command;
    EXPECT_TRUE(DefaultRegistry().ReadValue(
        TRegistryRoot::rkClassesRoot, "Paint.Picture\\shell\\Zandrel. Convert to GIF\\command", "", type, command));
    // The program's path is quoted so that one with spaces stays a single word, and %1 is where
    // the shell puts the clicked file.
    EXPECT_EQ(command, "\"" + ProgramPath() + "\" /a \"%1\"");
    // The default registry is shared by the whole test process, so it is cleared before another
    // test can meet this store.
    SetDefaultRegistry(nullptr);

    run = Run({"/UNINSTALL"});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out.rfind("Association with GIF and BMP files removed!", 0), 0u);
}

// From here on the platform's BMP reader and writer must be in the build.
class TRealBmpTest : public TProgramTest {
protected:
    // At 24 bits a row of 5 pixels takes 15 bytes and is padded to 16, so a reader or writer that
    // ignores row padding shifts the rows and fails the pixel comparison.
    void SetUp() override { Bmp = File("in.bmp", MakeBmp24(5, 4, SamplePixel)); }
    // An ASSERT here leaves only this helper, and the calling test goes on. The size is asserted
    // first so that the loop never asks for a pixel outside the picture.
    static void ExpectSamplePicture(const std::string& path) {
        TBitmap bitmap;
        bitmap.LoadFromFile(path);
        ASSERT_EQ(bitmap.Width(), 5);
        ASSERT_EQ(bitmap.Height(), 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) EXPECT_EQ(bitmap.GetPixel(x, y) & 0xFFFFFF, SamplePixel(x, y));
    }
    std::string Bmp;
};

TEST_F(TRealBmpTest, OneFileIsDescribed) {
    const TRun run = Run({Bmp});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // The colour is that of the bottom-left pixel, red in the sample picture, and it is printed
    // even though transparency is off.
    EXPECT_EQ(run.Out, "Caption: " + Bmp +
                           " - Zandrel 2.3\nPicture: 5 x 4, 24 bits per pixel\nTransparent: off\nInterlaced: off\n"
                           "Tr. color: #FF0000\n");
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"in.bmp"}));
}

TEST_F(TRealBmpTest, BmpToBmpThroughAnExplicitName) {
    // The upper-case extension must still select the BMP writer.
    const std::string copy = Folder.Path("copy.BMP");
    TRun run = Run({"/a", Bmp, copy});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "BMP " + copy + " Saved.  Zandrel 2.3\n");
    ExpectSamplePicture(copy);

    // Asked again without a terminal: answered No, the file kept, and said as a failure is.
    WriteFile(copy, {'o', 'l', 'd'});
    run = Run({"/a", Bmp, copy});
    EXPECT_EQ(run.Status, 1) << run.Err;
    EXPECT_NE(run.Err.find(copy + " exists. Replace?"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("the file was kept"), std::string::npos) << run.Err;
    EXPECT_EQ(run.Out, "");
    // Reading the three bytes back shows that the target was not even truncated before the
    // question was settled.
    EXPECT_EQ(ReadFile(copy), (std::vector<uint8_t>{'o', 'l', 'd'}));

    // "/ay" replaces without asking.
    run = Run({"/AY", Bmp, copy});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Out, "BMP " + copy + " Saved.  Zandrel 2.3\n");
    ExpectSamplePicture(copy);
}

// On a terminal, standard error shows how far the load and the save are, on one line that each step
// blanks at its end; what the run did still goes to standard output alone.
TEST_F(TRealBmpTest, OnATerminalStandardErrorShowsTheProgressLine) {
    // The two ends of a pseudo-terminal: the test reads from terminal, and the program gets side
    // as its standard error.
    int terminal = -1, side = -1;
    ASSERT_EQ(openpty(&terminal, &side, nullptr, nullptr, nullptr), 0);
    // Strings and argument arrays are built before the fork, because allocating in the child could
    // hang on a heap lock that another thread held at that moment.
    const std::string program = ProgramPath(), gif = Folder.Path("out.gif"), out = Folder.Path("out.txt");
    const std::string store = "ZANDREL_REGISTRY=" + Store.Path("registry");
    const char* const argv[] = {"zandrel", "/ay", Bmp.c_str(), gif.c_str(), nullptr};
    const char* const envp[] = {store.c_str(), "PATH=/usr/bin:/bin", nullptr};
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Only calls that are safe between fork and exec in a process with threads.
        const int in = open("/dev/null", O_RDONLY), to = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Only descriptor 2 is the terminal; input is /dev/null and output a file. Status 126
        // tells a failure here from 127, a failed exec.
        if (in < 0 || to < 0 || dup2(in, 0) < 0 || dup2(to, 1) < 0 || dup2(side, 2) < 0) _exit(126);
        close(terminal);
        // A successful execve does not return, so the _exit after it runs only on failure. It must
        // be _exit, since exit would flush the parent's copied buffers and run its exit handlers.
        execve(program.c_str(), const_cast<char* const*>(argv), const_cast<char* const*>(envp));
        _exit(127);
    }
    // The parent has to drop its own copy: while any descriptor for this side is open, the read
    // loop below would keep waiting after the program had ended.
    close(side);
    std::string said;
    char buffer[256];
    // The read fails (EIO) once the program has closed its side.
    for (ssize_t n; (n = read(terminal, buffer, sizeof buffer)) > 0;) said.append(buffer, static_cast<size_t>(n));
    close(terminal);
    int status = 0;
    // Waiting comes after the terminal is drained. The other way round, a program blocked on a
    // full terminal buffer would never exit and waitpid would never return.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << said;
    EXPECT_EQ(Slurp(out), "GIF " + gif + " Saved.  Zandrel 2.3\n");
    EXPECT_EQ(said.rfind("\rLoading... ", 0), 0u) << said;
    EXPECT_NE(said.find("\rSaving... "), std::string::npos) << said;
    // back() on an empty string is undefined, so an empty capture has to end the test here.
    ASSERT_FALSE(said.empty());
    EXPECT_EQ(said.back(), '\r') << "the line is blanked at the end";
    EXPECT_EQ(said.find("Saved"), std::string::npos) << said;
}

// Started from a file manager: no terminal, but a display. What needs the user reaches the desktop's
// notifier (here a stand-in that records its arguments), and a kept file fails.
TEST_F(TRealBmpTest, WithoutATerminalTheDesktopIsToldWhatNeedsTheUser) {
    const std::string bin = Folder.Path("bin"), said = Folder.Path("notified.txt");
    std::filesystem::create_directories(bin);
    {
        // The inner block closes the stream before the script is run; until then its text may be
        // unflushed, and Linux refuses to execute a file that is open for writing.
        std::ofstream script(bin + "/notify-send");
        // Each argument is written with a bar after it and each call ends in a newline, so
        // arguments a and b give "a|b|". Appending collects the notices of all three runs in one
        // file.
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> " << Quote(said) << "\necho >> "
               << Quote(said) << "\n";
    }
    std::filesystem::permissions(bin + "/notify-send", std::filesystem::perms::owner_all);
    const std::string gif = File("out.gif", {'o', 'l', 'd'});
    const auto run = [&](const std::vector<std::string>& arguments) {
        // The folder with the recording script leads PATH, so it is found before an installed
        // notify-send. DISPLAY is what makes the run look like one from a desktop.
        std::string command = "PATH=" + Quote(bin) +
                              ":/usr/bin:/bin DISPLAY=:99 ZANDREL_REGISTRY=" + Quote(Store.Path("registry")) + " " +
                              Quote(ProgramPath());
        for (const auto& a : arguments) command += " " + Quote(a);
        // std::system returns a wait status, not an exit status, so it is unpacked below; a run
        // that did not exit normally becomes -1 and matches no expectation.
        const int raw = std::system((command + " </dev/null >/dev/null 2>&1").c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    };
    EXPECT_EQ(run({"/a", Bmp, gif}), 1);
    EXPECT_EQ(run({"/a", Folder.Path("missing.bmp")}), 1);
    EXPECT_EQ(run({"/ay", Bmp, gif}), 0);
    const std::string notices = Slurp(said);
    size_t count = 0;
    for (size_t at = notices.find("--app-name"); at != std::string::npos; at = notices.find("--app-name", at + 1))
        ++count;
    // The kept file and the unopenable file give one notice each. The third run succeeds and must
    // add none, hence 2 for three runs.
    EXPECT_EQ(count, 2u) << notices;
    EXPECT_NE(notices.find("Zandrel|" + gif + " exists. Replace?\nNobody could be asked, so the file was kept."),
              std::string::npos)
        << notices;
    EXPECT_NE(notices.find("Zandrel|Error: Cannot open file"), std::string::npos) << notices;
}

// The window's driver on real BMP files.
using TRealWindowTest = TConverterTest;

TEST_F(TRealWindowTest, RedBottomLeftPixelBecomesTheSwatch) {
    const std::string bmp = File("cat.bmp", MakeBmp24(5, 4, SamplePixel));
    StartWith({});
    // Built without the recorder that TWindowTest passes in, so the form decodes the real file.
    TForm1 form;
    Application().CreateForm(form);
    form.LoadBitmapFile(bmp);
    // The mask drops the top byte, where the flag of an automatic colour choice sits, and leaves
    // the colour itself.
    EXPECT_EQ(form.panTransparentColor.Color() & 0xFFFFFF, RGBColor(255, 0, 0));
    EXPECT_FALSE(form.chkTransparent.Checked());
    EXPECT_EQ(form.WorkBitmap()->PixelFormat(), pf24bit);
}

TEST(ConsoleForms, WithoutATerminalTheQuestionIsAnsweredNo) {
    std::FILE* in = std::tmpfile();
    std::FILE* out = std::tmpfile();
    std::FILE* err = std::tmpfile();
    // A "y" is ready to be read, so the No below can come only from the input not being a
    // terminal.
    std::fputs("y\n", in);
    std::rewind(in);
    TConsoleForms forms(in, out, err);
    EXPECT_EQ(forms.Confirm("x.gif exists. Replace?"), TModalResult::mrNo) << "a file is not a terminal";
    forms.ShowError("Bitmap image is not valid");
    forms.ShowMessage("done");
    auto contents = [](std::FILE* f) {
        // rewind also flushes what was written, which C requires before the same stream may be
        // read.
        std::rewind(f);
        std::string s;
        for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(static_cast<char>(c));
        return s;
    };
    EXPECT_TRUE(forms.Unanswered());
    EXPECT_EQ(contents(out), "done\n");
    const std::string said = contents(err);
    EXPECT_EQ(said.rfind("x.gif exists. Replace?", 0), 0u);
    EXPECT_NE(said.find("the file was kept"), std::string::npos);
    EXPECT_NE(said.find("Error: Bitmap image is not valid\n"), std::string::npos);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
}

}  // namespace

}  // namespace zandrel

#endif  // the program is the Linux front end
