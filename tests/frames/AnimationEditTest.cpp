// Editing whole animations: the pictures shown survive every rebuild, frames are picked and reversed as
// shown, delays and loops land where asked, colours and sizes change and nothing else does.
#include <gtest/gtest.h>

#include <set>

#include "colour/ColorReduction.h"
#include "colour/PaletteChoice.h"
#include "frames/AnimationEdit.h"
#include "gif/GIFApplicationExtension.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "tests/frames/HandBuiltFrames.h"

namespace zandrel {

namespace {

// Three animations whose pictures differ from frame to frame:
//   disposals  a full frame, then frames that are transparent, cleared to the background and restored
//   clears     a full frame cleared, so the next picture shows nothing where it was
//   tables     two frames of 256 colours each in tables of their own, the second half over the first
void MakeDisposals(TGIFImage& d) {
    // The entries are TColor values with red in the low byte, so 0x0000FF is red and 0xFF0000 is
    // blue. Shown pixels are compared as 0xRRGGBB, the other way round.
    for (TColor c : {0x0000FFu, 0x00FF00u, 0xFF0000u, 0x000000u}) d.GlobalColorTable().Add(c);
    // A plan lists left, top, width, height, pixels, own table (empty for the global one),
    // transparent entry or -1, disposal and delay. The four delays differ, so a frame that lands
    // in the wrong place shows up by its delay as well as by its pixels.
    AddPlannedFrame(d, {0, 0, 4, 3, {0, 1, 2, 3, 1, 2, 3, 0, 2, 3, 0, 1}, {}, -1, 1, 10});
    // Entry 0 is transparent here, so two of the four pixels let the first frame through. Disposal
    // 2 then clears the 2 x 2 block at (1, 1), and that hole is part of pictures 2 and 3.
    AddPlannedFrame(d, {1, 1, 2, 2, {3, 0, 0, 3}, {}, 0, 2, 20});
    // Disposal 3 takes this green pixel away again, so in picture 3 the corner is back to the red
    // of the first frame.
    AddPlannedFrame(d, {0, 0, 1, 1, {1}, {}, -1, 3, 30});
    // The middle pixel is transparent and lies over (2, 0), where the first frame has entry 2, so
    // the three pixels look alike although one of them is not painted.
    AddPlannedFrame(d, {1, 0, 3, 1, {2, 3, 2}, {}, 3, 1, 40});
}

void MakeClears(TGIFImage& d) {
    for (TColor c : {0x0000FFu, 0x00FF00u}) d.GlobalColorTable().Add(c);
    // Disposal 2 on a frame that fills the screen: picture 1 is a single pixel with nothing around
    // it. A rebuild that painted just the differences and forgot the clearing would still show the
    // old pixels.
    AddPlannedFrame(d, {0, 0, 3, 2, {0, 1, 0, 1, 0, 1}, {}, -1, 2, 5});
    AddPlannedFrame(d, {2, 1, 1, 1, {1}, {}, -1, 1, 6});
    // The pixel of the frame before stays, as its disposal is 1, so this picture holds two
    // separate painted parts.
    AddPlannedFrame(d, {0, 0, 2, 1, {0, 0}, {}, -1, 1, 7});
}

void MakeTables(TGIFImage& d) {
    // Frame 0 starts at column 0 and frame 1 at column 8, both 16 wide, so they overlap in columns
    // 8 to 15.
    for (int f = 0; f < 2; ++f) {
        std::vector<uint8_t> pixels(256);
        std::vector<TColor> table;
        for (int k = 0; k < 256; ++k) {
            pixels[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
            // Red is k itself, which makes the 256 entries of a table distinct, and for the same k
            // the two tables differ by 100 in green. That gives 512 colours, more than one table
            // can hold. The largest green is 100 + 127 = 227, so the cast loses nothing.
            table.push_back(RGBColor(static_cast<uint8_t>(k), static_cast<uint8_t>(f * 100 + k / 2),
                                     static_cast<uint8_t>(255 - k)));
        }
        AddPlannedFrame(d, {f * 8, 0, 16, 16, pixels, table, -1, 1, 3});
    }
}

using TMaker = void (*)(TGIFImage&);
// Makers are kept rather than documents because EditAnimation changes its document in place: a
// test builds one copy to edit and another to compare with.
const std::vector<std::pair<const char*, TMaker>> Animations = {
    {"disposals", MakeDisposals}, {"clears", MakeClears}, {"tables", MakeTables}};

// The document written and read back, as a file would carry it.
void SaveAndLoad(TGIFImage& document, TGIFImage& loaded) {
    TMemoryStream stream;
    document.SaveToStream(stream);
    // Writing leaves the position at the end of the stream, so reading has to start from a rewound
    // one.
    stream.SetPosition(0);
    loaded.LoadFromStream(stream);
}

// The order may repeat or reverse frames, as each entry is copied on its own. The numbers are not
// checked, so they must be below the number of shown frames.
std::vector<TShownFrame> Selected(const TShownAnimation& shown, const std::vector<int>& order) {
    std::vector<TShownFrame> frames;
    for (int k : order) frames.push_back(shown.Frames[static_cast<size_t>(k)]);
    return frames;
}

void ExpectSamePictures(const std::vector<TShownFrame>& expected, const std::vector<TShownFrame>& actual) {
    // The sizes must match before the loop indexes both lists. A failed assertion leaves this
    // helper but not the test that called it.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(expected[k].Pixels, actual[k].Pixels) << "picture " << k;
        EXPECT_EQ(expected[k].Delay, actual[k].Delay) << "picture " << k;
    }
}

TEST(AnimationEdit, RebuildingShowsTheSamePicturesAsAnIndependentComposer) {
    for (const auto& [name, make] : Animations) {
        SCOPED_TRACE(name);
        TGIFImage original;
        make(original);
        const std::vector<TShownPicture> before = TimelineOf(original);
        TAnimationEdit edit;
        // The range from 0 to the end keeps all frames in their order, yet naming frames is enough
        // to have the animation rebuilt, which is what this test is after.
        edit.Frames = "0-";
        TGIFImage edited;
        make(edited);
        EditAnimation(edited, edit);
        TGIFImage loaded;
        SaveAndLoad(edited, loaded);
        // The check goes through the saved file, so what is compared is what a reader of the file
        // gets, disposals and transparency included.
        EXPECT_EQ(TimelineOf(loaded), before);
        // Every picture differs from the one before, so the composer's pictures are the timeline's.
        const TShownAnimation shown = ComposeAnimation(original);
        ASSERT_EQ(shown.Frames.size(), before.size());
        for (size_t k = 0; k < before.size(); ++k) EXPECT_EQ(shown.Frames[k].Pixels, before[k].Pixels);
    }
}

// Order holds frame numbers of the unedited animation, in the order the edited one should show
// them.
struct TPickCase {
    const char* Name;
    std::string List;
    bool Reverse;
    std::vector<int> Order;
};

TEST(AnimationEdit, PickedAndReversedFramesShowWhatTheyShowed) {
    const std::vector<TPickCase> cases = {
        {"the last two", "2-", false, {2, 3}},
        {"a dropped frame's effect stays", "0,3", false, {0, 3}},
        {"in the order given, repeated", "3,1,1", false, {3, 1, 1}},
        {"reversed", "0-3", true, {3, 2, 1, 0}},
        {"picked then reversed", "1,3", true, {3, 1}},
    };
    for (const TPickCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage original, edited;
        MakeDisposals(original);
        MakeDisposals(edited);
        TAnimationEdit edit;
        edit.Frames = c.List;
        edit.Reverse = c.Reverse;
        EditAnimation(edited, edit);
        TGIFImage loaded;
        SaveAndLoad(edited, loaded);
        // The expected pictures are whole composed pictures of the original, not its raw frames.
        // For the list 0,3 the second picture must therefore still have the hole that the dropped
        // frame 1 cleared.
        ExpectSamePictures(Selected(ComposeAnimation(original), c.Order), ComposeAnimation(loaded).Frames);
    }
}

struct TListCase {
    const char* List;
    std::vector<int> Frames;  // empty: refused with Message
    const char* Message;
};

TEST(AnimationEdit, FrameLists) {
    // The count passed is 22, so 21 is the last valid number and the open range 20- ends there. A
    // range is split at its first hyphen, which explains the messages: -4 leaves an empty text
    // before the hyphen, and 1-2-3 leaves 2-3 after it.
    const std::vector<TListCase> cases = {
        {"0-9,12,20-", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 20, 21}, ""},
        {"5", {5}, ""},
        {"21-21", {21}, ""},
        {"22", {}, "there is no frame 22, the animation has 22 frames"},
        {"3-1", {}, "the range '3-1' runs backwards"},
        {"1,,2", {}, "'' is not a frame number"},
        {"-4", {}, "'' is not a frame number"},
        {"x", {}, "'x' is not a frame number"},
        {"1-2-3", {}, "'2-3' is not a frame number"},
    };
    for (const TListCase& c : cases) {
        SCOPED_TRACE(c.List);
        if (!c.Frames.empty()) {
            EXPECT_EQ(ParseFrameList(c.List, 22), c.Frames);
            continue;
        }
        try {
            ParseFrameList(c.List, 22);
            // Reached when the parser returns instead of throwing. The failure does not stop the
            // loop, so the remaining lists are still tried.
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "frame list '" + std::string(c.List) + "': " + c.Message);
        }
    }
}

