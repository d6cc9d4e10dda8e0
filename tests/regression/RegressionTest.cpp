// Every file in this folder is a fault once found, named after what it shows. The table says what
// each must do now: the message it must fail with ("" when it must be read), and how much memory it
// may cost at most (measured in a child process, natively). A file not in the table fails the test,
// so adding a file means adding its row.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include "converter/ImageFiles.h"
#include "gif/GIFImage.h"
#include "platform/Metafile.h"
#include "tests/regression/PeakMemory.h"
#include "tools/zgif/Zgif.h"

namespace {

enum class TAction {
    Convert,       // the converter's load by extension, then a GIF save over an existing output
    ReadGif,       // the GIF reader, as zgif info runs it
    ReadMetafile,  // the metafile reader, as the picture framework opens .emf files
    Optimize,      // zgif optimize over an existing output, every step
};

struct TExpected {
    TAction Action;
    std::string Message;  // "" when the file must be read without an error
    int MaxMegabytes;
    // When not 0, the time it may take natively without sanitizers: several times what it takes
    // now, far below what the fault took.
    double MaxSeconds = 0;
};

const std::map<std::string, TExpected>& Expectations() {
    static const std::map<std::string, TExpected> table = {
        {"empty-file.bmp", {TAction::Convert, "Bitmap image is not valid", 64}},
        {"rle8-16384x16384-in-72-bytes.bmp", {TAction::Convert, "Bitmap image is too large", 64}},
        {"screen-20000x20000-in-35-bytes.gif", {TAction::Convert, "Bitmap image is too large", 64}},
        // A 32-bit process cannot address the frame at all; natively it reads lazily.
        {"interlaced-65535x65535-frame-in-30-bytes.gif",
         {TAction::ReadGif, sizeof(void*) < 8 ? "Out of memory" : "", 64}},
        // The system's player writes the metafile into handle 0 of a table the header sizes.
        {"emf-without-room-for-its-own-handle.emf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        // The optimiser's screen held every pixel of the logical screen: 16.8 GB.
        {"optimize-screen-65535x65535-in-35-bytes.gif", {TAction::Optimize, "", 100, 10}},
        // Every step walked all 4.3 billion pixels of the frame, most of them off the screen: 43 s.
        {"optimize-frame-65535x65535-on-a-1x1-screen-in-35-bytes.gif",
         {TAction::Optimize, sizeof(void*) < 8 ? "Out of memory" : "Bitmap image is too large", 100, 10}},
        // Each frame made transparent searched every frame for a shared index, and each frame deleted
        // searched the list again: 22 s.
        {"optimize-100000-frames-each-repeating-the-last.gif", {TAction::Optimize, "", 100, 10}},
    };
    return table;
}

// Runs the action; answers the error message, or "" when there was none.
std::string Outcome(const std::string& file, TAction action, const std::string& output) {
    try {
        if (action == TAction::ReadGif) {
            TGIFImage document;
            document.LoadFromFile(file);
            return "";
        }
        if (action == TAction::Optimize) {
            std::ostringstream out, err;
            if (RunZgif({"optimize", file, output}, out, err) == ZgifOk) return "";
            // The message after the files it names.
            std::string message = err.str();
            message = message.substr(0, message.find('\n'));
            return message.substr(message.rfind(": ") + 2);
        }
        if (action == TAction::ReadMetafile) {
            TMetafile metafile;
            metafile.LoadFromFile(file);
            return "";
        }
        TImageFiles& files = DefaultImageFiles();
        TBitmap bitmap;
        std::string extension = std::filesystem::path(file).extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (extension == ".bmp") {
            files.LoadBitmap(file, bitmap);
        } else {
            TGifLoadInfo info;
            files.LoadGif(file, bitmap, info);
        }
        files.SaveGif(bitmap, output, false, 0, false);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string ReadWhole(const std::string& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    return std::string(stream.Data().begin(), stream.Data().end());
}

}  // namespace

TEST(Regression, EveryFileHasTheOutcomeItsRowSays) {
    const std::filesystem::path folder = ZANDREL_REGRESSION_DIR;
    TTempFolder out;
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() == ".cpp" || entry.path().extension() == ".h") continue;
        ++files;
        const auto row = Expectations().find(name);
        if (row == Expectations().end()) {
            ADD_FAILURE() << name << " has no row in the table";
            continue;
        }
        const TExpected& expected = row->second;
        // An output that exists already: a failed conversion must leave it as it was.
        const std::string output = out.Path("keep.gif");
        {
            TFileStream keep(output, TFileMode::fmCreate);
            keep.WriteBuffer("keep", 4);
        }
        const std::string file = entry.path().string();
        const auto start = std::chrono::steady_clock::now();
        const TPeak peak = RunMeasured([&] { return Outcome(file, expected.Action, output); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(peak.Result, expected.Message) << name;
        if (!expected.Message.empty()) EXPECT_EQ(ReadWhole(output), "keep") << name << " replaced the output";
        if (peak.Measured) EXPECT_LE(peak.Megabytes, expected.MaxMegabytes) << name;
        if (peak.Measured && expected.MaxSeconds > 0) EXPECT_LE(seconds, expected.MaxSeconds) << name;
    }
    EXPECT_EQ(files, static_cast<int>(Expectations().size())) << "every row has its file";
}
