// zgif optimize keeps the picture: every animation of the GIF suite, the same animations made full-frame
// by gifsicle, and full-frame animations written here, before and after, decoded by giflib and
// composed frame by frame independently of the library, and read and played by our own painter onto
// a canvas of the logical screen, as zgif render plays them; the two compositions agree as well.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "frames/GIFImage.h"
#include "frames/GIFPainter.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "tests/AnimationTimeline.h"
#include "tests/TempFolder.h"
#include "tests/tools/ZgifTestSupport.h"

namespace zandrel {

namespace {

// Each test hands a GIF to ExpectSamePictures, which runs the tool and reduces input and output to
// lists of shown pictures in two ways. DecodeWithGiflib turns giflib's frames into timeline frames
// for ComposeTimeline, while PaintWithOurPainter collects what the painter leaves on a canvas.
// Before and after are compared within each way, pixels and delays, and then the two ways with
// each other, pixels only. For that last step AsPainted fills the undrawn area with the
// background. The tests differ in where their GIFs come from: the suite, gifsicle, the writer or a
// folder of kept files.
struct TCloser {
    void operator()(GifFileType* file) const {
        int error = 0;
        DGifCloseFile(file, &error);
    }
};

struct TDecoded {
    std::vector<TShownPicture> Shown;
    int LoopCount = -1;
};

TDecoded DecodeWithGiflib(const std::string& path) {
    int error = 0;
    std::unique_ptr<GifFileType, TCloser> gif(DGifOpenFileName(path.c_str(), &error));
    if (!gif) throw std::runtime_error("giflib cannot open " + path);
    if (DGifSlurp(gif.get()) != GIF_OK)
        throw std::runtime_error("giflib cannot read " + path + ": " + GifErrorString(gif->Error));
    TDecoded decoded;
    std::vector<TTimelineFrame> frames;
    for (int k = 0; k < gif->ImageCount; ++k) {
        const SavedImage& image = gif->SavedImages[k];
        GraphicsControlBlock gcb{};
        gcb.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif.get(), k, &gcb);
        const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : gif->SColorMap;
        TTimelineFrame f{image.ImageDesc.Left, image.ImageDesc.Top, image.ImageDesc.Width, image.ImageDesc.Height, {},
                         gcb.DisposalMode,     gcb.DelayTime};
        const size_t count = static_cast<size_t>(f.Width) * static_cast<size_t>(f.Height);
        for (size_t p = 0; p < count; ++p) {
            const int index = image.RasterBits[p];
            // This test comes before the range test because a transparent index may lie past the
            // table: index 3 with a 2-colour table is see-through if it is the transparent one,
            // and NoSuchColour otherwise.
            if (index == gcb.TransparentColor) {
                f.Colours.push_back(SeeThrough);
            } else if (!map || index >= map->ColorCount) {
                f.Colours.push_back(NoSuchColour);
            } else {
                const GifColorType& c = map->Colors[index];
                f.Colours.push_back(static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue);
            }
        }
        frames.push_back(std::move(f));
        // The search covers the extensions of every frame, and a later match replaces an earlier
        // one.
        for (int e = 0; e + 1 < image.ExtensionBlockCount; ++e) {
            const ExtensionBlock& id = image.ExtensionBlocks[e];
            const ExtensionBlock& data = image.ExtensionBlocks[e + 1];
            if (id.Function == APPLICATION_EXT_FUNC_CODE && id.ByteCount == 11 &&
                std::memcmp(id.Bytes, "NETSCAPE2.0", 11) == 0 && data.ByteCount >= 3 && (data.Bytes[0] & 7) == 1)
                decoded.LoopCount = data.Bytes[1] | data.Bytes[2] << 8;
        }
    }
    decoded.Shown = ComposeTimeline(gif->SWidth, gif->SHeight, frames);
    return decoded;
}

uint32_t Rgb(TColor c) {
    return static_cast<uint32_t>(RedOf(c)) << 16 | static_cast<uint32_t>(GreenOf(c)) << 8 | BlueOf(c);
}

struct TPainted {
    std::vector<TShownPicture> Shown;  // delays in the painter's milliseconds
    uint32_t Background = 0;           // what the area no frame covers shows
};

// The file read by our reader and played once by our painter straight onto a canvas of the logical
// screen, the way zgif render plays it; consecutive equal pictures are one, shown for their time
// together.
TPainted PaintWithOurPainter(const std::string& path) {
    TGIFImage document;
    document.LoadFromFile(path);
    // Pixels are compared exactly, so dithering has to be off. The complement is an int after
    // promotion, hence the cast back.
    document.DisplayOptions &= static_cast<uint16_t>(~goDitherOutput);
    const int width = document.Width(), height = document.Height();
    TBitmap screen(width, height, pf24bit);
    TCanvas& canvas = screen.Canvas();
    // The canvas is filled before painting, so area that no frame covers has a known colour; the
    // same colour goes into Background for AsPainted. White stands in when there is no global
    // table.
    const TColor background = document.GlobalColorTable().EntryCount() > 0 ? document.BackgroundColor() : clWhite;
    canvas.BrushColor = background;
    canvas.FillRect(Rect(0, 0, width, height));
    TPainted painted;
    painted.Background = Rgb(background);
    TVirtualPainterClock clock;
    document.PainterClock = &clock;
    int64_t shownAt = 0;
    const auto picture = [&] {
        std::vector<uint32_t> pixels;
        pixels.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                pixels.push_back(Rgb(screen.GetPixel(x, y)));
            }
        return pixels;
    };
    // Each picture's time is known when the next one comes, or when the painter is done.
    const auto timeUntilNow = [&] {
        // The time since the last mark goes to the picture now on the canvas, so this has to run
        // before a new one is added. Paints at 0, 100 and 250 ms give the first picture 100 and
        // the second 150. With nothing shown yet, only the mark moves.
        if (!painted.Shown.empty()) painted.Shown.back().Delay += static_cast<int>(clock.Now() - shownAt);
        shownAt = clock.Now();
    };
    // An equal picture adds no entry, so its time goes on counting for the one before: A at 0, A
    // at 50 and B at 80 leave A with 80.
    document.AfterPaintHandler = [&](TGIFPainter*) {
        timeUntilNow();
        std::vector<uint32_t> pixels = picture();
        if (painted.Shown.empty() || painted.Shown.back().Pixels != pixels)
            painted.Shown.push_back({std::move(pixels), 0});
    };
    document.StartPainter(nullptr, canvas, goUseTransparency | goPlayAnimation, Rect(0, 0, width, height));
    // The handler refers to local variables, so it is taken off once painting is over. The last
    // picture then gets the time up to the end of play.
    document.AfterPaintHandler = nullptr;
    timeUntilNow();
    return painted;
}

