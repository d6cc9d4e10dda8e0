// Every file in this folder is a fault once found, named after what it shows. The table says what
// each must do now: the message it must fail with ("" when it must be read), and how much memory it
// may cost at most (measured in a child process, natively), and, when it says, how long it may take.
// A row named FILE~WHAT runs a second action on the same file. A file not in the table fails the
// test, so adding a file means adding its row.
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
#include "frames/AnimationOptimizer.h"
#include "frames/GIFImage.h"
#include "frames/GIFPainter.h"
#include "platform/Bitmap.h"
#include "platform/Metafile.h"
#include "plugins/shared/PluginText.h"
#include "plugins/shared/ResultBuffer.h"
#include "tests/frames/HandBuiltFrames.h"
#include "tests/regression/PeakMemory.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

namespace {

enum class TAction {
    Convert,             // the converter's load by extension, then a GIF save over an existing output
    ConvertTransparent,  // the same, saved with the bottom-left pixel's colour transparent, and read back
    ReadGif,             // the GIF reader, as zgif info runs it
    ReadMetafile,        // the metafile reader, as the picture framework opens .emf files
    ZgifConvert,         // zgif convert FILE OUT, OUT existing already
    ZgifFrames,          // zgif frames FILE DIR, DIR not there yet
    ZgifRender,          // zgif render FILE DIR, DIR not there yet
    Paint,               // the animation painter, direct, once through every frame onto a screen-sized canvas
    Optimize,            // zgif optimize over an existing output, every step
    OptimizeShown,       // the optimiser as zgif optimize reads and runs it, the document and its file then
                         // showing what the file showed; then Optimize
    PluginField,         // a plug-in's field rule and result buffer: the first byte is the field number
    RewriteGif,          // the GIF reader, then written as read (zgif convert) and optimised (zgif optimize),
                         // each output read back, then the converter's load and save
    DestroyFrames,       // the GIF reader, then each frame destroyed directly: half the last first, the
                         // rest the first first
};

struct TExpected {
    TAction Action;
    std::string Message;  // "" when the file must be read without an error; for zgif, a part of its error
    int MaxMegabytes;
    // When not 0, the time it may take natively without sanitizers: several times what it takes
    // now, far below what the fault took.
    double MaxSeconds = 0;
};

const std::map<std::string, TExpected>& Expectations() {
    static const std::map<std::string, TExpected> table = {
        {"empty-file.bmp", {TAction::Convert, "Bitmap image is not valid", 64}},
        // Its colours fill the whole table, so the saved GIF had no room left for the transparent one
        // and came out opaque.
        {"bmp-256-colours-one-of-them-transparent.bmp", {TAction::ConvertTransparent, "", 64}},
        {"rle8-16384x16384-in-72-bytes.bmp", {TAction::Convert, "Bitmap image is too large", 64}},
        {"screen-20000x20000-in-35-bytes.gif", {TAction::Convert, "Bitmap image is too large", 64}},
        // A 32-bit process cannot address the frame at all; natively it passes the pixel limit.
        {"interlaced-65535x65535-frame-in-30-bytes.gif",
         {TAction::ReadGif,
          sizeof(void*) < 8 ? "Out of memory"
                            : "Frame of 65535 x 65535 pixels is too large for the pixel limit of 67108864 pixels",
          64}},
        // The system's player writes the metafile into handle 0 of a table the header sizes.
        {"emf-without-room-for-its-own-handle.emf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        // Each would make the system's player write past its handle table, never move on from a
        // record, or read past the file: they are refused before anything plays them.
        {"emf-pen-index-5000-with-one-handle.emf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        {"emf-record-of-size-0.emf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        {"emf-record-of-size-3.emf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        {"emf-record-running-past-the-end.emf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        {"emf-huge-record-count.emf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        {"wmf-more-pens-than-its-object-table.wmf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        {"wmf-record-of-size-0.wmf", {TAction::ReadMetafile, "Metafile is not valid", 64}},
        // Files of a few bytes that declare gigapixels: no surface beyond the pixel limit, and, across
        // frames, no more than the limit of pixels their data cannot fill; each refused before it costs.
        {"frame-65535x65535-in-35-bytes.gif",
         {TAction::ZgifConvert,
          sizeof(void*) < 8 ? "Out of memory" : "Frame of 65535 x 65535 pixels is too large for the pixel limit", 100,
          2}},
        {"100-frames-8000x8000-one-pixel-each.gif",
         {TAction::ZgifConvert, "Frame of 8000 x 8000 pixels is too large for its data", 100, 2}},
        {"16-frames-8192x8192-one-pixel-each.gif",
         {TAction::ZgifFrames, "Frame of 8192 x 8192 pixels is too large for its data", 100, 2}},
        // Ten pictures of a whole 8192 x 8192 screen would be 1.9 GB of files for one pixel each.
        {"screen-8192x8192-ten-1x1-frames.gif",
         {TAction::ZgifRender, "Picture of 8192 x 8192 pixels is too large for its data", 100, 2}},
        {"screen-4096x4096-1000-frames-restoring-previous.gif",
         {TAction::ZgifRender, "Picture of 4096 x 4096 pixels is too large for its data", 100, 2}},
        // Played, each frame restores only its own area, not the whole screen: the canvas and the
        // painter's three buffers of 4096 x 4096 at 24 bits are what it may cost.
        {"screen-4096x4096-1000-frames-restoring-previous.gif~paint", {TAction::Paint, "", 64 + 4 * 48, 2}},
        // The optimiser's screen held every pixel of the logical screen: 16.8 GB.
        {"optimize-screen-65535x65535-in-35-bytes.gif", {TAction::Optimize, "", 100, 10}},
        // Every step walked all 4.3 billion pixels of the frame, most of them off the screen: 43 s.
        {"optimize-frame-65535x65535-on-a-1x1-screen-in-35-bytes.gif",
         {TAction::Optimize,
          sizeof(void*) < 8 ? "Out of memory"
                            : "Frame of 65535 x 65535 pixels is too large for the pixel limit of 67108864 pixels",
          100, 10}},
        // Each frame made transparent searched every frame for a shared index, and each frame deleted
        // searched the list again: 22 s.
        {"optimize-100000-frames-each-repeating-the-last.gif", {TAction::Optimize, "", 100, 10}},
        // Each frame destroyed searched the list from its front for itself, and each taken from the
        // front moved all the frames behind it: 1.3 s.
        {"optimize-100000-frames-each-repeating-the-last.gif~destroy", {TAction::DestroyFrames, "", 100, 2}},
        // A missing field is an empty view without a pointer, once handed to memmove.
        {"plugin-missing-field.txt", {TAction::PluginField, "", 64}},
        // An identifier block that claims 50 bytes and names the loop block: written back with 11, the
        // rest read as a loop block's sub-blocks, which the reader refused.
        {"application-block-claiming-50-bytes.gif", {TAction::RewriteGif, "", 64}},
        // The same with 18, as the GIF fuzzer found it: the identifier's extra bytes end in what reads
        // as a control block's label, so a file written back with 11 bytes no longer read. It reads,
        // writes back and optimises; its frame has no colour table, which the converter then refuses.
        {"application-block-claiming-18-bytes.gif",
         {TAction::RewriteGif, "No global or local color table defined", 64}},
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
        // Optimised, its one frame without an image lost the block the file was written from, and
        // the save failed with "Unsupported GIF version".
        {"control-block-cut-short-saying-transparent.gif", {TAction::Optimize, "", 64}},
        // Found by the fuzzer, each a file the reader takes that zgif optimize refused or changed.
        // The steps refused a frame without any colour table.
        {"optimize-frame-without-a-colour-table.gif", {TAction::OptimizeShown, "", 64}},
        // Cleared to nothing, a wholly transparent frame reaching past the screen widened the screen
        // to hold where it had been, which a frame further out made fail.
        {"optimize-frames-reaching-past-the-screen.gif", {TAction::OptimizeShown, "", 64}},
        // Index 2 of a 2-colour table shows black; merged, it counted as entry 0 (white, the colour
        // beneath) and turned transparent.
        {"optimize-index-past-the-table-over-entry-0.gif", {TAction::OptimizeShown, "", 64}},
        // Cropped to nothing and deleted, its only frame left nothing to write: "Unsupported GIF version".
        {"optimize-one-wholly-transparent-frame.gif", {TAction::OptimizeShown, "", 64}},
        // Two control blocks say transparent, the first (which governs) with an index past the table:
        // sorting dropped its transparency, and the second block's index hid the frame's white pixel.
        {"optimize-two-control-blocks-saying-transparent.gif", {TAction::OptimizeShown, "", 64}},
        // Its one frame lies wholly off the screen: composing it, the optimiser took the place of a row
        // past the part of the screen it held, none here (an offset from a null pointer).
        {"optimize-frame-wholly-off-the-screen.gif", {TAction::OptimizeShown, "", 64}},
        // A frame of a control block alone (the reader stops it at a stray byte), then a wholly
        // transparent image shown for 10: cropped away, its delay went to the frame without an image,
        // which no picture shows, and the blank start was lost.
        {"optimize-blank-first-image-after-a-frame-of-blocks-alone.gif", {TAction::OptimizeShown, "", 64}},
    };
    return table;
}

std::string ReadWhole(const std::string& path) {
    TMemoryStream stream;
    stream.LoadFromFile(path);
    return std::string(stream.Data().begin(), stream.Data().end());
}

// Runs the action; answers the error message, or "" when there was none.
std::string Outcome(const std::string& file, TAction action, const std::string& output) {
    if (action == TAction::ZgifConvert || action == TAction::ZgifFrames || action == TAction::ZgifRender) {
        const char* command = action == TAction::ZgifConvert  ? "convert"
                              : action == TAction::ZgifFrames ? "frames"
                                                              : "render";
        const std::string target = action == TAction::ZgifConvert ? output : output + ".folder";
        std::ostringstream out, err;
        const int status = RunZgif({command, file, target}, out, err);
        return status == 0 ? "" : err.str();
    }
    try {
        if (action == TAction::Paint) {
            TGIFImage document;
            document.LoadFromFile(file);
            TBitmap screen(document.Width(), document.Height(), pf24bit);
            TVirtualPainterClock clock;
            document.PainterClock = &clock;
            int painted = 0;
            document.AfterPaintHandler = [&](TGIFPainter*) { ++painted; };
            document.StartPainter(nullptr, screen.Canvas(), goUseTransparency | goPlayAnimation,
                                  Rect(0, 0, document.Width(), document.Height()));
            return painted == document.Images().Count() ? "" : std::to_string(painted) + " frames painted";
        }
        if (action == TAction::ReadGif) {
            TGIFImage document;
            document.LoadFromFile(file);
            return "";
        }
        if (action == TAction::DestroyFrames) {
            // Against the read of the same frames, which the machine's load slows alike: linear, the
            // frames go in a fraction of the time they took to read; one by one through the list,
            // they took thirteen times as long.
            const auto start = std::chrono::steady_clock::now();
            TGIFImage document;
            document.LoadFromFile(file);
            const auto read = std::chrono::steady_clock::now();
            TGIFImageList& frames = document.Images();
            for (int n = frames.Count() / 2; n > 0; --n) delete frames.Frame(frames.Count() - 1);
            while (frames.Count() > 0) delete frames.Frame(0);
            const auto end = std::chrono::steady_clock::now();
            if (end - read > read - start) return "destroying the frames took longer than reading them";
            return "";
        }
        if (action == TAction::PluginField) {
            const std::string bytes = ReadWhole(file);
            const std::string_view text = std::string_view(bytes).substr(1);
            const std::string_view field = plugin::Field(text, static_cast<int8_t>(bytes.at(0)));
            plugin::TResultBuffer buffer;
            return buffer.Put(field) == field ? "" : "the result is not the field";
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
        if (action == TAction::OptimizeShown) {
            // Compared without zgif's keeping the file as it came where that is not larger.
            TGIFImage document;
            TGIFReadOptions options = document.ReadOptions;
            options.KeepImageData = true;
            TMemoryStream in;
            in.LoadFromFile(file);
            document.LoadFromStream(in, options);
            const std::vector<TShownPicture> shown = TimelineOf(document, true, 0);
            OptimizeAnimation(document);
            TMemoryStream written;
            document.SaveToStream(written);
            if (TimelineOf(document, true, 0) != shown) return "the optimised document shows other pictures";
            written.SetPosition(0);
            TGIFImage copy;
            copy.LoadFromStream(written);
            if (TimelineOf(copy, true, 0) != shown) return "the optimised file shows other pictures";
            action = TAction::Optimize;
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
        if (action != TAction::ConvertTransparent) {
            files.SaveGif(bitmap, output, false, 0, false);
            return "";
        }
        // As the converter's window marks its bitmap before it saves.
        const TColor transparent = bitmap.GetPixel(0, bitmap.Height() - 1);
        bitmap.SetTransparent(true);
        bitmap.SetTransparentMode(TTransparentMode::tmFixed);
        bitmap.SetTransparentColor(transparent);
        files.SaveGif(bitmap, output, true, transparent, false);
        TGIFImage saved;
        saved.LoadFromFile(output);
        TGIFSubImage& frame = *saved.Images().Frame(0);
        if (!frame.Transparent()) return "saved opaque";
        for (int y = 0; y < bitmap.Height(); ++y)
            for (int x = 0; x < bitmap.Width(); ++x) {
                const bool clear = frame.Pixel(x, y) == frame.ControlExtension()->TransparentIndex();
                const TColor shown = frame.ActiveColorTable().ColorAt(frame.Pixel(x, y));
                const TColor colour = bitmap.GetPixel(x, y);
                if (clear != (colour == transparent) || (!clear && shown != colour)) return "pixels changed";
            }
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

// Runs one row on its file in a child process and checks its answer, its peak memory, its time and
// that a refusal left the output as it was (an existing file kept, no folder made).
void Check(const std::string& file, const std::string& row, const TExpected& expected, TTempFolder& out) {
    const std::string output = out.Path("keep.gif");
    {
        TFileStream keep(output, TFileMode::fmCreate);
        keep.WriteBuffer("keep", 4);
    }
    const bool zgif = expected.Action == TAction::ZgifConvert || expected.Action == TAction::ZgifFrames ||
                      expected.Action == TAction::ZgifRender;
    const auto start = std::chrono::steady_clock::now();
    const TPeak peak = RunMeasured([&] { return Outcome(file, expected.Action, output); });
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (zgif && !expected.Message.empty()) {
        EXPECT_NE(peak.Result.find(expected.Message), std::string::npos) << row << ": " << peak.Result;
    } else {
        EXPECT_EQ(peak.Result, expected.Message) << row;
    }
    if (!expected.Message.empty()) {
        EXPECT_EQ(ReadWhole(output), "keep") << row << " replaced the output";
        EXPECT_FALSE(std::filesystem::exists(output + ".folder")) << row << " left its folder";
    }
    if (peak.Measured) {
        EXPECT_LE(peak.Megabytes, expected.MaxMegabytes) << row;
        if (expected.MaxSeconds > 0) {
            EXPECT_LE(seconds, expected.MaxSeconds) << row;
        }
    }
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
        if (row != Expectations().end()) Check(entry.path().string(), row->first, row->second, out);
        for (const auto& [more, expected] : Expectations())
            if (more.rfind(name + "~", 0) == 0) Check(entry.path().string(), more, expected, out);
        if (row == Expectations().end()) {
            ADD_FAILURE() << name << " has no row in the table";
        }
    }
    const auto rowsOfFiles = std::count_if(Expectations().begin(), Expectations().end(),
                                           [](const auto& row) { return row.first.find('~') == std::string::npos; });
    EXPECT_EQ(files, static_cast<int>(rowsOfFiles)) << "every row has its file";
}

}  // namespace zandrel
