// Saving reports its progress within a frame, row slices at a time, and a watcher changes no byte.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "gif/GIFDocument.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// What one save leaves behind. Percents stays empty when the save was not watched.
struct TSaved {
    std::vector<uint8_t> Bytes;
    std::vector<int> Percents;  // every running report, in order
};

// Equal arguments build equal documents, so a watched and an unwatched call differ only in whether
// OnProgress is set, and any difference in the bytes comes from the watching.
TSaved Save(int width, int height, bool interlaced, int encoding, bool watched) {
    TGIFDocument document;
    for (int c = 0; c < 16; ++c) document.GlobalColorTable().Add(RGBColor(c * 16, 255 - c * 16, c));
    TGIFFrame* frame = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    frame->ChangeGeometry(0, 0, width, height);
    frame->SetInterlaced(interlaced);
    // The second term breaks up the runs of seven: i from 91 to 96 gives 13, i = 97 gives 14 and i
    // = 98 already gives 15.
    uint8_t* pixels = frame->Pixels();
    // Runs of varying length, so that strings run on across the slices of rows.
    for (int i = 0; i < width * height; ++i) pixels[i] = static_cast<uint8_t>((i / 7 + i / 97) % 16);
    document.DataEncoding = static_cast<uint8_t>(encoding);
    TSaved saved;
    if (watched)
        document.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                                  const std::string& message) {
            EXPECT_EQ(message, "Saving...");
            // Reports of other stages have their message checked too but are not collected, so the
            // percents hold running reports alone.
            if (stage == TProgressStage::psRunning) saved.Percents.push_back(percent);
        };
    TMemoryStream stream;
    document.SaveToStream(stream);
    saved.Bytes = stream.Data();
    return saved;
}

TEST(SaveProgress, OneFrameReportsAsItsRowsAreWrittenAndTheBytesStayTheSame) {
    const struct {
        const char* Name;
        int Width, Height;
        bool Interlaced;
        int Encoding;  // 0 LZW, 1 run-length
    } cases[] = {
        {"LZW", 37, 640, false, 0},
        {"LZW interlaced", 37, 640, true, 0},
        {"run-length", 37, 640, false, 1},
        {"run-length interlaced", 37, 640, true, 1},
        {"fewer rows than slices", 300, 5, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TSaved quiet = Save(c.Width, c.Height, c.Interlaced, c.Encoding, false);
        const TSaved watched = Save(c.Width, c.Height, c.Interlaced, c.Encoding, true);
        EXPECT_EQ(watched.Bytes, quiet.Bytes);
        // This must stop the test, since back() on an empty vector is undefined.
        ASSERT_FALSE(watched.Percents.empty());
        EXPECT_EQ(watched.Percents.back(), 100);
        // Equal neighbours pass: a percent may repeat but must not fall.
        for (size_t i = 1; i < watched.Percents.size(); ++i) EXPECT_LE(watched.Percents[i - 1], watched.Percents[i]);
        int between = 0;
        for (int percent : watched.Percents) between += percent > 0 && percent < 100 ? 1 : 0;
        // The 640-row cases are held to this; the frame of 5 rows only has to end at 100 without
        // falling back.
        if (c.Height >= 64) {
            EXPECT_GE(between, 30) << "a frame of many rows reports as it goes";
        }
    }
}

}  // namespace

}  // namespace zandrel
