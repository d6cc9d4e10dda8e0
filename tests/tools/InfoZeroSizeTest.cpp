// zgif info on image descriptors of 0 width or height: the report gives the file's numbers and no
// warning, while the library still draws such a frame over the logical screen.
#include <gtest/gtest.h>

#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

TEST(ZgifInfo, ReportsTheSizeTheDescriptorGives) {
    const struct { int width, height; } cases[] = {{0, 0}, {0, 1}, {2, 0}};
    TTempFolder folder;
    for (const auto& c : cases) {
        TBytes gif = GifStart(2, 2, {0, 0xFFFFFF});
        TFixtureFrame frame;
        frame.Width = c.width;
        frame.Height = c.height;
        frame.Pixels = {};
        AddFrame(gif, frame);
        gif({0x3B});
        const std::string path = folder.Path("zero.gif");
        WriteFileBytes(path, gif.Data);

        const TZgifRun run = RunTool({"info", path});
        ASSERT_EQ(run.Status, ZgifOk) << run.Err;
        const TJsonValue report = ParseJson(run.Out);
        const TJsonValue& described = report[0]["frames"][0];
        EXPECT_EQ(described["width"].Int(), c.width) << c.width << "x" << c.height;
        EXPECT_EQ(described["height"].Int(), c.height) << c.width << "x" << c.height;
        for (const TJsonValue& w : report[0]["warnings"].Items)
            EXPECT_NE(w["message"].StringValue, "Image exceeds Logical Screen size") << c.width << "x" << c.height;
    }
}

}  // namespace zandrel
