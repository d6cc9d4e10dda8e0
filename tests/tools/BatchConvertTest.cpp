// zgif convert --out-dir: many files at once give the same files as one at a time, a bad file fails
// alone, an output folder that takes nothing fails every file without touching a thing, and the
// progress line appears only when asked for.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <filesystem>
#include <stdexcept>

#include "platform/Bitmap.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"
#include "tools/zgif/BatchConvert.h"

namespace zandrel {

namespace {

// Reads the raw bytes, with no newline translation or skipped blanks. A file that cannot be opened
// gives an empty vector, so a comparison with known content fails and does not throw.
std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pictures that differ in size and colours, some of more than 256 colours, and a GIF among them.
std::vector<std::string> WriteInputs(const TTempFolder& folder, int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        // Sizes grow with i, from 17 x 9 for picture 0 to 57 x 33 for picture 8, so the jobs of a
        // batch are of unequal length.
        const int width = 17 + 5 * i, height = 9 + 3 * i;
        TBitmap bitmap(width, height, pf24bit);
        // 37 and 53 are odd, so no two columns share a red value and no two rows a green one while
        // x and y stay below 256: every pixel has its own colour. Picture 0 has 17 * 9 = 153
        // colours, while picture 1 has 22 * 12 = 264 and no longer fits a 256-entry table.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                bitmap.SetPixel(x, y,
                                RGBColor((x * 37 + i * 11) & 255, (y * 53) & 255, (x * y + i) & (i % 2 ? 255 : 7)));
        paths.push_back(folder.Path("in" + std::to_string(i) + ".bmp"));
        bitmap.SaveToFile(paths.back());
    }
    // The GIF goes last, and the tests rely on that when they take inputs.back() for it. It is
    // made from the first bitmap by the tool itself.
    paths.push_back(folder.Path("anim.gif"));
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(RunTool({"convert", paths[0], paths.back()}).Status, ZgifOk);
    return paths;
}

// Turns the global progress flag on or off for one scope, also when an ASSERT leaves the test
// early. The destructor sets false, not the earlier value, so these objects are not meant to be
// nested.
class TProgressSwitch {
public:
    explicit TProgressSwitch(bool on) { ZgifShowProgress = on; }
    ~TProgressSwitch() { ZgifShowProgress = false; }
};

// Sixteen files, so that sixteen jobs are sixteen threads, ending one after another while the others
// still work. scripts/batch-repeat.sh runs this test many times over.
TEST(ZgifBatchConvert, OutputsEqualSingleRunsAtAnyJobCount) {
    TTempFolder folder;
    const std::vector<std::string> inputs = WriteInputs(folder, 15);
    std::vector<std::vector<uint8_t>> expected;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string single = folder.Path("single" + std::to_string(i) + ".gif");
        ASSERT_EQ(RunTool({"convert", inputs[i], single, "--dither", "FloydSteinberg"}).Status, ZgifOk);
        expected.push_back(Bytes(single));
    }
    for (const char* jobs : {"1", "3", "16"}) {
        const std::string out = folder.Path(std::string("out ") + jobs);  // made by the command
        std::vector<std::string> args = {"convert", "--out-dir", out, "--jobs", jobs, "--dither", "FloydSteinberg"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        // Only the note that a GIF's frames are not reduced, once for the one GIF.
        EXPECT_EQ(run.Err, "zgif convert: " + inputs.back() +
                               ": a GIF's frames are not reduced; --method, --dither and --bits have no effect\n");
        for (size_t i = 0; i < inputs.size(); ++i) {
            const std::string name = std::filesystem::path(inputs[i]).stem().string() + ".gif";
            EXPECT_EQ(Bytes(out + "/" + name), expected[i]) << jobs << " jobs: " << name;
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), static_cast<long>(inputs.size()));
    }
}