// Gives the count of the first loop block in frame order, whichever frame carries it. No block
// gives nullopt, which differs from a count of 0, a loop that runs for ever.
std::optional<uint16_t> LoopOf(TGIFImage& document) {
    for (int i = 0; i < document.Images().Count(); ++i)
        for (int e = 0; e < document.Images().Frame(i)->Extensions().Count(); ++e)
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(document.Images().Frame(i)->Extensions().Extension(e)))
                return loop->LoopCount;
    return std::nullopt;
}

// Loop is what the reloaded file should hold. In Edit, Loop is an optional within an optional:
// unset leaves the loop alone, set to an empty value removes it, and set to a number replaces the
// count.
struct TTimingCase {
    const char* Name;
    TAnimationEdit Edit;
    std::vector<uint16_t> Delays;
    std::optional<uint16_t> Loop;
};

TEST(AnimationEdit, DelaysAndLoopsLandWhereAsked) {
    // Builds an edit from the defaults and lets the case change the fields it is about, so the
    // fields a case does not name stay unasked for.
    const auto edit = [](auto&& change) {
        TAnimationEdit e;
        change(e);
        return e;
    };
    const std::vector<TTimingCase> cases = {
        {"every delay", edit([](TAnimationEdit& e) { e.Delay = 7; }), {7, 7, 7, 7}, 3},
        {"one delay after all",
         edit([](TAnimationEdit& e) {
             // FrameDelays pairs a frame number with a delay and wins over the delay for all: 7,
             // 7, 7, 7 becomes 7, 7, 0, 7. A delay of 0 is a value like any other here, not a sign
             // for unset.
             e.Delay = 7, e.FrameDelays = {{2, 0}};
         }),
         {7, 7, 0, 7},
         3},
        {"a delay after reversing",
         edit([](TAnimationEdit& e) {
             // The frame number counts in the edited order. Reversing gives 40, 30, 20, 10, and
             // frame 0 of that, once the last frame, gets 99.
             e.Reverse = true, e.FrameDelays = {{0, 99}};
         }),
         {99, 30, 20, 10},
         3},
        {"loop for ever", edit([](TAnimationEdit& e) { e.Loop = std::optional<uint16_t>(0); }), {10, 20, 30, 40}, 0},
        {"no loop",
         edit([](TAnimationEdit& e) { e.Loop = std::optional<uint16_t>(); }),
         {10, 20, 30, 40},
         std::nullopt},
        {"loop kept through a rebuild", edit([](TAnimationEdit& e) { e.Frames = "0-"; }), {10, 20, 30, 40}, 3},
        {"a new loop with a rebuild",
         edit([](TAnimationEdit& e) { e.Frames = "1-", e.Loop = std::optional<uint16_t>(9); }),
         {20, 30, 40},
         9},
    };
    for (const TTimingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFImage document;
        MakeDisposals(document);
        // The block starts on frame 1, not on frame 0, so the cases also show whether an edit
        // moves it. Its count of 3 is what the cases that leave the loop alone expect to find.
        auto loop = std::make_unique<TGIFAppExtNSLoop>(document.Images().Frame(1));
        loop->LoopCount = 3;
        document.Images().Frame(1)->Extensions().Add(std::move(loop));
        EditAnimation(document, c.Edit);
        TGIFImage loaded;
        SaveAndLoad(document, loaded);
        std::vector<uint16_t> delays;
        for (const TShownFrame& frame : ComposeAnimation(loaded).Frames) delays.push_back(frame.Delay);
        EXPECT_EQ(delays, c.Delays);
        EXPECT_EQ(LoopOf(loaded), c.Loop);
        // The loop block belongs on the first frame, where a viewer finds it.
        if (c.Loop && (c.Edit.Loop || c.Edit.ChangesPictures())) {
            // It has to be the very first extension of the first frame. Cases that change delays
            // alone skip this check, as their block may stay on frame 1, where LoopOf still finds
            // it.
            EXPECT_NE(dynamic_cast<TGIFAppExtNSLoop*>(loaded.Images().Frame(0)->Extensions().Extension(0)), nullptr);
        }
    }
}