// The independent composition as the painter shows it: nothing drawn is the background.
std::vector<std::vector<uint32_t>> AsPainted(const std::vector<TShownPicture>& shown, uint32_t background) {
    // Filling in the background can make two neighbours equal, as when a frame draws the
    // background colour where nothing was drawn, so equal ones are merged here just as the
    // painter's handler merges them.
    std::vector<std::vector<uint32_t>> pictures;
    for (const TShownPicture& picture : shown) {
        std::vector<uint32_t> pixels = picture.Pixels;
        std::replace(pixels.begin(), pixels.end(), NothingDrawn, background);
        if (pictures.empty() || pictures.back() != pixels) pictures.push_back(std::move(pixels));
    }
    return pictures;
}

std::vector<std::vector<uint32_t>> PicturesOf(const std::vector<TShownPicture>& shown) {
    std::vector<std::vector<uint32_t>> pictures;
    for (const TShownPicture& picture : shown) pictures.push_back(picture.Pixels);
    return pictures;
}

size_t WrongPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    // Lists of unequal size count as wrong throughout: 0 and 12 pixels give 12, not 0.
    if (a.size() != b.size()) return std::max(a.size(), b.size());
    size_t wrong = 0;
    for (size_t i = 0; i < a.size(); ++i) wrong += a[i] != b[i];
    return wrong;
}

