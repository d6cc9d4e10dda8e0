// zgif optimize --lossy: the lossiness given reaches the file, and what is not a lossiness is refused.
#include <gtest/gtest.h>

#include "frames/GIFImage.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// 64 greys over a 64 x 16 frame, a gradient with a little noise in it.
std::vector<uint8_t> NoisyGreys() {
    std::vector<uint32_t> greys;
    // Multiplying by 0x010101 repeats one level in all three channels; the highest, 63 * 4 = 252,
    // still fits a byte, so nothing carries into the next channel.
    for (uint32_t k = 0; k < 64; ++k) greys.push_back(k * 4 * 0x010101u);
    TBytes gif = GifStart(64, 16, greys);
    std::vector<uint8_t> pixels;
    // Row by row, as the frame stores them: at x = 5, y = 2 the gradient gives 2 + 2 and the noise
    // 41 % 3 = 2, so index 6. No index passes 48, well inside the table.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 64; ++x)
            pixels.push_back(static_cast<uint8_t>(std::min(63, x / 2 + y + (x * 7 + y * 3) % 3)));
    AddFrame(gif, {0, 0, 64, 16, false, {}, pixels, {}});
    gif({0x3B});
    return gif.Data;
}

TEST(ZgifOptimizeLossy, TheLossinessReachesTheFile) {
    TTempFolder folder;
    const std::string in = folder.Path("in.gif");
    WriteFileBytes(in, NoisyGreys());
    std::vector<size_t> sizes;
    for (const char* lossiness : {"0", "40", "--lossy=200"}) {
        SCOPED_TRACE(lossiness);
        const std::string out = folder.Path("out.gif");
        std::vector<std::string> args{"optimize", in, out};
        // Covers both spellings: a value that starts with "--" is passed as one argument, the
        // others as --lossy and a separate value.
        if (std::string(lossiness).rfind("--", 0) == 0) {
            args.push_back(lossiness);
        } else {
            args.push_back("--lossy");
            args.push_back(lossiness);
        }
        const TZgifRun run = RunTool(args);
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        // Taken before the next round, which writes to the same path.
        sizes.push_back(ReadFileBytes(out).size());
        TGIFImage document;
        document.LoadFromFile(out);
        EXPECT_EQ(document.Images().Count(), 1);
    }
    // The input is the same each time, so an option that was ignored would give equal sizes and
    // fail these strict comparisons.
    EXPECT_GT(sizes[0], sizes[1]);
    EXPECT_GT(sizes[1], sizes[2]);
}

TEST(ZgifOptimizeLossy, BadLossiness) {
    for (const char* value : {"201", "-1", "x", "", "1000"}) {
        SCOPED_TRACE(value);
        // The test makes no in.gif, so the refusal has to come from the arguments and not from
        // reading the input.
        const TZgifRun run = RunTool({"optimize", "in.gif", "out.gif", "--lossy", value});
        EXPECT_EQ(run.Status, ZgifBadUsage);
        EXPECT_NE(run.Err.find("lossiness must be 0 to 200, not '" + std::string(value) + "'"), std::string::npos)
            << run.Err;
    }
    const TZgifRun run = RunTool({"optimize", "in.gif", "out.gif", "--lossy"});
    EXPECT_EQ(run.Status, ZgifBadUsage);
    EXPECT_NE(run.Err.find("option --lossy needs a value"), std::string::npos) << run.Err;
}

}  // namespace

}  // namespace zandrel