TEST(AnimationEdit, AFailedEditChangesNothing) {
    const auto edit = [](auto&& change) {
        TAnimationEdit e;
        change(e);
        return e;
    };
    // The first two cases join a valid delay of 5 with a frame number that does not exist, so an
    // edit that wrote the delay before checking the rest would be caught. The third scales the 4 x
    // 3 screen by 20000, and the width of 80000 is beyond the 65535 that the 16-bit fields of a
    // GIF can hold.
    const std::vector<std::pair<TAnimationEdit, std::string>> cases = {
        {edit([](TAnimationEdit& e) {
             e.Delay = 5, e.FrameDelays = {{4, 1}};
         }),
         "there is no frame 4 to delay, the animation has 4 frames"},
        {edit([](TAnimationEdit& e) { e.Frames = "0,9", e.Delay = 5; }),
         "frame list '0,9': there is no frame 9, the animation has 4 frames"},
        {edit([](TAnimationEdit& e) { e.Resize = TResizeMode::Scale, e.Scale = 20000; }),
         "the new size 80000x60000 is not a size a GIF can have"},
    };
    for (const auto& [change, message] : cases) {
        SCOPED_TRACE(message);
        TGIFImage document;
        MakeDisposals(document);
        TMemoryStream before;
        document.SaveToStream(before);
        try {
            EditAnimation(document, change);
            ADD_FAILURE() << "accepted";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), message);
        }
        TMemoryStream after;
        document.SaveToStream(after);
        // Comparing the written bytes covers pixels, tables, delays and extensions at once.
        EXPECT_EQ(before.Data(), after.Data());
    }
}

