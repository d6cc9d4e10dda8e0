// The converter's progress line: what it shows of the documents' reports, and that the program shows
// it on a terminal and nowhere else.
#include "converter/DocumentProgress.h"

#include <gtest/gtest.h>

#include <sstream>

#ifndef _WIN32
#include <filesystem>

#include "tests/converter/ProgramRunner.h"
#endif

namespace {

using namespace std::chrono_literals;

// With no delay, each changed report is written at once. The end report writes no percentage of
// its own but blanks the line with as many spaces as the last text had: 14 for "Loading... 40%",
// 12 for "Saving... 0%".
TEST(TerminalProgressTest, OneLineRewrittenInPlaceAndBlankedAtTheEnd) {
    std::ostringstream out;
    TTerminalProgress progress(out, 0s);
    progress.Report(TProgressStage::psStarting, 0, "Loading...");
    progress.Report(TProgressStage::psRunning, 40, "Loading...");
    progress.Report(TProgressStage::psRunning, 40, "Loading...");  // unchanged: not written again
    progress.Report(TProgressStage::psEnding, 100, "Loading...");
    progress.Report(TProgressStage::psStarting, 0, "Saving...");
    progress.Report(TProgressStage::psEnding, 0, "Saving...");
    EXPECT_EQ(out.str(),
              "\rLoading... 0%"
              "\rLoading... 40%"
              "\r              \r"
              "\rSaving... 0%"
              "\r            \r");
}

// The delay of an hour is never reached, so nothing is written, and the end report has no line to
// blank.
TEST(TerminalProgressTest, QuickWorkShowsNothing) {
    std::ostringstream out;
    TTerminalProgress progress(out, 1h);
    progress.Report(TProgressStage::psStarting, 0, "Loading...");
    progress.Report(TProgressStage::psRunning, 50, "Loading...");
    progress.Report(TProgressStage::psEnding, 100, "Loading...");
    EXPECT_EQ(out.str(), "");
}

// The first text has 18 characters and the second 12, so six spaces cover the rest, and the text
// is written once more to leave the cursor right behind it. The closing line break comes from the
// destructor, which is why the line lives in an inner block.
TEST(StatusLineTest, AShorterTextCoversTheLongerOne) {
    std::ostringstream out;
    {
        TStatusLine line(out);
        line.Show("Converting... 100%");
        line.Show("Saving... 5%");
    }
    EXPECT_EQ(out.str(), "\rConverting... 100%\rSaving... 5%      \rSaving... 5%\n");
    struct TCase {
        std::chrono::milliseconds Elapsed;
        const char* Text;
    };
    // Tenths are cut off, not rounded: 59990 ms gives 59.9 s, never 60.0 s. From a minute on, the
    // seconds take two digits.
    for (const TCase& c :
         {TCase{0ms, "0.0 s"}, TCase{3250ms, "3.2 s"}, TCase{59990ms, "59.9 s"}, TCase{65000ms, "1 min 05 s"}})
        EXPECT_EQ(ElapsedText(c.Elapsed), c.Text);
}

#ifndef _WIN32
// The real program, its standard streams on a terminal made by script(1), and with them on files.
TEST_F(TProgramTest, ProgressShowsOnATerminalOnly) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "/usr/bin/script is not installed";
    const std::string bmp = File("in.bmp", MakeBmp24(64, 64, SamplePixel));
    const std::string transcript = Folder.Path("transcript.txt");
    // The paths are quoted for the shell that script starts, and the whole command is quoted again
    // for the shell of std::system. Without the zero delay, so small a picture could be finished
    // before any progress showed.
    const std::string command = "ZANDREL_PROGRESS_DELAY=0 ZANDREL_REGISTRY=" + Quote(Store.Path("registry")) + " " +
                                Quote(ProgramPath()) + " /ay " + Quote(bmp) + " " + Quote(Folder.Path("out.gif"));
    // The -e option makes script return the program's own exit status, so a failed conversion is
    // noticed here; -q keeps script's own messages out of the transcript.
    ASSERT_EQ(
        std::system(("/usr/bin/script -qec " + Quote(command) + " /dev/null >" + Quote(transcript) + " 2>&1").c_str()),
        0);
    const std::string text = Slurp(transcript);
    EXPECT_NE(text.find("\rConverting... 0%"), std::string::npos) << text;
    EXPECT_NE(text.find("\rSaving... 100%"), std::string::npos) << text;
    // The line is blanked before the program's own message, which starts at the line's beginning.
    EXPECT_NE(text.find(" \rGIF " + Folder.Path("out.gif") + " Saved."), std::string::npos) << text;

    // The same zero delay as on the terminal, so a silent error stream here is due to the missing
    // terminal and not to quick work.
    setenv("ZANDREL_PROGRESS_DELAY", "0", 1);
    const TRun run = Run({"/ay", bmp, Folder.Path("out.gif")});
    unsetenv("ZANDREL_PROGRESS_DELAY");
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, "GIF " + Folder.Path("out.gif") + " Saved.  Zandrel 2.3\n");
}
#endif

}  // namespace