TEST(ZgifBatchConvert, ADamagedFileFailsAloneAndIsListedAtTheEnd) {
    TTempFolder folder;
    // Four bitmaps and the GIF make five good files; the damaged and the missing one bring the
    // total to the 7 in the summary.
    std::vector<std::string> inputs = WriteInputs(folder, 4);
    const std::string damaged = folder.Path("damaged.bmp");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it.
    std::ofstream(damaged, std::ios::binary) << "BM\x10\x00";
    // Placed in the middle, so that files after the failure have to be converted too. inputs[1] is
    // still in1.bmp, which the last check uses.
    inputs.insert(inputs.begin() + 2, damaged);
    inputs.push_back(folder.Path("missing.bmp"));
    const std::string out = folder.Path("out");
    std::vector<std::string> args = {"convert", "--out-dir", out, "--jobs", "4"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const TZgifRun run = RunTool(args);
    EXPECT_EQ(run.Status, ZgifFailed);
    // If the summary is missing, find gives npos and substr throws, which fails the test here.
    const std::string summary = run.Err.substr(run.Err.find("zgif convert: 2 of 7 files failed:\n"));
    // Compares up to the end of the damaged file's line. That file must therefore be listed first,
    // as in the order of the arguments.
    EXPECT_EQ(summary.substr(0, summary.find('\n', summary.find("damaged.bmp"))),
              "zgif convert: 2 of 7 files failed:\n  " + damaged + ": Bitmap image is not valid");
    EXPECT_NE(summary.find("\n  " + inputs.back() + ": Cannot open file"), std::string::npos) << summary;
    // Every other file was written whole, and nothing else: no output for a failure, no temporary file.
    std::vector<std::string> written;
    for (const auto& entry : std::filesystem::directory_iterator(out))
        written.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(written.begin(), written.end());
    EXPECT_EQ(written, (std::vector<std::string>{"anim.gif", "in0.gif", "in1.gif", "in2.gif", "in3.gif"}));
    ASSERT_EQ(RunTool({"convert", inputs[1], folder.Path("one.gif")}).Status, ZgifOk);
    EXPECT_EQ(Bytes(out + "/in1.gif"), Bytes(folder.Path("one.gif")));
}

TEST(ZgifBatchConvert, AnOutputFolderThatTakesNothingFailsEveryFileAndKeepsWhatIsThere) {
    TTempFolder folder;
    const std::vector<std::string> inputs = WriteInputs(folder, 2);
    std::vector<std::string> args = {"convert", "--out-dir", inputs[0]};  // a file, not a folder
    args.insert(args.end(), inputs.begin(), inputs.end());
    TZgifRun run = RunTool(args);
    EXPECT_EQ(run.Status, ZgifFailed);
    // The whole of stderr is this one line: the folder is refused once, with no message for each
    // input.
    EXPECT_EQ(run.Err, "zgif convert: \"" + inputs[0] + "\" is not a folder\n");

#ifndef _WIN32
    // A folder without write permission, holding outputs nobody may write (which stops root too).
    const std::string out = folder.Path("locked");
    std::filesystem::create_directory(out);
    for (const char* name : {"in0.gif", "in1.gif", "anim.gif"}) {
        // The stream closes at the end of the statement, so the text is on disk before the file is
        // made read-only.
        std::ofstream(out + "/" + name) << "old";
        chmod((out + "/" + name).c_str(), 0444);
    }
    // Only now, since creating the three files needed write permission on the folder.
    chmod(out.c_str(), 0555);
    args = {"convert", "--out-dir", out};
    args.insert(args.end(), inputs.begin(), inputs.end());
    run = RunTool(args);
    // Given back before the checks, because entries cannot be deleted from a folder without write
    // permission.
    chmod(out.c_str(), 0755);
    EXPECT_EQ(run.Status, ZgifFailed);
    EXPECT_NE(run.Err.find("zgif convert: 3 of 3 files failed:\n"), std::string::npos) << run.Err;
    for (const std::string& input : inputs)
        EXPECT_NE(run.Err.find("\n  " + input + ": Cannot create file"), std::string::npos) << run.Err;
    for (const char* name : {"in0.gif", "in1.gif", "anim.gif"})
        EXPECT_EQ(Bytes(out + "/" + name), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // Still the three old files: no temporary file was added.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), {}), 3);
#endif
}

TEST(ZgifBatchConvert, UsageErrors) {
    struct TCase {
        std::vector<std::string> Args;
        const char* Message;
    };
    const TCase cases[] = {
        {{"convert", "--out-dir", "o"}, "zgif convert: expected files to convert\n"},
        {{"convert", "--jobs", "2", "a.bmp", "b.gif"}, "zgif convert: --jobs needs --out-dir\n"},
        {{"convert", "--out-dir", "o", "--jobs", "0", "a.bmp"}, "zgif convert: job count must be 1 to 999, not '0'\n"},
        {{"convert", "--out-dir", "o", "--jobs=x", "a.bmp"}, "zgif convert: job count must be 1 to 999, not 'x'\n"},
        {{"convert", "--out-dir=", "a.bmp"}, "zgif convert: option --out-dir needs a folder\n"},
        // Two inputs of one name would overwrite each other's output.
        {{"convert", "--out-dir", "o/", "x/a.bmp", "y/a.gif"},
         "zgif convert: 'y/a.gif' and 'x/a.bmp' would both be written as 'o/a.gif'\n"},
    };
    for (const TCase& c : cases) {
        // None of the named inputs exist, so these mistakes must be found before a file is opened.
        const TZgifRun run = RunTool(c.Args);
        EXPECT_EQ(run.Status, ZgifBadUsage) << c.Message;
        // Compares the first line only, as more text may follow it. Without a newline, npos + 1
        // wraps to 0 and the empty string fails the comparison.
        EXPECT_EQ(run.Err.substr(0, run.Err.find('\n') + 1), c.Message);
        // The output folder must not be created when the arguments are refused.
        EXPECT_FALSE(std::filesystem::exists("o"));
    }
}

TEST(ZgifBatchConvert, ProgressLineOnlyWhenStandardErrorIsATerminal) {
    TTempFolder folder;
    const std::vector<std::string> inputs = WriteInputs(folder, 3);
    // The missing file comes first, followed by three bitmaps and the GIF: five files, one
    // failure.
    std::vector<std::string> args = {"convert", "--out-dir", folder.Path("out"),
                                     "--jobs",  "2",         folder.Path("missing.bmp")};
    args.insert(args.end(), inputs.begin(), inputs.end());
    {
        TProgressSwitch on(true);
        const TZgifRun run = RunTool(args);
        EXPECT_EQ(run.Status, ZgifFailed);
        // The line is rewritten in place and ends with the final count before the list of failures.
        EXPECT_EQ(run.Err.find('\r'), 0u) << run.Err;
        const size_t last = run.Err.rfind("\rzgif convert: 5 of 5 done, 1 failed, ");
        // Fatal, because the searches below start from this position.
        ASSERT_NE(last, std::string::npos) << run.Err;
        EXPECT_EQ(run.Err.find('\r', last + 1), std::string::npos);
        EXPECT_NE(run.Err.find(" s\nzgif convert: 1 of 5 files failed:\n", last), std::string::npos) << run.Err;
        // The failure's own message stands on a line of its own, not after a progress text.
        EXPECT_NE(run.Err.find("\rzgif convert: " + folder.Path("missing.bmp") + " to "), std::string::npos) << run.Err;
    }
    // The switch has gone out of scope, so the same arguments now run with progress off and must
    // print no carriage return.
    const TZgifRun quiet = RunTool(args);
    EXPECT_EQ(quiet.Err.find('\r'), std::string::npos) << quiet.Err;
    EXPECT_EQ(quiet.Err.find(" done, "), std::string::npos);
}

TEST(RunBatch, AnExceptionIsAFailureAndEveryItemIsDoneOnce) {
    std::vector<TBatchItem> items;
    for (int i = 0; i < 50; ++i) items.push_back({"f" + std::to_string(i), ""});
    // Atomics can be neither copied nor moved, so the vector is built at its final size. Several
    // workers count at once.
    std::vector<std::atomic<int>> calls(items.size());
    const auto work = [&](const TBatchItem& item, std::ostream&) -> std::string {
        // The number is read back from the name: "f7" gives 7.
        const int n = std::stoi(item.Input.substr(1));
        ++calls[static_cast<size_t>(n)];
        if (n == 7) throw std::runtime_error("out of luck");
        // An empty string means success; other text is the reason for the failure.
        return n == 30 ? "refused" : "";
    };
    std::ostringstream err;
    // Two items fail and the result is 1, so it is a status and not a count.
    EXPECT_EQ(RunBatch(items, 8, work, err, false, "zgif convert"), 1);
    for (const auto& count : calls) EXPECT_EQ(count.load(), 1);
    // The thrown text is printed for f7 at once and again in the summary. "refused" appears only
    // in the summary, as the work function wrote nothing to its stream. Failures are listed in
    // item order, whichever worker ended first.
    EXPECT_EQ(err.str(),
              "zgif convert: f7: out of luck\n"
              "zgif convert: 2 of 50 files failed:\n  f7: out of luck\n  f30: refused\n");
}

}  // namespace

}  // namespace zandrel