void ExpectSamePictureLists(const std::vector<std::vector<uint32_t>>& a, const std::vector<std::vector<uint32_t>>& b,
                            const char* what) {
    ASSERT_EQ(a.size(), b.size()) << what;
    for (size_t k = 0; k < a.size(); ++k) EXPECT_EQ(WrongPixels(a[k], b[k]), 0u) << what << ", picture " << k;
}

// Returns void because the ASSERT macros need it; a failed one ends this call, and the calling
// test goes on with its next file. The two paths must differ, since both files are read after the
// run.
void ExpectSamePictures(const std::string& in, const std::string& out, const std::vector<std::string>& options = {},
                        const std::string& command = "optimize") {
    std::vector<std::string> args{command, in, out};
    args.insert(args.end(), options.begin(), options.end());
    SCOPED_TRACE(command);
    const TZgifRun run = RunTool(args);
    ASSERT_EQ(run.Status, ZgifOk) << run.Err;
    // Only optimize is held to the size; convert may write a larger file.
    if (command == "optimize") {
        EXPECT_LE(std::filesystem::file_size(out), std::filesystem::file_size(in)) << "never larger";
    }
    const TDecoded before = DecodeWithGiflib(in), after = DecodeWithGiflib(out);
    EXPECT_EQ(after.LoopCount, before.LoopCount);
    ASSERT_EQ(after.Shown.size(), before.Shown.size());
    for (size_t k = 0; k < before.Shown.size(); ++k) {
        EXPECT_EQ(after.Shown[k].Delay, before.Shown[k].Delay) << "picture " << k;
        const auto& a = after.Shown[k].Pixels;
        const auto& b = before.Shown[k].Pixels;
        const size_t wrong = static_cast<size_t>(
            std::count_if(a.begin(), a.end(), [&, i = size_t{0}](uint32_t v) mutable { return v != b[i++]; }));
        EXPECT_EQ(wrong, 0u) << "picture " << k;
    }

    const TPainted paintedBefore = PaintWithOurPainter(in), paintedAfter = PaintWithOurPainter(out);
    // Two empty lists would compare as equal, so the painter must have shown something.
    ASSERT_FALSE(paintedBefore.Shown.empty()) << "our painter showed nothing";
    EXPECT_EQ(paintedAfter.Background, paintedBefore.Background);
    ASSERT_EQ(paintedAfter.Shown.size(), paintedBefore.Shown.size()) << "pictures our painter shows";
    for (size_t k = 0; k < paintedBefore.Shown.size(); ++k) {
        EXPECT_EQ(paintedAfter.Shown[k].Delay, paintedBefore.Shown[k].Delay) << "painted picture " << k;
        EXPECT_EQ(WrongPixels(paintedAfter.Shown[k].Pixels, paintedBefore.Shown[k].Pixels), 0u)
            << "painted picture " << k;
    }
    // Delays are left out here, since the painter counts in milliseconds and giflib in hundredths
    // of a second. Each list is matched with the background of its own file.
    ExpectSamePictureLists(PicturesOf(paintedBefore.Shown), AsPainted(before.Shown, paintedBefore.Background),
                           "input: our painter against the independent composition");
    ExpectSamePictureLists(PicturesOf(paintedAfter.Shown), AsPainted(after.Shown, paintedAfter.Background),
                           "output: our painter against the independent composition");
}

// rfind from position 0 matches only at the start, so just the files whose names begin with
// "animated" are taken. A folder that cannot be opened gives an empty list.
std::vector<std::string> SuiteAnimations() {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(ZANDREL_TESTDATA) / "gif-suite", error))
        if (entry.path().extension() == ".gif" && entry.path().stem().string().rfind("animated", 0) == 0)
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    return files;
}

const char* const Gifsicle = "/usr/bin/gifsicle";