TEST(AnimationEdit, FewerColoursKeepTransparencyAndTiming) {
    for (int colours : {2, 16, 255}) {
        for (uint8_t dither : {0, 1}) {
            SCOPED_TRACE(std::to_string(colours) + " colours, dither " + std::to_string(dither));
            TGIFImage original, edited;
            MakeTables(edited);
            MakeTables(original);
            TAnimationEdit edit;
            edit.Colors = colours;
            edit.Dither = dither;
            EditAnimation(edited, edit);
            TGIFImage loaded;
            SaveAndLoad(edited, loaded);
            // One set for both frames, because they are meant to share a single palette after the
            // edit.
            std::set<uint32_t> seen;
            const TShownAnimation before = ComposeAnimation(original), after = ComposeAnimation(loaded);
            ASSERT_EQ(after.Frames.size(), before.Frames.size());
            for (size_t k = 0; k < after.Frames.size(); ++k) {
                EXPECT_EQ(after.Frames[k].Delay, before.Frames[k].Delay);
                for (size_t p = 0; p < after.Frames[k].Pixels.size(); ++p) {
                    // Just whether something shows is compared, as the colours themselves are
                    // expected to change.
                    EXPECT_EQ(after.Frames[k].Pixels[p] == ShowsNothing, before.Frames[k].Pixels[p] == ShowsNothing);
                    seen.insert(after.Frames[k].Pixels[p]);
                }
            }
            // The mark for nothing is not a colour and would make the count one too high.
            seen.erase(ShowsNothing);
            // One of the colours asked for goes to the transparent entry: 16 leaves at most 15 and
            // 255 at most 254. Asking for 2 still allows two visible colours, not one.
            EXPECT_LE(seen.size(), static_cast<size_t>(std::max(colours - 1, 2)));
            // The lower bound shows that the palette is really used. In whole numbers it is 1 for
            // 2 colours, 14 for 16, and 180 for 255, where the count is capped at 200 first.
            EXPECT_GE(seen.size(), static_cast<size_t>(std::min(colours, 200)) * 9 / 10);
            for (int i = 0; i < loaded.Images().Count(); ++i)
                EXPECT_EQ(loaded.Images().Frame(i)->LocalColorTable().EntryCount(), 0);
            // The transparent entry is one of the colours asked for, so the table is no larger.
            EXPECT_LE(edited.GlobalColorTable().EntryCount(), std::max(colours, 3));
        }
    }
}

