// Whole conversions through the zandrel program on real files, checked with our own library and with
// decoders nobody here wrote (giflib's gif2rgb, Pillow).
#include <gtest/gtest.h>

#ifndef _WIN32
#include <set>

#include "colour/ColorReduction.h"
#include "frames/GIFImage.h"
#include "tests/converter/ProgramRunner.h"

namespace zandrel {

namespace {

// A picture of many colours (more than a GIF holds) with a red bottom-left pixel.
TColor Photo(int x, int y) {
    // In a 64 x 48 picture, row 47 is the last one, so this is the bottom-left pixel. Without this
    // line it would be (0, 235, 0). No other pixel can be pure red, because the formula below
    // gives multiples of 4 for red and never 255.
    if (x == 0 && y == 47) return RGBColor(255, 0, 0);
    // Red reaches 252 and green 235, so neither wraps, and each pixel has its own red and green
    // pair: 64 x 48 = 3072 different colours. Blue does wrap, as 63 * 47 is 2961.
    return RGBColor(static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5), static_cast<uint8_t>((x * y) % 256));
}

class TEndToEndTest : public TProgramTest {
protected:
    std::string Photo24() { return File("photo.bmp", MakeBmp24(64, 48, Photo)); }
    // True only when both files decode to the same size and the same RGB pixels in the same order.
    // Converting both to RGB lets a palette GIF be compared with a 24-bit BMP. The script sits in
    // single quotes for the shell, so it uses only double quotes inside, and the paths reach it as
    // arguments through Quote.
    static bool PillowReads(const std::string& gif, const std::string& expectRgbOf) {
        const std::string command =
            "/usr/bin/python3 -c 'import sys\nfrom PIL import Image\n"
            "a = Image.open(sys.argv[1]).convert(\"RGB\")\nb = Image.open(sys.argv[2]).convert(\"RGB\")\n"
            "sys.exit(0 if a.size == b.size and list(a.getdata()) == list(b.getdata()) else 1)' " +
            Quote(gif) + " " + Quote(expectRgbOf) + " 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }
    // A file shorter than six bytes gives an empty string, so the comparison fails instead of
    // reading past the end.
    static std::string Signature(const std::string& path) {
        const auto bytes = ReadFile(path);
        return bytes.size() < 6 ? std::string() : std::string(bytes.begin(), bytes.begin() + 6);
    }
    // PillowReads also returns false when Python or Pillow is missing, so tests ask this first and
    // skip the check rather than fail.
    static bool HavePillow() { return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0; }
    // The decoded picture is thrown away and only the exit status counts: this shows that the file
    // decodes, not that its colours are right.
    static bool Gif2rgbReads(const std::string& gif) {
        return std::system(("gif2rgb -o /dev/null " + Quote(gif) + " >/dev/null 2>&1").c_str()) == 0;
    }
    static bool HaveGif2rgb() { return std::system("command -v gif2rgb >/dev/null 2>&1") == 0; }
};

TEST_F(TEndToEndTest, ATrueColourBitmapBecomesAnOctreeReducedOptimisedGif) {
    const std::string bmp = Photo24();
    const TRun run = Run({"/a", bmp});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const std::string gif = Folder.Path("photo.gif");
    EXPECT_EQ(run.Out, "GIF " + gif + " Saved.  Zandrel 2.3\n");

    TGIFImage document;
    document.LoadFromFile(gif);
    ASSERT_EQ(document.Images().Count(), 1);
    TGIFSubImage* frame = document.Images().Frame(0);
    EXPECT_FALSE(frame->Interlaced());
    EXPECT_FALSE(frame->Transparent());
    EXPECT_EQ(frame->LocalColorTable().EntryCount(), 0) << "one global table after optimising";
    // An opaque still picture needs no graphic control extension, so the older signature is
    // expected; the transparent picture in the next test gets GIF89a.
    EXPECT_EQ(Signature(gif), "GIF87a");

    // The colours are those the octree framed by the system colours gives for the picture (the table is
    // padded to a power of two with black on the way out).
    TBitmap source;
    source.LoadFromFile(bmp);
    // The test repeats the reduction through the library, undithered, to have a reference for both
    // the colour table and the pixels.
    auto reduced =
        ReduceToPalette(source, TReductionMethod::OctreeWithSystemColors, TDitherStyle::NearestColor, nullptr, 8);
    // Sets ignore the order of the table and repeated entries. The black padding folds into a
    // single black, which matches only if the reduced picture has black as well; Photo gives black
    // at (0, 0). The mask keeps just the three colour channels.
    std::set<TColor> expected;
    for (int y = 0; y < reduced->Height(); ++y)
        for (int x = 0; x < reduced->Width(); ++x) expected.insert(reduced->GetPixel(x, y) & 0xFFFFFF);
    std::set<TColor> written;
    for (int i = 0; i < document.GlobalColorTable().EntryCount(); ++i)
        written.insert(document.GlobalColorTable().ColorAt(i));
    EXPECT_EQ(written, expected);

    if (HaveGif2rgb()) {
        EXPECT_TRUE(Gif2rgbReads(gif));
    }
    if (HavePillow()) {
        const std::string back = Folder.Path("reduced.bmp");
        // The sets compare colours but not where they lie, so the reduced picture is saved for
        // Pillow to compare pixel by pixel.
        reduced->SaveToFile(back);
        EXPECT_TRUE(PillowReads(gif, back)) << "Pillow sees the reduced picture";
    }
}

TEST_F(TEndToEndTest, TransparencyRoundTripsWithExactlyTheChosenColour) {
    const std::string bmp = Photo24();
    const std::string gif = Folder.Path("t.gif");
    // No colour is given with the option; the checks below expect the bottom-left pixel to supply
    // it.
    ASSERT_EQ(Run({"/t", bmp, gif}).Status, 0);

    TGIFImage document;
    document.LoadFromFile(gif);
    TGIFSubImage* frame = document.Images().Frame(0);
    // This must stop the test on failure, as the next check dereferences the control extension.
    ASSERT_TRUE(frame->Transparent());
    EXPECT_EQ(frame->ControlExtension()->TransparentRGB(), RGBColor(255, 0, 0)) << "the bottom-left pixel's colour";
    EXPECT_EQ(Signature(gif), "GIF89a");

    // Loading the GIF shows the option and the colour; saving it again keeps the same colour transparent.
    TRun run = Run({gif});
    EXPECT_NE(run.Out.find("Transparent: on"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("Tr. color: #FF0000"), std::string::npos) << run.Out;
    const std::string again = Folder.Path("again.gif");
    // Transparency is not asked for here, so it can only come from the loaded GIF.
    ASSERT_EQ(Run({"/a", gif, again}).Status, 0);
    TGIFImage second;
    second.LoadFromFile(again);
    ASSERT_TRUE(second.Images().Frame(0)->Transparent());
    EXPECT_EQ(second.Images().Frame(0)->ControlExtension()->TransparentRGB(), RGBColor(255, 0, 0));
    if (HaveGif2rgb()) {
        EXPECT_TRUE(Gif2rgbReads(gif));
        EXPECT_TRUE(Gif2rgbReads(again));
    }
}

TEST_F(TEndToEndTest, AGifBecomesTheBitmapOfItsFirstFrameAtItsPlace) {
    // A 6 x 5 screen, an interlaced 2 x 2 first frame at (3, 2), and a second frame that must be dropped.
    TGIFImage document;
    // The indexes used below are 0 for black, 1 for (10, 20, 30), 2 for (200, 100, 50) and 3 for
    // (1, 2, 3).
    for (TColor c : {RGBColor(0, 0, 0), RGBColor(10, 20, 30), RGBColor(200, 100, 50), RGBColor(1, 2, 3)})
        document.GlobalColorTable().Add(c);
    document.SetScreenWidth(6);
    document.SetScreenHeight(5);
    TGIFSubImage* first = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    first->ChangeGeometry(3, 2, 2, 2);
    // With two rows the interlaced order equals the plain one, row 0 then row 1, so it is the flag
    // that matters here.
    first->SetInterlaced(true);
    // Row by row: 1, 2 and then 2, 1. Placed at (3, 2), index 1 lands on (3, 2) and index 2 on (4,
    // 2) and (3, 3).
    const uint8_t pixels[4] = {1, 2, 2, 1};
    std::copy(pixels, pixels + 4, first->Pixels());
    TGIFSubImage* second = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
    second->ChangeGeometry(0, 0, 6, 5);
    // The second frame covers the whole screen, so drawing it would turn every checked pixel into
    // (1, 2, 3).
    std::fill(second->Pixels(), second->Pixels() + second->DataSize(), uint8_t{3});
    const std::string gif = Folder.Path("anim.gif");
    document.SaveToFile(gif);

    const TRun run = Run({"/a", gif});
    ASSERT_EQ(run.Status, 0) << run.Err;
    TBitmap bitmap;
    bitmap.LoadFromFile(Folder.Path("anim.bmp"));
    ASSERT_EQ(bitmap.Width(), 6);
    ASSERT_EQ(bitmap.Height(), 5);
    EXPECT_EQ(bitmap.GetPixel(3, 2) & 0xFFFFFF, RGBColor(10, 20, 30));
    EXPECT_EQ(bitmap.GetPixel(4, 2) & 0xFFFFFF, RGBColor(200, 100, 50));
    EXPECT_EQ(bitmap.GetPixel(3, 3) & 0xFFFFFF, RGBColor(200, 100, 50));
    EXPECT_EQ(bitmap.GetPixel(0, 0) & 0xFFFFFF, RGBColor(0, 0, 0))
        << "outside the frame: not the second frame's colour";

    // Interlacing follows the loaded file into a GIF written from it.
    EXPECT_NE(Run({gif}).Out.find("Interlaced: on"), std::string::npos);
    const std::string copy = Folder.Path("copy.gif");
    // The .gif output name asks for a GIF where the run above, given no name, wrote a BMP.
    ASSERT_EQ(Run({"/a", gif, copy}).Status, 0);
    TGIFImage copied;
    copied.LoadFromFile(copy);
    EXPECT_TRUE(copied.Images().Frame(0)->Interlaced());
}

TEST_F(TEndToEndTest, ADamagedGifIsReportedAndNothingIsWritten) {
    // The header announces a 4 x 4 screen and, by 0x80, a global table of two colours, but the
    // file ends before the table's six bytes.
    const std::string gif = File("broken.gif", {'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x80, 0, 0});
    // This is the name the result would take, so a failed conversion must leave these old bytes
    // alone.
    const std::string existing = File("broken.bmp", {'o', 'l', 'd'});
    const TRun run = Run({"/ay", gif});
    EXPECT_NE(run.Status, 0);
    EXPECT_FALSE(run.Err.empty());
    EXPECT_EQ(ReadFile(existing), (std::vector<uint8_t>{'o', 'l', 'd'}));
    // The exact listing also catches a leftover partial or temporary file. Run has already removed
    // its own out.txt and err.txt.
    EXPECT_EQ(Folder.Entries(), (std::vector<std::string>{"broken.bmp", "broken.gif"}));
}

}  // namespace

}  // namespace zandrel

#endif
