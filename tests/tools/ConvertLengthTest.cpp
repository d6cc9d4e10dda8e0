// zgif convert costs time linear in the frames: a file of 100,000 frames converts, with the colour
// tables merged and without, in no more than twenty times what 10,000 take. Work that looks at every
// frame for each frame makes that a hundred times and more; linear work with a growing heap and many
// small writes stays near ten (up to thirteen under Wine). Each figure is the best of three runs, so
// that one slow moment of the machine cannot decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Streams.h"
#include "tests/TempFolder.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

namespace {

// A 16 x 16 screen of two colours and frames of one pixel each, each with its control block.
std::vector<uint8_t> Animation(int frames) {
    std::vector<uint8_t> b = {'G', 'I', 'F', '8', '9', 'a', 16, 0, 16, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
    for (int i = 0; i < frames; ++i) {
        const uint8_t control[] = {0x21, 0xF9, 4, 4, 1, 0, 0, 0};  // restore to the background, 1/100 s
        b.insert(b.end(), control, control + sizeof control);
        const uint8_t image[] = {0x2C, uint8_t(i % 16), 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01,
                                 0};  // clear, index 0, end
        b.insert(b.end(), image, image + sizeof image);
    }
    b.push_back(';');
    return b;
}

double BestSeconds(const std::vector<std::string>& args) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        std::ostringstream out, err;
        const auto start = std::chrono::steady_clock::now();
        const int status = RunZgif(args, out, err);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(status, 0) << err.str();
    }
    return best;
}

}  // namespace

TEST(ConvertLength, TimeIsLinearInTheFrames) {
    TTempFolder folder;
    for (const int frames : {10000, 100000}) {
        const std::vector<uint8_t> bytes = Animation(frames);
        TFileStream file(folder.Path(std::to_string(frames) + ".gif"), TFileMode::fmCreate);
        file.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    }
    for (const char* mode : {"--no-optimize", "--optimize"}) {
        auto seconds = [&](int frames) {
            const std::string name = std::to_string(frames);
            return BestSeconds({"convert", folder.Path(name + ".gif"), folder.Path(name + "-out.gif"), mode});
        };
        // A floor for the small figure: timer grain must not make the ratio.
        const double small = std::max(seconds(10000), 0.02), large = seconds(100000);
        EXPECT_LE(large, 20 * small) << mode << ": " << small << " s for 10,000 frames, " << large << " s for 100,000";
    }
}

}  // namespace zandrel
