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

#include "colour/ColorReduction.h"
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
    RewriteGif,    // the GIF reader, then written as read (zgif convert) and optimised (zgif optimize),
                   // each output read back, then the converter's load and save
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
        // An identifier block that claims 50 bytes and names the loop block: written back with 11, the
        // rest read as a loop block's sub-blocks, which the reader refused.
        {"application-block-claiming-50-bytes.gif", {TAction::RewriteGif, "", 64}},
        // A transparent index one past a 2-entry local table, as gifsicle -U writes it, and pixels of it.
        {"transparent-index-past-a-2-colour-local-table.gif", {TAction::RewriteGif, "", 64}},
        // gifsicle -O2 of a two-colour animation: a 2-entry global table and transparent index 2.
        {"gifsicle-O2-transparent-index-past-the-table.gif", {TAction::RewriteGif, "", 64}},
        // gifsicle --name: an extension of label 0xCE, which no class is registered for.
        {"gifsicle-frame-names.gif", {TAction::RewriteGif, "", 64}},
        // gifsicle -O3: frames with a transparent index that no pixel shows; zgif convert put the old
        // transparent colour back over the colour the index named after the tables were merged
        // (tests/tools/giflib/OptimizePictureTest.cpp compares the pictures).
        {"gifsicle-O3-transparent-index-no-frame-shows.gif", {TAction::RewriteGif, "", 64}},
        // Found by the fuzzer: a code that is no root yet comes first and gives index 7, which a
        // 2-entry table does not hold; the writer refused the pixels it had read.
        {"codes-giving-index-7-on-a-2-colour-table.gif", {TAction::RewriteGif, "", 64}},
        // Found by the fuzzer: a control block cut short by the end of the file, whose bytes say
        // transparent; kept in part, it was written back whole and read again as a transparent frame.
        // (Read both ways and written back by the round-trip test; it holds no picture to convert.)
        {"control-block-cut-short-saying-transparent.gif", {TAction::ReadGif, "", 64}},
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
        if (action == TAction::RewriteGif) {
            TGIFImage document;
            document.LoadFromFile(file);
            const auto readBack = [&] {
                TMemoryStream written;
                document.SaveToStream(written);
                written.SetPosition(0);
                TGIFImage copy;
                copy.LoadFromStream(written);
            };
            readBack();
            document.OptimizeDocument(OptimizeOptions::All, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor,
                                      8);
            readBack();
            action = TAction::Convert;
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
