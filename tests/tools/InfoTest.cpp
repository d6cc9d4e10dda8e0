// zgif info on files built by hand: every field of the report, text with any bytes, warnings in order,
// and files that cannot be read.
#include <gtest/gtest.h>

#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"
#include "tools/zgif/GifFile.h"

namespace zandrel {

namespace {

// Two frames and a comment after the last image, with one of every extension kind.
std::vector<uint8_t> StructureFixture(const std::string& commentBytes) {
    // A 4 x 3 screen with background index 1, aspect ratio byte 49 and the sorted flag set. The
    // values differ from each other, so that fields mixed up in the report are noticed.
    TBytes gif = GifStart(4, 3, {0x000000, 0xFFFFFF}, 1, 49, true);
    // NETSCAPE2.0 with a loop count of 5.
    gif({0x21, 0xFF, 11}).Text("NETSCAPE2.0")({3, 1, 5, 0, 0});
    TFixtureFrame first;
    // The frame ends exactly at the screen's edge: 2 + 2 = 4 across and 1 + 2 = 3 down.
    first.Left = 2, first.Top = 1, first.Width = 2, first.Height = 2, first.Interlaced = true;
    first.LocalColors = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    first.Pixels = {0, 1, 2, 3};
    // The order in which blocks are added is the order in the file, and the test reads them back
    // by position: comment, application, plain text, control.
    first.Blocks.push_back(Comment(commentBytes));
    // An application nobody registered: identifier, then raw blocks of 3 and 1 bytes.
    std::vector<uint8_t> app{0x21, 0xFF, 11};
    // Eleven characters, as the length byte 11 says: the identifier of eight, ZANDRELT, and the
    // authentication code of three, 1.0.
    for (char c : std::string("ZANDRELT1.0")) app.push_back(static_cast<uint8_t>(c));
    // Each block starts with its length, and the 0 ends the list. The report should therefore give
    // the sizes 3 and 1.
    app.insert(app.end(), {3, 'a', 'b', 'c', 1, 'd', 0});
    first.Blocks.push_back(app);
    // Plain text: grid at (1, 2) of 3 x 4, cells 5 x 6, colours 1 and 0, then text.
    std::vector<uint8_t> text{0x21, 0x01, 12, 1, 0, 2, 0, 3, 0, 4, 0, 5, 6, 1, 0};
    // The 12 fixed bytes hold four two-byte numbers, low byte first, then two cell sizes and two
    // colour indices. The text follows as length-prefixed blocks.
    for (uint8_t b : SubBlocks("Hi")) text.push_back(b);
    first.Blocks.push_back(text);
    // Disposal 2, user input on, transparent index 3 and delay 7. It comes last, directly before
    // the image it governs.
    first.Blocks.push_back(GraphicControl(2, true, 3, 7));
    AddFrame(gif, first);
    TFixtureFrame second;
    // No control block and no local table, so the report has to show this frame's absent values.
    second.Pixels = {1};
    AddFrame(gif, second);
    // Added to the bytes directly instead of through a frame, because no image may follow it.
    gif.Data.insert(gif.Data.end(), {0x21, 0xFE});
    for (uint8_t b : SubBlocks("end")) gif.Data.push_back(b);
    gif({0x3B});
    return gif.Data;
}

TEST(ZgifInfo, ReportsTheStructureInFileOrder) {
    TTempFolder folder;
    const std::string path = folder.Path("structure.gif");
    // The quote, backslash, control byte, tab and newline all need escaping in JSON. The two bytes
    // of the accented letter are valid UTF-8, while 0xFF on its own is not.
    const std::string comment = std::string("say \"hi\"\\ \x01\t\n") + "caf\xC3\xA9 \xFF!";
    WriteFileBytes(path, StructureFixture(comment));

    const TZgifRun run = RunTool({"info", path});
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    const TJsonValue report = ParseJson(run.Out);
    // The report is an array with one entry for each file named, even when there is only one.
    ASSERT_EQ(report.Items.size(), 1u);
    const TJsonValue& file = report[0];
    EXPECT_EQ(file["file"].StringValue, path);
    EXPECT_EQ(file["version"].StringValue, "89a");
    EXPECT_EQ(file["screen_width"].Int(), 4);
    EXPECT_EQ(file["screen_height"].Int(), 3);
    EXPECT_EQ(file["background_index"].Int(), 1);
    EXPECT_EQ(file["aspect_ratio"].Int(), 49);
    EXPECT_EQ(file["global_color_table_size"].Int(), 2);
    EXPECT_TRUE(file["global_color_table_sorted"].BoolValue);
    EXPECT_EQ(file["warnings"].Items.size(), 0u);
    // The summary of the whole file: its bytes, the delays added up, the loop block's count.
    EXPECT_EQ(file["schema"].Int(), 1);
    // Building the fixture again gives the same bytes, so its length is the size of the file on
    // disk.
    EXPECT_EQ(file["file_size"].Int(), static_cast<int>(StructureFixture(comment).size()));
    // Only the first frame has a delay, so the sum is 7 + nothing = 7.
    EXPECT_EQ(file["duration"].Int(), 7);
    EXPECT_EQ(file["loop_count"].Int(), 5);
    // Stops the test here if the count is wrong, as both frames are indexed below.
    ASSERT_EQ(file["frame_count"].Int(), 2);

    const TJsonValue& f0 = file["frames"][0];
    EXPECT_EQ(f0["left"].Int(), 2);
    EXPECT_EQ(f0["top"].Int(), 1);
    EXPECT_EQ(f0["width"].Int(), 2);
    EXPECT_EQ(f0["height"].Int(), 2);
    EXPECT_TRUE(f0["interlaced"].BoolValue);
    EXPECT_EQ(f0["local_color_table_size"].Int(), 4);
    EXPECT_TRUE(f0["transparent"].BoolValue);
    EXPECT_EQ(f0["transparent_index"].Int(), 3);
    EXPECT_EQ(f0["delay"].Int(), 7);
    EXPECT_EQ(f0["disposal"].Int(), 2);
    EXPECT_TRUE(f0["user_input"].BoolValue);

    // The loop block comes before the first image, so it is the first frame's first extension.
    const TJsonValue& ext = f0["extensions"];
    // The loop block plus the four blocks added to the first frame.
    ASSERT_EQ(ext.Items.size(), 5u);
    EXPECT_EQ(ext[0]["type"].StringValue, "application");
    EXPECT_EQ(ext[0]["identifier"].StringValue, "NETSCAPE");
    EXPECT_EQ(ext[0]["loop_count"].Int(), 5);
    EXPECT_EQ(ext[1]["type"].StringValue, "comment");
    // The byte 0xFF is not UTF-8: it reads as U+00FF, and the exact bytes are given in hex.
    std::string expected = comment;
    // Only the lone 0xFF is replaced, by C3 BF, which is U+00FF in UTF-8. The accented letter
    // keeps its bytes.
    expected.replace(expected.find('\xFF'), 1, "\xC3\xBF");
    EXPECT_EQ(ext[1]["text"].StringValue, expected);
    ASSERT_TRUE(ext[1].Has("hex"));
    std::string hex;
    // The bytes must be unsigned: a signed char of 0xC3 would be widened to ffffffc3 and cut to
    // "ff" by the buffer, instead of giving "c3".
    for (unsigned char c : comment) {
        // Two digits and the closing null.
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", c);
        hex += pair;
    }
    EXPECT_EQ(ext[1]["hex"].StringValue, hex);
    EXPECT_EQ(ext[2]["type"].StringValue, "application");
    EXPECT_EQ(ext[2]["identifier"].StringValue, "ZANDRELT");
    EXPECT_EQ(ext[2]["authentication"].StringValue, "1.0");
    ASSERT_EQ(ext[2]["raw_block_sizes"].Items.size(), 2u);
    EXPECT_EQ(ext[2]["raw_block_sizes"][0].Int(), 3);
    EXPECT_EQ(ext[2]["raw_block_sizes"][1].Int(), 1);
    EXPECT_EQ(ext[3]["type"].StringValue, "plain_text");
    EXPECT_EQ(ext[3]["left"].Int(), 1);
    EXPECT_EQ(ext[3]["top"].Int(), 2);
    EXPECT_EQ(ext[3]["grid_width"].Int(), 3);
    EXPECT_EQ(ext[3]["grid_height"].Int(), 4);
    EXPECT_EQ(ext[3]["cell_width"].Int(), 5);
    EXPECT_EQ(ext[3]["cell_height"].Int(), 6);
    EXPECT_EQ(ext[3]["foreground_index"].Int(), 1);
    EXPECT_EQ(ext[3]["text"].StringValue, "Hi");
    EXPECT_EQ(ext[4]["type"].StringValue, "graphic_control");

    const TJsonValue& f1 = file["frames"][1];
    EXPECT_EQ(f1["local_color_table_size"].Int(), 0);
    EXPECT_FALSE(f1["interlaced"].BoolValue);
    EXPECT_FALSE(f1["transparent"].BoolValue);
    // Null and not 0, since a frame without a control block is different from one with a delay of
    // zero.
    EXPECT_TRUE(f1["delay"].IsNull());
    EXPECT_EQ(f1["extensions"].Items.size(), 0u);

    // The comment before the trailer belongs to no frame.
    ASSERT_TRUE(file.Has("extensions_without_image"));
    const TJsonValue& loose = file["extensions_without_image"][0];
    // Frames count from 0, so 1 is the second and last image.
    EXPECT_EQ(loose["after_frame"].Int(), 1);
    EXPECT_EQ(loose["extensions"][0]["text"].StringValue, "end");
}

TEST(ZgifInfo, ReportsWarningsInTheOrderRaised) {
    TTempFolder folder;
    const std::string path = folder.Path("warnings.gif");
    TBytes gif = GifStart(1, 1, {0, 0xFFFFFF});
    TFixtureFrame frame;
    frame.Pixels = {0};
    AddFrame(gif, frame);
    // Neither a block nor the trailer: the frames end, and the trailer is not the trailer.
    gif({'X'});
    WriteFileBytes(path, gif.Data);

    const TZgifRun run = RunTool({"info", path});
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    const TJsonValue report = ParseJson(run.Out);
    const TJsonValue& warnings = report[0]["warnings"];
    // Other warnings may come first, so only the last two are checked. The limit also keeps size()
    // - 2 below from wrapping round.
    ASSERT_GE(warnings.Items.size(), 2u);
    std::vector<std::string> messages;
    for (const TJsonValue& w : warnings.Items) messages.push_back(w["message"].StringValue);
    EXPECT_EQ(messages[messages.size() - 2], "Unknown GIF block type");
    EXPECT_EQ(messages.back(), "Invalid Image trailer");
    // The one frame before the stray byte was complete, and it is counted in the warning.
    EXPECT_EQ(warnings.Items.back()["frames_read"].Int(), 1);
}

TEST(ZgifInfo, AFileThatFailsIsReportedAndTheOthersStillAre) {
    TTempFolder folder;
    const std::string good = folder.Path("good.gif"), damaged = folder.Path("damaged.gif"),
                      missing = folder.Path("missing.gif");
    TBytes gif = GifStart(1, 1, {0, 0xFFFFFF});
    TFixtureFrame frame;
    frame.Pixels = {1};
    AddFrame(gif, frame)({0x3B});
    WriteFileBytes(good, gif.Data);
    // Cut inside the global colour table.
    WriteFileBytes(damaged, std::vector<uint8_t>(gif.Data.begin(), gif.Data.begin() + 15));

    // The good file comes last, so it is only reported if neither failure before it ends the run.
    const TZgifRun run = RunTool({"info", damaged, missing, good});
    // One failed file is enough to make the whole call fail, although the report is still written.
    EXPECT_EQ(run.Status, ZgifFailed);
    const TJsonValue report = ParseJson(run.Out);
    ASSERT_EQ(report.Items.size(), 3u);
    // The damaged file keeps 15 bytes: 13 of header and screen descriptor and 2 of the 6 that two
    // colours need. Reading therefore ends inside the table.
    EXPECT_EQ(report[0]["error"].StringValue, "Premature end of data");
    EXPECT_NE(report[1]["error"].StringValue.find("Cannot open file"), std::string::npos);
    EXPECT_FALSE(report[2].Has("error"));
    EXPECT_EQ(report[2]["frame_count"].Int(), 1);
    // The errors go to both streams: into the report for programs, and to stderr with the path of
    // each failed file.
    EXPECT_NE(run.Err.find(damaged), std::string::npos);
    EXPECT_NE(run.Err.find(missing), std::string::npos);
}

TEST(ZgifUsage, StatusAndStreamForEveryKindOfCall) {
    struct TCase {
        std::vector<std::string> Args;
        int Status;
        bool UsageOnOut;  // else the message goes to stderr
    };
    // The refusals cover missing and extra arguments, unknown options, a value left out, values
    // out of range and a value given to a plain switch. "Octree" is refused although OctreeColors
    // is a method: names must be complete.
    const TCase cases[] = {
        {{}, ZgifBadUsage, false},
        {{"--help"}, ZgifOk, true},
        {{"unknown"}, ZgifBadUsage, false},
        {{"info"}, ZgifBadUsage, false},
        {{"info", "--help"}, ZgifOk, true},
        {{"info", "--verbosity", "a.gif"}, ZgifBadUsage, false},
        {{"frames", "a.gif"}, ZgifBadUsage, false},
        {{"frames", "a.gif", "dir", "extra"}, ZgifBadUsage, false},
        {{"frames", "--help"}, ZgifOk, true},
        {{"convert", "a.bmp"}, ZgifBadUsage, false},
        {{"convert", "--help"}, ZgifOk, true},
        {{"convert", "a.bmp", "b.gif", "--method"}, ZgifBadUsage, false},
        {{"convert", "a.bmp", "b.gif", "--method", "Octree"}, ZgifBadUsage, false},
        {{"convert", "a.bmp", "b.gif", "--method=9"}, ZgifBadUsage, false},
        {{"convert", "a.bmp", "b.gif", "--dither", "7"}, ZgifBadUsage, false},
        {{"convert", "a.bmp", "b.gif", "--bits", "9"}, ZgifBadUsage, false},
        {{"convert", "a.bmp", "b.gif", "--bits", "-1"}, ZgifBadUsage, false},
        {{"convert", "a.bmp", "b.gif", "--rle=yes"}, ZgifBadUsage, false},
        {{"convert", "a.bmp", "b.gif", "--fast"}, ZgifBadUsage, false},
    };
    for (const TCase& c : cases) {
        std::string line;
        // The joined arguments label a failure, as these cases have no name.
        for (const std::string& a : c.Args) line += a + " ";
        SCOPED_TRACE(line);
        const TZgifRun run = RunTool(c.Args);
        EXPECT_EQ(run.Status, c.Status);
        if (c.UsageOnOut) {
            EXPECT_NE(run.Out.find("usage: zgif"), std::string::npos);
            EXPECT_TRUE(run.Err.empty());
        } else {
            // Usage errors must keep stdout empty, so that a program reading the report never
            // takes a message for data.
            EXPECT_TRUE(run.Out.empty());
            EXPECT_NE(run.Err.find("zgif"), std::string::npos);
        }
    }
}

}  // namespace

// The report reads each frame's pixels and drops them: the same frames, extensions, warnings and
// errors as a reading that keeps them, and no pixels held afterwards.
TEST(ZgifInfo, ReadingWithoutPixelsGivesTheSameDocument) {
    TTempFolder folder;
    std::vector<uint8_t> cut = StructureFixture("x");
    // The closing comment takes 7 bytes and the trailer 1, so cutting 12 also removes the last 4
    // bytes of the second frame.
    cut.resize(cut.size() - 12);  // into the second frame's data
    const std::pair<const char*, std::vector<uint8_t>> files[] = {{"whole.gif", StructureFixture("x")},
                                                                  {"cut.gif", cut}};
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name);
        const std::string path = folder.Path(name);
        WriteFileBytes(path, bytes);
        // The second argument decides whether pixels stay in memory; left out, they are kept. Both
        // readings use the same file, so differences can only come from that choice.
        TLoadedGif kept = LoadGif(path), dropped = LoadGif(path, false);
        EXPECT_EQ(dropped.Error, kept.Error);
        // Checked with ASSERT because the loop indexes both lists by the length of the first.
        ASSERT_EQ(dropped.Warnings.size(), kept.Warnings.size());
        for (size_t i = 0; i < kept.Warnings.size(); ++i) {
            EXPECT_EQ(dropped.Warnings[i].Message, kept.Warnings[i].Message);
            EXPECT_EQ(dropped.Warnings[i].FramesRead, kept.Warnings[i].FramesRead);
        }
        TGIFImageList &a = kept.Document->Images(), &b = dropped.Document->Images();
        ASSERT_EQ(b.Count(), a.Count());
        // The cut file must still yield its second, incomplete frame, or the comparison would miss
        // the damaged case.
        ASSERT_GT(a.Count(), 1);
        // Shows that the ordinary reading does hold pixels; without this, the null checks below
        // could pass for a reader that stores none at all.
        EXPECT_NE(a.Frame(0)->Pixels(), nullptr);
        for (int i = 0; i < a.Count(); ++i) {
            EXPECT_EQ(b.Frame(i)->Pixels(), nullptr) << "frame " << i;
            EXPECT_EQ(b.Frame(i)->BoundsRect(), a.Frame(i)->BoundsRect());
            EXPECT_EQ(b.Frame(i)->Extensions().Count(), a.Frame(i)->Extensions().Count());
        }
    }
}

}  // namespace zandrel