// A 24-bit bitmap of a smooth field of colours, far more than a table holds, or only `colours` of
// them when that is not 0.
std::unique_ptr<TBitmap> FieldBitmap(int colours) {
    auto bitmap = std::make_unique<TBitmap>(40, 30, pf24bit);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // Numbers the pixels row by row and wraps at the count. With 20 colours and rows of
            // 40, each row runs through all of them twice.
            const int k = colours ? (x + 40 * y) % colours : 0;
            // The casts wrap, so k = 7 gives red 259 - 256 = 3, but the 20 colours used here stay
            // distinct. In the smooth field red follows x and green follows y without wrapping, so
            // all 1200 pixels have different colours.
            bitmap->SetPixel(x, y,
                             colours ? RGBColor(uint8_t(k * 37), uint8_t(k * 11), uint8_t(255 - k * 5))
                                     : RGBColor(uint8_t(x * 6), uint8_t(y * 8), uint8_t((x * y) % 256)));
        }
    return bitmap;
}

// Packs the pixels as 0xRRGGBB, row by row from the top, the form in which composed pictures hold
// theirs, so the two can be compared directly.
std::vector<uint32_t> PixelsOfBitmap(const TBitmap& bitmap) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < bitmap.Height(); ++y)
        for (int x = 0; x < bitmap.Width(); ++x) {
            const TColor c = bitmap.GetPixel(x, y);
            pixels.push_back(static_cast<uint32_t>(RedOf(c)) << 16 | static_cast<uint32_t>(GreenOf(c)) << 8 |
                             BlueOf(c));
        }
    return pixels;
}

// Adds up the squared differences of blue, green and red over all pixels; b must be at least as
// long as a. Purple 0x800080 against red 0xFF0000 gives 128 * 128 + 0 + 127 * 127 = 32513. The
// difference is signed because it can fall below zero before it is squared.
uint64_t SquaredError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    uint64_t error = 0;
    for (size_t p = 0; p < a.size(); ++p)
        for (int shift : {0, 8, 16}) {
            const int64_t d =
                static_cast<int64_t>((a[p] >> shift) & 0xFF) - static_cast<int64_t>((b[p] >> shift) & 0xFF);
            error += static_cast<uint64_t>(d * d);
        }
    return error;
}

