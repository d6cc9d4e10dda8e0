// Reading and writing a BMP tell whoever watches the bitmap how far they are, row by row, from start to
// end, also when they fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "tests/TempFolder.h"
#include "tests/platform/BmpTestFiles.h"

namespace zandrel {

namespace {

struct TReport {
    TProgressStage Stage;
    int Percent;
};

// What the watcher heard of one operation on the bitmap.
std::vector<TReport> Watched(TBitmap& bitmap, const char* expectedMessage, const std::function<void()>& operation) {
    std::vector<TReport> reports;
    bitmap.OnProgress = [&](TObject* sender, TProgressStage stage, uint8_t percent, bool, const TRect&,
                            const std::string& message) {
        EXPECT_EQ(message, expectedMessage);
        EXPECT_EQ(sender, &bitmap);
        reports.push_back({stage, percent});
    };
    try {
        operation();
    } catch (const std::exception&) {}
    bitmap.OnProgress = nullptr;
    return reports;
}

// A start, rising running reports (at least minRunning of them, none above 100), and an end
// with 100 percent for work done whole and 0 for work that failed.
void ExpectProgress(const std::vector<TReport>& reports, size_t minRunning, int endPercent) {
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front().Stage, TProgressStage::psStarting);
    EXPECT_EQ(reports.front().Percent, 0);
    EXPECT_EQ(reports.back().Stage, TProgressStage::psEnding);
    EXPECT_EQ(reports.back().Percent, endPercent);
    size_t running = 0;
    for (size_t i = 1; i + 1 < reports.size(); ++i) {
        EXPECT_EQ(reports[i].Stage, TProgressStage::psRunning);
        EXPECT_LT(reports[i - 1].Percent, reports[i].Percent);
        EXPECT_LE(reports[i].Percent, 100);
        ++running;
    }
    EXPECT_GE(running, minRunning);
}

// 3 x 640, RLE8: each row one run of its own index, ended by end-of-line; in the middle a delta moves
// up ten rows at once.
std::vector<uint8_t> RunLengthFile() {
    TInfoBmp f(3, 640, 8, 1, 256);
    for (int i = 0; i < 256; ++i) f.B.Bytes({static_cast<uint8_t>(i), 0, 0, 0});
    TBmpBytes& pixels = f.Pixels().B;
    for (int y = 0; y < 640; ++y) {
        if (y == 300) {
            pixels.Bytes({0, 2, 0, 10});
            y += 10;
        }
        pixels.Bytes({3, static_cast<uint8_t>(y & 255), 0, 0});
    }
    pixels.Bytes({0, 1});
    return f.Finish();
}

TEST(BmpProgress, RowsReportAsTheyAreReadAndTheEndIsAlwaysTold) {
    TBitmap source(3, 640, pf24bit);
    for (int y = 0; y < 640; ++y) source.SetPixel(1, y, RGBColor(y & 255, 0, 9));
    TMemoryStream written;
    source.SaveToStream(written);
    const std::vector<uint8_t> whole = written.Data();
    const struct {
        const char* Name;
        std::vector<uint8_t> File;
        int EndPercent;
        size_t MinRunning;
    } cases[] = {
        {"rows as stored", whole, 100, 30},
        {"run-length rows", RunLengthFile(), 100, 30},
        {"cut in its header", std::vector<uint8_t>(whole.begin(), whole.begin() + 40), 0, 0},
        {"cut in its rows", std::vector<uint8_t>(whole.begin(), whole.begin() + whole.size() / 2), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TBitmap target;
        const std::vector<TReport> reports = Watched(target, "Loading...", [&] {
            TMemoryStream stream(c.File);
            target.LoadFromStream(stream);
        });
        ExpectProgress(reports, c.MinRunning, c.EndPercent);
        if (c.EndPercent == 100) {
            EXPECT_EQ(target.Height(), 640);
        }
    }
    TBitmap runs;
    LoadBmp(runs, RunLengthFile());
    EXPECT_EQ(runs.ScanLine(639 - 299)[2], 299 & 255);
    EXPECT_EQ(runs.ScanLine(639 - 305)[2], 0) << "the rows the delta skips";
    EXPECT_EQ(runs.ScanLine(639 - 311)[0], 311 & 255) << "the rows after the delta";
}

TEST(BmpProgress, RowsReportAsTheyAreWrittenToMemoryAndToAFile) {
    TTempFolder folder;
    TBitmap bitmap(5, 900, pf24bit);
    for (int y = 0; y < 900; ++y) bitmap.SetPixel(0, y, RGBColor(1, y & 255, 3));
    TMemoryStream memory;
    ExpectProgress(Watched(bitmap, "Saving...", [&] { bitmap.SaveToStream(memory); }), 30, 100);
    ExpectProgress(Watched(bitmap, "Saving...", [&] { bitmap.SaveToFile(folder.Path("out.bmp")); }), 30, 100);
    EXPECT_EQ(std::filesystem::file_size(folder.Path("out.bmp")), memory.Data().size());
    // A stream that fills up half-way: the end is told, with nothing done.
    struct TFullStream : TMemoryStream {
        int64_t Write(const void* buffer, int64_t count) override {
            return Position() + count > 2000 ? 0 : TMemoryStream::Write(buffer, count);
        }
    } full;
    const std::vector<TReport> failed = Watched(bitmap, "Saving...", [&] { bitmap.SaveToStream(full); });
    ExpectProgress(failed, 0, 0);
}

}  // namespace

}  // namespace zandrel
