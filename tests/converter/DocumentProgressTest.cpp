// The converter's progress line: what it shows of the documents' reports, how a GIF file's reading
// reports as it goes, and that the program shows the line on a terminal and nowhere else.
#include "converter/DocumentProgress.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/Errors.h"

#ifndef _WIN32
#include <cstdlib>
#include <filesystem>
#include <set>

#include "tests/converter/ProgramRunner.h"
#endif

namespace zandrel {

namespace {

using namespace std::chrono_literals;

TEST(TerminalProgressTest, OneLineRewrittenInPlaceFromTheFirstReportAndBlankedAtTheEnd) {
    std::ostringstream out;
    TTerminalProgress progress(out);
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

TEST(LoadingStreamTest, EachBlockReportsWhatWasReadBeforeIt) {
    TMemoryStream file(std::vector<uint8_t>(1000, 7));
    std::vector<int> percents;
    TObject sender;
    TLoadingStream watched(
        file, &sender,
        [&](TObject* from, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string& message) {
            EXPECT_EQ(from, &sender);
            EXPECT_EQ(stage, TProgressStage::psRunning);
            EXPECT_EQ(message, "Loading...");
            percents.push_back(percent);
        });
    EXPECT_EQ(watched.Size(), 1000);
    std::vector<uint8_t> block(300);
    for (int i = 0; i < 4; ++i) watched.Read(block.data(), 300);
    watched.SetPosition(600);
    watched.Read(block.data(), 300);  // back to 60%: the line does not step back
    EXPECT_EQ(percents, (std::vector<int>{0, 30, 60, 90}));
    EXPECT_THROW(watched.WriteByte(1), EStreamError);
}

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
    for (const TCase& c :
         {TCase{0ms, "0.0 s"}, TCase{3250ms, "3.2 s"}, TCase{59990ms, "59.9 s"}, TCase{65000ms, "1 min 05 s"}})
        EXPECT_EQ(ElapsedText(c.Elapsed), c.Text);
}

#ifndef _WIN32
// A picture of noise, which no GIF compresses much: its file is read in many blocks.
TColor Noise(int x, int y) {
    const uint32_t h = (static_cast<uint32_t>(x) * 73856093u ^ static_cast<uint32_t>(y) * 19349663u) * 2654435761u;
    return RGBColor(h >> 24, (h >> 16) & 255, (h >> 8) & 255);
}

// The percentages strictly between 0 and 100 that a transcript shows for message.
std::set<int> ShownBetween(const std::string& text, const std::string& message) {
    std::set<int> shown;
    const std::string mark = "\r" + message + " ";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const int percent = std::atoi(text.c_str() + at + mark.size());
        if (percent > 0 && percent < 100) shown.insert(percent);
    }
    return shown;
}

// The real program, its standard streams on a terminal made by script(1), and with them on files.
TEST_F(TProgramTest, ProgressShowsOnATerminalOnlyAndMovesBothWays) {
    if (!std::filesystem::exists("/usr/bin/script")) GTEST_SKIP() << "/usr/bin/script is not installed";
    const std::string bmp = File("in.bmp", MakeBmp24(512, 512, Noise));
    const std::string gif = Folder.Path("out.gif"), back = Folder.Path("back.bmp");
    const struct {
        const char* Name;
        std::string From, To, Saved;
    } cases[] = {
        {"BMP to GIF", bmp, gif, "GIF " + gif + " Saved."},
        {"GIF to BMP", gif, back, "BMP " + back + " Saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string transcript = Folder.Path("transcript.txt");
        const std::string command = "ZANDREL_REGISTRY=" + Quote(Store.Path("registry")) + " " + Quote(ProgramPath()) +
                                    " /ay " + Quote(c.From) + " " + Quote(c.To);
        ASSERT_EQ(
            std::system(
                ("/usr/bin/script -qec " + Quote(command) + " /dev/null >" + Quote(transcript) + " 2>&1").c_str()),
            0);
        const std::string text = Slurp(transcript);
        // Each step shows from its start and moves as it goes, not only at its end.
        for (const char* message : {"Loading...", "Saving..."}) {
            EXPECT_NE(text.find(std::string("\r") + message + " 0%"), std::string::npos) << message << "\n" << text;
            EXPECT_GE(ShownBetween(text, message).size(), 3u) << message << "\n" << text;
        }
        // The line is blanked before the program's own message, which starts at the line's beginning.
        EXPECT_NE(text.find(" \r" + c.Saved), std::string::npos) << text;
    }

    const TRun run = Run({"/ay", bmp, gif});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Err, "");
    EXPECT_EQ(run.Out, "GIF " + gif + " Saved.  Zandrel 2.3\n");
}
#endif

}  // namespace

}  // namespace zandrel