TEST(AnimationEdit, ABitmapIsReducedOnceStraightToTheCount) {
    for (int colours : {2, 16, 100}) {
        for (uint8_t dither : {0, 1}) {
            SCOPED_TRACE(std::to_string(colours) + " colours, dither " + std::to_string(dither));
            const auto bitmap = FieldBitmap(0);
            const std::vector<uint32_t> truth = PixelsOfBitmap(*bitmap);
            TAnimationEdit edit;
            edit.Colors = colours;
            edit.Dither = dither;
            TGIFImage once;
            EditBitmap(once, *bitmap, edit);
            TGIFImage loaded;
            SaveAndLoad(once, loaded);
            const TShownAnimation shown = ComposeAnimation(loaded);
            ASSERT_EQ(shown.Frames.size(), 1u);

            // The expected picture is worked out here from the true colours with the library's own
            // steps: count, choose, map. Equality then means that EditBitmap did the same and put
            // no other reduction before it.
            TColourHistogram histogram;
            for (uint32_t c : truth) ++histogram[c];
            // The palette gets the full count: the bitmap covers the whole picture, so no entry is
            // set aside for transparency.
            const std::vector<uint32_t> palette = ChoosePalette(histogram, colours);
            std::vector<uint8_t> indices(truth.size());
            MapToPalette(truth.data(), bitmap->Width(), bitmap->Height(), palette, static_cast<TDitherStyle>(dither),
                         indices.data());
            std::vector<uint32_t> expected;
            for (uint8_t i : indices) expected.push_back(palette[i]);
            EXPECT_EQ(shown.Frames[0].Pixels, expected) << "one reduction of the true colours";

            // Reduced to a table first, then to the count, as the bitmap's frame would be.
            TGIFImage twice;
            // The method and the dithering must be set before Assign, which turns the bitmap into
            // a frame with a table and uses them for that.
            twice.ReductionMethod = static_cast<uint8_t>(TReductionMethod::OctreeWithSystemColors);
            twice.DitherStyle = dither;
            twice.Assign(bitmap.get());
            EditAnimation(twice, edit);
            // The detour may do as well but not better, so equal errors pass.
            EXPECT_LE(SquaredError(shown.Frames[0].Pixels, truth),
                      SquaredError(ComposeAnimation(twice).Frames[0].Pixels, truth));
        }
    }
}

TEST(AnimationEdit, ABitmapThatFitsATableGivesTheFileItsFrameGives) {
    // 20 colours: kept exactly in the frame, so reducing the frame or the bitmap is the same work.
    for (int colours : {2, 16, 20, 256}) {
        SCOPED_TRACE(colours);
        // The bitmap has 20 colours whatever count is asked for: 2 and 16 force a real reduction,
        // while 20 and 256 have room for all of them.
        const auto bitmap = FieldBitmap(20);
        TAnimationEdit edit;
        edit.Colors = colours;
        TGIFImage once, frame;
        EditBitmap(once, *bitmap, edit);
        frame.ReductionMethod = static_cast<uint8_t>(TReductionMethod::KeepTrueColor);
        frame.Assign(bitmap.get());
        EditAnimation(frame, edit);
        TMemoryStream a, b;
        once.SaveToStream(a);
        frame.SaveToStream(b);
        EXPECT_EQ(a.Data(), b.Data());
    }
}

// A width, height or scale that the mode does not use is given as 0 or 1 in the cases.
struct TSizeCase {
    const char* Name;
    TResizeMode Mode;
    int Width, Height;
    double Scale;
    int NewWidth, NewHeight;
};

TEST(AnimationEdit, NewSizes) {
    // All cases start from 100 x 50. Fit takes the smaller of the two ratios: 40 x 40 gives 0.4
    // and 0.8, so 40 x 20, while 400 x 30 gives 4 and 0.6, so 60 x 30. A scale of 0.25 makes the
    // height 12.5, which rounds up to 13, and 0.001 would round to 0 but is held at 1.
    const std::vector<TSizeCase> cases = {
        {"exact", TResizeMode::Exact, 7, 9, 1, 7, 9},
        {"width keeps proportions", TResizeMode::Width, 50, 0, 1, 50, 25},
        {"height keeps proportions", TResizeMode::Height, 0, 10, 1, 20, 10},
        {"fit by width", TResizeMode::Fit, 40, 40, 1, 40, 20},
        {"fit by height", TResizeMode::Fit, 400, 30, 1, 60, 30},
        {"scale", TResizeMode::Scale, 0, 0, 0.25, 25, 13},
        {"never below one pixel", TResizeMode::Scale, 0, 0, 0.001, 1, 1},
    };
    for (const TSizeCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TAnimationEdit edit;
        edit.Resize = c.Mode;
        edit.Width = c.Width;
        edit.Height = c.Height;
        edit.Scale = c.Scale;
        EXPECT_EQ(ResizedSize(edit, 100, 50), std::make_pair(c.NewWidth, c.NewHeight));
    }
}

