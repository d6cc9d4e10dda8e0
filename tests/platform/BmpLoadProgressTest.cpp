// Reading a BMP tells whoever watches the bitmap how far it is, from start to end, also when it fails.
#include <gtest/gtest.h>

#include <vector>

#include "platform/Bitmap.h"
#include "platform/Streams.h"

namespace {

struct TReport {
    TProgressStage Stage;
    int Percent;
};

std::vector<TReport> LoadWatched(const std::vector<uint8_t>& file, TBitmap& target) {
    std::vector<TReport> reports;
    target.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                            const std::string& message) {
        EXPECT_EQ(message, "Loading...");
        reports.push_back({stage, percent});
    };
    TMemoryStream stream(file);
    try {
        target.LoadFromStream(stream);
    } catch (const std::exception&) {}
    return reports;
}

TEST(BmpLoadProgress, RowsReportAsTheyAreReadAndTheEndIsAlwaysTold) {
    TBitmap source(3, 640, pf24bit);
    for (int y = 0; y < 640; ++y) source.SetPixel(1, y, RGBColor(y & 255, 0, 9));
    TMemoryStream written;
    source.SaveToStream(written);
    std::vector<uint8_t> whole = written.Data();
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + 40);

    for (const auto& file : {whole, cut}) {
        SCOPED_TRACE(file.size());
        TBitmap target;
        const std::vector<TReport> reports = LoadWatched(file, target);
        ASSERT_GE(reports.size(), 2u);
        EXPECT_EQ(reports.front().Stage, TProgressStage::psStarting);
        EXPECT_EQ(reports.back().Stage, TProgressStage::psEnding);
        int running = 0;
        for (size_t i = 1; i + 1 < reports.size(); ++i) {
            EXPECT_EQ(reports[i].Stage, TProgressStage::psRunning);
            EXPECT_LE(reports[i - 1].Percent, reports[i].Percent);
            ++running;
        }
        if (file.size() == whole.size()) {
            EXPECT_GE(running, 30);
            EXPECT_EQ(target.Height(), 640);
            EXPECT_EQ(target.GetPixel(1, 300) & 0xFFFFFF, RGBColor(300 & 255, 0, 9));
        }
    }
}

}  // namespace