TEST(OptimizeKeepsThePicture, EverySuiteAnimationAsItIsAndFullFrame) {
    const std::vector<std::string> files = SuiteAnimations();
    if (files.empty()) GTEST_SKIP() << "GIF test suite not found under " ZANDREL_TESTDATA;
    const bool haveGifsicle = std::filesystem::exists(Gifsicle);
    TTempFolder folder;
    for (const std::string& path : files) {
        const std::string stem = std::filesystem::path(path).stem().string();
        SCOPED_TRACE(stem);
        // The runs share one output path; each is checked in full before the next overwrites it.
        for (const std::vector<std::string>& options :
             std::vector<std::vector<std::string>>{{}, {"--merge"}, {"--crop", "--drop"}})
            ExpectSamePictures(path, folder.Path(stem + "-optimised.gif"), options);
        if (!haveGifsicle) continue;
        // Every frame the whole screen, as simple encoders write them.
        const std::string full = folder.Path(stem + "-full.gif");
        // -U makes gifsicle undo frame optimisation. The quotes keep a path with spaces together
        // as one argument for the shell.
        ASSERT_EQ(std::system((std::string(Gifsicle) + " -U '" + path + "' -o '" + full + "'").c_str()), 0);
        ExpectSamePictures(full, folder.Path(stem + "-full-optimised.gif"));
    }
    // The skip comes last, so without gifsicle the suite files as they are have still been
    // compared.
    if (!haveGifsicle) GTEST_SKIP() << "no " << Gifsicle << " for the full-frame versions";
}

// Written with our writer: full-screen frames of a moving ball over stripes, with local tables on odd
// frames, a transparent colour on some, every disposal, a full table that leaves no room for a
// transparent colour, or interlaced frames.
TEST(OptimizeKeepsThePicture, FullFrameAnimationsWrittenHere) {
    TTempFolder folder;
    // Variant 0 is plain, 1 has local tables on odd frames, 2 adds disposals 0 to 3 and
    // transparency to that, 3 fills the global table to 256 entries and 4 interlaces.
    for (int variant = 0; variant < 5; ++variant) {
        SCOPED_TRACE(variant);
        TGIFImage document;
        const int w = 40, h = 30;
        for (int i = 0; i < 16; ++i) document.GlobalColorTable().Add(RGBColor(i * 16, 255 - i * 16, (i * 97) & 255));
        for (int i = 16; variant == 3 && i < 256; ++i) document.GlobalColorTable().Add(RGBColor(i, 1, 2));
        document.SetScreenWidth(w);
        document.SetScreenHeight(h);
        for (int k = 0; k < 24; ++k) {
            TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
            frame->ChangeGeometry(0, 0, w, h);
            if (variant == 4) frame->SetInterlaced(true);
            const bool local = (variant == 1 || variant == 2) && k % 2 == 1;
            // The local table holds the global colours in reverse, entry i being global entry 15 -
            // i, and the pixels are stored as 15 - colour to match: colour 8 becomes index 7, and
            // local entry 7 is global entry 8. Frames with and without a local table thus show the
            // same colours.
            if (local)
                for (int i = 0; i < 16; ++i)
                    frame->LocalColorTable().Add(RGBColor((15 - i) * 16, 255 - (15 - i) * 16, ((15 - i) * 97) & 255));
            // The ball moves 3 right and 2 down per frame and wraps at the edges: at k = 14 its x
            // is 42 % 40 = 2. The stripes shift by one row every four frames.
            const int bx = (k * 3) % w, by = (k * 2) % h, step = k / 4;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    int colour = ((y + step) / 5) % 4;
                    if ((x - bx) * (x - bx) + (y - by) * (y - by) < 25) colour = 8 + k % 4;
                    if (variant == 3 && x < 4) colour = 16 + (y * 8 + x);  // every colour in use
                    frame->Pixels()[y * w + x] = static_cast<uint8_t>(local ? 15 - colour : colour);
                }
            auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
            control->SetDelayTime(static_cast<uint16_t>(5 + k % 3));
            control->SetDisposalMethod(static_cast<uint8_t>(variant == 2 ? k % 4 : 1));
            // Frames 3, 8, 13, 18 and 23 make stripe colour 1 see-through; on the odd ones the
            // reversed table has it at index 14.
            if (variant == 2 && k % 5 == 3) {
                control->SetTransparencyFlag(true);
                control->SetTransparentIndex(local ? 15 - 1 : 1);
            }
            frame->Extensions().Add(std::move(control));
        }
        auto loop = std::make_unique<TGIFAppExtNSLoop>(document.Images().Frame(0));
        document.Images().Frame(0)->Extensions().Insert(0, std::move(loop));
        const std::string in = folder.Path("written-" + std::to_string(variant) + ".gif");
        document.SaveToFile(in);
        const std::string out = folder.Path("optimised-" + std::to_string(variant) + ".gif");
        ExpectSamePictures(in, out);
        // Full frames that repeat much of the one before leave plenty to save, so here the output
        // must be smaller, not just no larger.
        EXPECT_LT(std::filesystem::file_size(out), std::filesystem::file_size(in));
    }
}