TEST(AnimationEdit, ResizingAveragesAndKeepsFramesDelaysAndNothing) {
    // 4 x 2 screen: left half alternating blue and red columns, right half nothing, then a frame that
    // paints the right half green.
    TGIFImage document;
    for (TColor c : {0xFF0000u, 0x0000FFu, 0x00FF00u}) document.GlobalColorTable().Add(c);
    // Entry 2 is transparent in this frame but plain green in the next one, so a shared table
    // needs a fourth entry to tell nothing from green.
    AddPlannedFrame(document, {0, 0, 4, 2, {0, 1, 2, 2, 0, 1, 2, 2}, {}, 2, 1, 11});
    AddPlannedFrame(document, {2, 0, 2, 2, {2, 2, 2, 2}, {}, -1, 1, 12});
    for (const bool fewer : {false, true}) {
        SCOPED_TRACE(fewer ? "with --colors" : "own colours");
        TGIFImage edited;
        // Each round edits a fresh copy, because the edit works in place and the second round
        // needs the original again.
        SaveAndLoad(document, edited);
        TAnimationEdit edit;
        edit.Resize = TResizeMode::Exact;
        // Going from 4 x 2 to 2 x 1 makes each new pixel stand for a block of 2 x 2: the left one
        // holds two blue and two red pixels, the right one is transparent throughout in the first
        // frame.
        edit.Width = 2;
        edit.Height = 1;
        if (fewer) edit.Colors = 8;
        EditAnimation(edited, edit);
        TGIFImage loaded;
        SaveAndLoad(edited, loaded);
        const TShownAnimation after = ComposeAnimation(loaded);
        ASSERT_EQ(after.Width, 2);
        ASSERT_EQ(after.Height, 1);
        ASSERT_EQ(after.Frames.size(), 2u);
        // The mean of red and blue is purple, which only --colors may add: red, blue, green and the
        // transparent entry fill a table of four, with no entry to spare for it.
        const uint32_t mixed = after.Frames[0].Pixels[0];
        // The blend has 127.5 in red and in blue, rounded up to 0x80. Without a place in the table
        // it falls back to red or blue, and as both are equally far from it, either is accepted.
        if (fewer)
            EXPECT_EQ(mixed, 0x800080u);
        else
            EXPECT_TRUE(mixed == 0xFF0000u || mixed == 0x0000FFu) << std::hex << mixed;
        // A block with nothing in it must stay nothing and not turn into the green that entry 2
        // also stands for.
        EXPECT_EQ(after.Frames[0].Pixels[1], ShowsNothing);
        EXPECT_EQ(after.Frames[1].Pixels[1], 0x00FF00u);
        EXPECT_EQ(after.Frames[0].Delay, 11);
        EXPECT_EQ(after.Frames[1].Delay, 12);
    }
}

TEST(AnimationEdit, ResizingFillsTheEntriesATableHasToSpare) {
    // One frame of red, blue, green, green: three colours in a table of four, which takes the blend.
    TGIFImage document;
    for (TColor c : {0xFF0000u, 0x0000FFu, 0x00FF00u}) document.GlobalColorTable().Add(c);
    // No transparent entry this time, so the three colours leave one of the four places free.
    AddPlannedFrame(document, {0, 0, 4, 1, {0, 1, 2, 2}, {}, -1, 1, 3});
    TAnimationEdit edit;
    edit.Resize = TResizeMode::Width;
    edit.Width = 2;
    EditAnimation(document, edit);
    const TShownAnimation after = ComposeAnimation(document);
    ASSERT_EQ(after.Frames.size(), 1u);
    // The first pixel is the mean of red and blue, the second that of two greens. Two pixels in
    // all also show that the height, half a pixel by proportion, is kept at 1.
    EXPECT_EQ(after.Frames[0].Pixels, (std::vector<uint32_t>{0x800080u, 0x00FF00u}));
    // The blend may take the free place but must not push the table on to the next size, eight.
    EXPECT_LE(document.GlobalColorTable().EntryCount(), 4);
}

}  // namespace

}  // namespace zandrel