// Files other programs write whose rewriting once failed: converted and optimised, each shows what
// the file showed.
TEST(OptimizeKeepsThePicture, FilesOtherProgramsWrite) {
    TTempFolder folder;
    for (const char* name :
         {"transparent-index-past-a-2-colour-local-table.gif", "gifsicle-O2-transparent-index-past-the-table.gif",
          "gifsicle-frame-names.gif", "gifsicle-O3-transparent-index-no-frame-shows.gif"}) {
        SCOPED_TRACE(name);
        const std::string in = std::string(ZANDREL_REGRESSION_DIR) + "/" + name;
        // Both commands start from the kept file, so neither result depends on the other. There is
        // no skip: these files have to be present.
        ExpectSamePictures(in, folder.Path("optimised.gif"));
        ExpectSamePictures(in, folder.Path("converted.gif"), {}, "convert");
    }
}

}  // namespace

// Frames whose local tables hold the global table's colours in another order, as encoders that write
// a palette per frame make them, and frames whose local colours the global table has room for: the
// local tables go, the pictures stay.
TEST(OptimizeKeepsThePicture, LocalTablesArePooledIntoTheGlobalTable) {
    TTempFolder folder;
    TGIFImage document;
    const int w = 32, h = 24;
    for (int i = 0; i < 8; ++i) document.GlobalColorTable().Add(RGBColor(i * 32, 255 - i * 32, (i * 77) & 255));
    document.SetScreenWidth(w);
    document.SetScreenHeight(h);
    for (int k = 0; k < 12; ++k) {
        TGIFSubImage* frame = document.AddFrame(std::make_unique<TGIFSubImage>(&document));
        frame->ChangeGeometry(0, 0, w, h);
        // Odd frames bring two colours of their own.
        for (int i = 0; i < 8; ++i) {
            // Entry i is global entry 7 - i, except that odd frames put colours of their own in
            // the first two: k = 1 has blue 4 and 5, k = 3 has 6 and 7. The six odd frames bring
            // 12 new colours, which with the 8 global ones make 20, well under 256.
            const int c = 7 - i;
            frame->LocalColorTable().Add(k % 2 == 1 && i < 2 ? RGBColor(1, 2, 3 + k + i)
                                                             : RGBColor(c * 32, 255 - c * 32, (c * 77) & 255));
        }
        // x / 4 runs from 0 to 7, so each row uses all 8 indices and the added colours do reach
        // the picture.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) frame->Pixels()[y * w + x] = static_cast<uint8_t>((x / 4 + y / 3 + k) % 8);
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
        control->SetDelayTime(7);
        frame->Extensions().Add(std::move(control));
    }
    const std::string in = folder.Path("local.gif"), out = folder.Path("pooled.gif");
    document.SaveToFile(in);
    ExpectSamePictures(in, out);
    // Equal pictures alone would not show that the tables are gone, so the output is read again
    // and each frame must have an empty local table.
    TGIFImage optimised;
    optimised.LoadFromFile(out);
    for (int i = 0; i < optimised.Images().Count(); ++i)
        EXPECT_EQ(optimised.Images().Frame(i)->LocalColorTable().EntryCount(), 0) << "frame " << i;
}

}  // namespace zandrel
