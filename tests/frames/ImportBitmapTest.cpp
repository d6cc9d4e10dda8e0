// Frames and documents built from bitmaps, and copies of frames and documents.
#include <gtest/gtest.h>

#include "colour/ColorReduction.h"
#include "tests/frames/RenderTestFixtures.h"

namespace zandrel {

namespace {

std::vector<uint8_t> PixelsOf(const TGIFSubImage& frame) {
    return std::vector<uint8_t>(frame.Pixels(), frame.Pixels() + frame.DataSize());
}

std::vector<TColor> TableOf(TGIFColorMap& table) {
    std::vector<TColor> colours;
    for (int i = 0; i < table.EntryCount(); ++i) colours.push_back(table.ColorAt(i));
    return colours;
}

// A 24-bit bitmap of one row with the given colours.
std::unique_ptr<TBitmap> RowBitmap(const std::vector<TColor>& colours) {
    // The number of colours is the width, so a list of 257 colours makes a bitmap of 257 x 1.
    auto bitmap = std::make_unique<TBitmap>(static_cast<int>(colours.size()), 1, pf24bit);
    for (size_t x = 0; x < colours.size(); ++x) bitmap->SetPixel(static_cast<int>(x), 0, colours[x]);
    return bitmap;
}

// A document with one fresh frame to import into. The document owns the frame, so Frame is a plain
// pointer that is valid as long as the TImport lives. Settings such as the reduction method are
// made on Document before Frame->Assign reads them.
struct TImport {
    TGIFImage Document;
    TGIFSubImage* Frame = nullptr;
    TImport() { Frame = Document.AddFrame(std::make_unique<TGIFSubImage>(&Document)); }
};

}  // namespace

TEST(ImportBitmap, IndexedBitmapsKeepTheirIndicesAndTableOrder) {
    TImport i;
    TBitmap eight(3, 1, pf8bit);
    // The entries are in no natural order, and each is used once, so a table that was sorted or
    // rebuilt by first use would come out differently.
    eight.SetPalette(CreatePalette({{0, 0, 255, 0}, {255, 0, 0, 0}, {0, 255, 0, 0}}));
    eight.ScanLine(0)[0] = 2, eight.ScanLine(0)[1] = 0, eight.ScanLine(0)[2] = 1;
    i.Frame->Assign(&eight);
    EXPECT_EQ(PixelsOf(*i.Frame), (std::vector<uint8_t>{2, 0, 1}));
    ASSERT_EQ(i.Frame->LocalColorTable().EntryCount(), 3);
    EXPECT_EQ(TableOf(i.Frame->LocalColorTable()), (std::vector<TColor>{Blue, Red, Green}));
    EXPECT_EQ(i.Frame->Width(), 3);
    EXPECT_EQ(i.Document.Width(), 3) << "the logical screen grows to fit";
    ASSERT_TRUE(i.Frame->HasBitmap()) << "the copy is kept as the frame's bitmap";
    EXPECT_TRUE(i.Frame->MaskOutdated());

    TBitmap four(2, 1, pf4bit);
    // Two pixels share a byte in a 4-bit row, the left one in the high half: 0x1F is index 1
    // followed by index 15.
    four.ScanLine(0)[0] = 0x1F;
    i.Frame->Assign(&four);
    EXPECT_EQ(PixelsOf(*i.Frame), (std::vector<uint8_t>{1, 15}));
    // All 16 entries are taken over although the row shows two of them: an opaque indexed bitmap
    // does not have its unused colours dropped.
    EXPECT_EQ(i.Frame->LocalColorTable().EntryCount(), 16);

    TBitmap one(9, 1, pf1bit);
    // Nine pixels need two bytes. The top bit of byte 0 is pixel 0 and the top bit of byte 1 is
    // pixel 8, which tests the step into the second byte.
    one.ScanLine(0)[0] = 0x80, one.ScanLine(0)[1] = 0x80;
    i.Frame->Assign(&one);
    EXPECT_EQ(PixelsOf(*i.Frame), (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_EQ(TableOf(i.Frame->LocalColorTable()), (std::vector<TColor>{clBlack, clWhite}));
}

TEST(ImportBitmap, TrueColourKeptGivesAnRGBTableInOrderOfFirstUse) {
    TImport i;
    i.Document.ReductionMethod = static_cast<uint8_t>(TReductionMethod::KeepTrueColor);
    // The temporary bitmap lives until the end of the whole statement, so the pointer from get()
    // is good for the duration of Assign. Red, green and blue are first met at pixels 0, 1 and 3
    // and become entries 0, 1 and 2.
    i.Frame->Assign(RowBitmap({Red, Green, Red, Blue, Blue}).get());
    EXPECT_EQ(TableOf(i.Frame->LocalColorTable()), (std::vector<TColor>{Red, Green, Blue}));
    EXPECT_EQ(PixelsOf(*i.Frame), (std::vector<uint8_t>{0, 1, 0, 2, 2}));
}

TEST(ImportBitmap, TheTrueColourRenderingKeptGoesWithAChangeOfItsTable) {
    TImport i;
    i.Document.DisplayOptions = 0;
    i.Document.ReductionMethod = static_cast<uint8_t>(TReductionMethod::KeepTrueColor);
    i.Frame->Assign(RowBitmap({Red, Green}).get());
    ASSERT_TRUE(i.Frame->HasBitmap());
    // The kept bitmap shows the old colours, so a change of the table has to drop it. The pixels
    // stay 0 and 1, and the next call of Bitmap() draws them with blue as entry 0.
    i.Frame->LocalColorTable().SetColorAt(0, Blue);
    EXPECT_FALSE(i.Frame->HasBitmap());
    EXPECT_EQ(ColoursOf(*i.Frame->Bitmap()), (std::vector<TColor>{Blue, Green}));
}

TEST(ImportBitmap, FailuresPassOnAfterTheEndingReport) {
    std::vector<TColor> many;
    // Red alone repeats after 256 values, so green takes the ninth bit: c = 0 gives (0, 0, 7) and
    // c = 256 gives (0, 1, 7). All 257 colours differ, one more than a table can hold.
    for (int c = 0; c < 257; ++c) many.push_back(RGBColor(static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), 7));
    struct {
        const char* name;
        TReductionMethod method;
        std::vector<TColor> colours;
        const char* message;
        bool reported;  // the size is refused before the conversion starts
    } cases[] = {
        {"257 true colours", TReductionMethod::KeepTrueColor, many, "Color table overflow", true},
        // Refused before the conversion starts.
        {"unknown method",
         static_cast<TReductionMethod>(10),
         {Red, Green},
         "Unknown reduction method 10; a bitmap is reduced with methods 0 to 8",
         false},
        {"wider than a frame can be", TReductionMethod::WebCube216, std::vector<TColor>(70000, Red),
         "Image is too large for a GIF frame", false},
    };
    // Two kinds of failure are told apart. A bad method or a width of 70000, beyond the 65535 of a
    // 16-bit frame size, is refused with no report at all. A table that overflows halfway has
    // already sent its starting report and must therefore send an ending one too.
    for (const auto& c : cases) {
        TImport i;
        TProgressLog log;
        i.Document.OnProgress = log.Handler();
        i.Document.ReductionMethod = static_cast<uint8_t>(c.method);
        EXPECT_EQ(MessageOf([&] { i.Frame->Assign(RowBitmap(c.colours).get()); }), c.message) << c.name;
        if (!c.reported) {
            EXPECT_TRUE(log.Reports.empty()) << c.name;
            continue;
        }
        // The list must not be empty before back() is called on it below, so this check ends the
        // test at once.
        ASSERT_FALSE(log.Reports.empty()) << c.name;
        EXPECT_EQ(log.Reports.back().Stage, TProgressStage::psEnding) << c.name;
        // An ending report of 0 percent marks a failure; a conversion that succeeds ends with 100.
        EXPECT_EQ(log.Reports.back().Percent, 0) << c.name;
        EXPECT_EQ(log.Reports.back().Message, "Converting...") << c.name;
    }
}

TEST(ImportBitmap, OtherGraphicsCopyThemselvesIntoABitmapOrDrawOnOne) {
    TGIFImage picture;
    // The pixels are {1, 0}, so the picture shows green and then red, the reverse of its table.
    AddTestFrame(picture, 0, 0, 2, {1, 0}, {Red, Green});
    TImport i;
    i.Frame->Assign(&picture);
    ASSERT_EQ(i.Frame->Width(), 2);
    // Colours are compared and not indices, because the import reduces the drawn picture and may
    // number its colours differently from the source's table.
    EXPECT_EQ(i.Frame->LocalColorTable().ColorAt(i.Frame->Pixel(0, 0)), Green);
    EXPECT_EQ(i.Frame->LocalColorTable().ColorAt(i.Frame->Pixel(1, 0)), Red);

    // A graphic that can only draw itself.
    struct TDrawOnly : TGraphic {
        // The import must supply the canvas and the rectangle to fill. The frame's size can come
        // only from Width() and Height() below, which is why they give 3 x 2 and the checks look
        // for exactly that.
        void Draw(TCanvas& canvas, const TRect& rect) override {
            canvas.BrushColor = Blue;
            canvas.FillRect(rect);
        }
        bool Empty() const override { return false; }
        int Width() const override { return 3; }
        int Height() const override { return 2; }
        void SetWidth(int) override {}
        void SetHeight(int) override {}
        void LoadFromStream(TStream&) override {}
        void SaveToStream(TStream&) override {}
    } drawOnly;
    i.Frame->Assign(&drawOnly);
    ASSERT_EQ(i.Frame->Width(), 3);
    ASSERT_EQ(i.Frame->Height(), 2);
    // Row 1 is the last row, so the fill must have reached the bottom of the 3 x 2 picture.
    for (int x = 0; x < 3; ++x) EXPECT_EQ(i.Frame->LocalColorTable().ColorAt(i.Frame->Pixel(x, 1)), Blue);
}

TEST(ImportBitmap, ReducesWithTheDocumentsMethodAndLeavesTheSourceAlone) {
    TImport i;  // the default method is the 216-colour cube
    auto source = RowBitmap({Red, RGBColor(51, 102, 153)});
    i.Frame->Assign(source.get());
    // Places in the cube are 36 x red level + 6 x green level + blue level: red is 5 x 36 = 180,
    // and (51, 102, 153) is 36 + 12 + 3 = 51.
    EXPECT_EQ(PixelsOf(*i.Frame), (std::vector<uint8_t>{180, 51}));
    EXPECT_EQ(i.Frame->LocalColorTable().ColorAt(51), RGBColor(51, 102, 153));

    // A 32-bit bitmap would be converted to 24 bits in place by the reduction; a copy is reduced instead.
    TBitmap wide(2, 1, pf32bit);
    wide.SetPixel(0, 0, Red);
    i.Frame->Assign(&wide);
    // The caller's bitmap keeps its format, so code that goes on drawing into it after the import
    // finds the row layout it expects.
    EXPECT_EQ(wide.PixelFormat(), pf32bit);
    EXPECT_EQ(i.Frame->Pixel(0, 0), 180);
}

TEST(ImportBitmap, ReportsConvertingEveryThirtyTwoRows) {
    TImport i;
    TProgressLog log;
    i.Document.OnProgress = log.Handler();
    // 64 rows give running reports at rows 0 and 32, that is 0 and 50 percent. The 100 comes with
    // the ending report and not with a third running one.
    auto source = FilledBitmap(2, 64, Red);
    i.Frame->Assign(source.get());
    std::vector<TProgressStage> stages;
    for (const auto& r : log.Reports) {
        EXPECT_EQ(r.Message, "Converting...");
        // The sender is the frame being filled, although the handler belongs to the document.
        EXPECT_EQ(r.Sender, i.Frame);
        stages.push_back(r.Stage);
    }
    EXPECT_EQ(stages, (std::vector<TProgressStage>{TProgressStage::psStarting, TProgressStage::psRunning,
                                                   TProgressStage::psRunning, TProgressStage::psEnding}));
    EXPECT_EQ(log.Percents(TProgressStage::psRunning), (std::vector<int>{0, 50}));
    EXPECT_EQ(log.Percents(TProgressStage::psEnding), std::vector<int>{100});
}

TEST(ImportBitmap, ADocumentWithoutReducedBitmapsGetsTheSameFrame) {
    // Odd widths pad the reduced bitmap's rows, which the frame's rows are not.
    struct TCase {
        const char* Name;
        TPixelFormat Format;
        TReductionMethod Method;
        TDitherStyle Style;
        int BitCount;
        bool Transparent;
    };
    const TCase cases[] = {
        {"octree framed by system colours", pf24bit, TReductionMethod::OctreeWithSystemColors,
         TDitherStyle::NearestColor, 8, false},
        {"a 32-bit copy, dithered to the cube", pf32bit, TReductionMethod::WebCube216, TDitherStyle::FloydSteinberg, 8,
         false},
        {"sixteen octree colours, transparent", pf24bit, TReductionMethod::OctreeColors, TDitherStyle::Stucki, 4, true},
        {"grey ramp", pf24bit, TReductionMethod::GrayRamp256, TDitherStyle::NearestColor, 8, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // At 8 bits a pixel, 37 pixels leave padding in rows that are aligned to 4 bytes (40
        // bytes), while the frame holds 37 indices a row. Copying the reduced rows as one block
        // would shift each row after the first.
        TBitmap source(37, 40, c.Format);
        for (int y = 0; y < 40; ++y)
            for (int x = 0; x < 37; ++x)
                source.SetPixel(x, y, RGBColor(uint8_t(x * 7 + y), uint8_t(y * 6), uint8_t((x * y * 13) % 256)));
        if (c.Transparent) {
            // The transparent colour is read from a pixel of the picture, here (24, 18, 117) at
            // (3, 3), so at least one pixel is sure to match it.
            source.SetTransparentColor(source.GetPixel(3, 3));
            source.SetTransparent(true);
        }
        // Both imports get the same source and settings and differ only in KeepReducedBitmaps, so
        // every difference found below comes from the direct path.
        TImport kept, direct;
        for (TImport* i : {&kept, &direct}) {
            i->Document.ReductionMethod = uint8_t(c.Method);
            i->Document.DitherStyle = uint8_t(c.Style);
            i->Document.ReductionBitCount = c.BitCount;
        }
        // This has to be set before Assign, which is where the reduced bitmap is either kept or
        // done without.
        direct.Document.KeepReducedBitmaps = false;
        TProgressLog keptLog, directLog;
        kept.Document.OnProgress = keptLog.Handler();
        direct.Document.OnProgress = directLog.Handler();
        kept.Frame->Assign(&source);
        direct.Frame->Assign(&source);

        EXPECT_EQ(PixelsOf(*direct.Frame), PixelsOf(*kept.Frame));
        EXPECT_EQ(TableOf(direct.Frame->LocalColorTable()), TableOf(kept.Frame->LocalColorTable()));
        EXPECT_EQ(direct.Frame->Transparent(), kept.Frame->Transparent());
        // The extension must be there in the transparent case before its index is read below.
        ASSERT_EQ(direct.Frame->ControlExtension() != nullptr, c.Transparent);
        if (c.Transparent) {
            EXPECT_EQ(direct.Frame->ControlExtension()->TransparentIndex(),
                      kept.Frame->ControlExtension()->TransparentIndex());
        }
        // The progress must look the same on both paths, so a listener cannot tell which one was
        // taken.
        EXPECT_EQ(directLog.Percents(TProgressStage::psRunning), keptLog.Percents(TProgressStage::psRunning));
        EXPECT_EQ(directLog.Reports.size(), keptLog.Reports.size());
        EXPECT_EQ(source.PixelFormat(), c.Format) << "the caller's bitmap is left alone";
        // (The transparent entry's sorting of the table lets go of a kept bitmap too.)
        EXPECT_EQ(kept.Frame->HasBitmap(), !c.Transparent);
        EXPECT_FALSE(direct.Frame->HasBitmap());
    }
}

TEST(ImportBitmap, TransparentBitmapGetsASortedTableAndAControlExtension) {
    TImport i;
    // Index 2 (blue) is the transparent colour; green is used most, red next, black never.
    TBitmap source(6, 1, pf8bit);
    source.SetPalette(CreatePalette({{0, 0, 0, 0}, {255, 0, 0, 0}, {0, 0, 255, 0}, {0, 255, 0, 0}}));
    // Green is used three times, red twice, blue once and black never, so sorting gives green 0,
    // red 1, blue 2 and drops black. The transparent entry is then added as number 3.
    const uint8_t row[] = {3, 1, 3, 2, 3, 1};
    std::copy(std::begin(row), std::end(row), source.ScanLine(0));
    source.SetTransparentColor(Blue);
    source.SetTransparent(true);
    i.Frame->Assign(&source);

    EXPECT_EQ(TableOf(i.Frame->LocalColorTable()), (std::vector<TColor>{Green, Red, Blue, clBlack}))
        << "sorted by use, unused entries dropped, black added for transparency";
    // The blue pixel at x = 3 moves from its sorted entry 2 to the transparent entry 3. Blue stays
    // in the table although no pixel points to it any more.
    EXPECT_EQ(PixelsOf(*i.Frame), (std::vector<uint8_t>{0, 1, 0, 3, 0, 1}));
    ASSERT_NE(i.Frame->ControlExtension(), nullptr);
    EXPECT_TRUE(i.Frame->Transparent());
    EXPECT_EQ(i.Frame->ControlExtension()->TransparentIndex(), 3);
    EXPECT_EQ(i.Frame->Extensions().Count(), 1);
}

TEST(ImportBitmap, AFullTableFreesAnEntryForTransparency) {
    // 256 colours, all used, the transparent one among them: it is shown by no visible pixel, so
    // its entry becomes the transparent one and every other pixel keeps its colour.
    TImport i;
    TBitmap source(256, 2, pf8bit);
    std::vector<TPaletteEntry> entries;
    for (int c = 0; c < 256; ++c) entries.push_back({static_cast<uint8_t>(c), 0, 0, 0});
    source.SetPalette(CreatePalette(entries));
    // The second row uses the upper half of the colours more, so sorting moves the entries.
    for (int x = 0; x < 256; ++x) {
        source.ScanLine(0)[x] = static_cast<uint8_t>(x);
        // For x below 128 this gives 255 - x, that is 255 down to 128, and from 128 on it gives x
        // itself. Colours 128 to 255 are thus used three times over both rows and colours 0 to 127
        // once.
        source.ScanLine(1)[x] = static_cast<uint8_t>(x < 128 ? 255 - x : x);
    }
    // Colour 200 is shown by three pixels: x = 200 in both rows and x = 55 in the second, where
    // 255 - 55 = 200.
    source.SetTransparentColor(RGBColor(200, 0, 0));
    source.SetTransparent(true);
    i.Frame->Assign(&source);
    ASSERT_TRUE(i.Frame->Transparent()) << "transparency is kept with a full table";
    TGIFColorMap& table = i.Frame->LocalColorTable();
    EXPECT_EQ(table.EntryCount(), 256);
    const int t = i.Frame->ControlExtension()->TransparentIndex();
    EXPECT_EQ(t, 255) << "the transparent entry comes last";
    // The freed entry is overwritten with black, so the old colour (200, 0, 0) is gone from the
    // table.
    EXPECT_EQ(table.ColorAt(t), clBlack);
    EXPECT_EQ(i.Frame->Extensions().Count(), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 256; ++x) {
            // The source still holds the old indices, and index c stands for red c, so it serves
            // as the record of what each pixel showed before the entries were moved.
            const int colour = source.ScanLine(y)[x];
            if (colour == 200)
                EXPECT_EQ(i.Frame->Pixel(x, y), t) << x << "," << y;
            else
                EXPECT_EQ(table.ColorAt(i.Frame->Pixel(x, y)), RGBColor(uint8_t(colour), 0, 0)) << x << "," << y;
        }
}

TEST(ImportBitmap, NoTransparencyWithoutMarkedPixels) {
    {
        // A transparent colour no pixel has: the table ends as sorting left it.
        TImport i;
        TBitmap source(3, 1, pf8bit);
        source.SetPalette(CreatePalette({{255, 0, 0, 0}, {0, 255, 0, 0}, {0, 0, 255, 0}}));
        // Green is used twice, red once and blue never, so sorting gives {Green, Red}. The sorting
        // happens because the bitmap is marked transparent, but as no pixel matches (9, 9, 9), no
        // black entry and no control extension follow.
        const uint8_t row[] = {1, 1, 0};
        std::copy(std::begin(row), std::end(row), source.ScanLine(0));
        source.SetTransparentColor(RGBColor(9, 9, 9));
        source.SetTransparent(true);
        i.Frame->Assign(&source);
        EXPECT_EQ(TableOf(i.Frame->LocalColorTable()), (std::vector<TColor>{Green, Red}));
        EXPECT_EQ(i.Frame->Extensions().Count(), 0);
        EXPECT_FALSE(i.Frame->Transparent());
    }
}

TEST(ImportDocument, BitmapsBecomeOneFrameWithTransparencyAsTheSavePathNeedsIt) {
    TGIFImage document;
    document.ReductionMethod = static_cast<uint8_t>(TReductionMethod::OctreeWithSystemColors);
    // The colour at x = 1 is the one made transparent below. The other pixels must keep their
    // exact colours through the reduction.
    auto source = RowBitmap({Red, RGBColor(10, 20, 30), Red, RGBColor(200, 100, 50)});
    source->SetTransparentColor(RGBColor(10, 20, 30));
    source->SetTransparent(true);
    document.Assign(source.get());
    ASSERT_EQ(document.Images().Count(), 1);
    TGIFSubImage* frame = document.Images().Frame(0);
    EXPECT_EQ(document.Width(), 4);
    EXPECT_EQ(document.Height(), 1);
    ASSERT_NE(frame->ControlExtension(), nullptr);
    const int t = frame->ControlExtension()->TransparentIndex();
    EXPECT_EQ(frame->Pixel(1, 0), t);
    // The pixel's index is looked up in the table first, as the reduction and the sorting decide
    // where red ends up.
    EXPECT_EQ(frame->LocalColorTable().ColorAt(frame->Pixel(0, 0)), Red);
    EXPECT_EQ(frame->LocalColorTable().ColorAt(frame->Pixel(3, 0)), RGBColor(200, 100, 50));

    TBitmap empty;
    // The document already holds a frame from the first part. Assigning replaces its content, so
    // the count stays 1 and does not grow to 2.
    document.Assign(&empty);
    ASSERT_EQ(document.Images().Count(), 1) << "an empty bitmap gives one empty frame";
    EXPECT_TRUE(document.Images().Frame(0)->Empty());

    // A header is no picture, so there is no way to turn it into a frame and the message names
    // both classes.
    TGIFHeader header(nullptr);
    EXPECT_EQ(MessageOf([&] { document.Assign(&header); }), "Cannot assign a TGIFHeader to a TGIFImage");
    // The frame held before the call is gone as well. A failed assign does not bring back the old
    // content but leaves the document without frames.
    EXPECT_EQ(document.Images().Count(), 0) << "the new frame is dropped";
}

TEST(ImportDocument, FrameCopyOwnsItsOwnExtensionsPixelsAndBitmap) {
    TGIFImage source;
    // Four pixels at a width of 2 make a frame of 2 x 2 at (1, 2), with index 1 transparent.
    TGIFSubImage* original = AddTestFrame(source, 1, 2, 2, {0, 1, 1, 0}, {Red, Green}, 1);
    original->SetInterlaced(true);
    // Renders the bitmap now, so that there is one for the copy to take over; HasBitmap() is
    // checked on the copy below.
    original->Bitmap();

    TGIFImage target;
    // The copy knows its document but is never added to it, so the unique_ptr remains the owner.
    // Its geometry still widens the target's screen: left 1 + width 2 = 3.
    auto copy = std::make_unique<TGIFSubImage>(&target);
    copy->Assign(original);
    EXPECT_EQ(copy->Left(), 1);
    EXPECT_EQ(copy->Top(), 2);
    EXPECT_EQ(target.Width(), 3) << "the screen grows to hold the copy";
    EXPECT_TRUE(copy->Interlaced());
    EXPECT_EQ(PixelsOf(*copy), PixelsOf(*original));
    EXPECT_NE(copy->Pixels(), original->Pixels());
    EXPECT_EQ(TableOf(copy->LocalColorTable()), (std::vector<TColor>{Red, Green}));
    ASSERT_EQ(copy->Extensions().Count(), 1);
    EXPECT_NE(copy->Extensions().Extension(0), original->Extensions().Extension(0));
    // The frame's shortcut to its control extension must lead to the copied extension. If it still
    // led to the original's, a change to the copy would alter the source, and the pointer would be
    // left hanging once the source was destroyed.
    EXPECT_EQ(copy->ControlExtension(), copy->Extensions().Extension(0));
    EXPECT_EQ(copy->ControlExtension()->OwnerFrame(), copy.get());
    EXPECT_TRUE(copy->Transparent());
    EXPECT_EQ(copy->ControlExtension()->TransparentIndex(), 1);
    ASSERT_TRUE(copy->HasBitmap());
    EXPECT_NE(copy->RenderedBitmap(), original->RenderedBitmap());

    copy->Assign(nullptr);
    EXPECT_TRUE(copy->Empty());
}

TEST(ImportDocument, DocumentCopyKeepsItsOwnBitCountEncodingAndSpeed) {
    TGIFImage source;
    source.GlobalColorTable().Add(Blue);
    AddTestFrame(source, 0, 0, 2, {0, 0}, {Red});
    AddTestFrame(source, 0, 0, 1, {0}, {Green}, 0);
    // These three are the settings a copy does not take over. They differ from the copy's values
    // set below, so a value that was copied by mistake would show.
    source.ReductionBitCount = 3, source.DataEncoding = 1, source.PlaybackSpeed = 50;
    source.ReductionMethod = 2, source.DitherStyle = 4, source.DisplayOptions = 0x0102, source.PainterPriority = 5;
    source.BackgroundFill = RGBColor(1, 2, 3);
    source.Header().BackgroundColorIndex = 0;
    source.Header().PixelAspectRatio = 49;
    TProgressLog log;
    source.OnProgress = log.Handler();

    TGIFImage copy;
    copy.ReductionBitCount = 6, copy.DataEncoding = 0, copy.PlaybackSpeed = 200;
    int ownReports = 0;
    // Counts calls of the copy's own handler, which has to stay silent while the copy reports
    // through the source's.
    copy.OnProgress = [&](TObject*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) { ++ownReports; };
    copy.Assign(&source);

    EXPECT_EQ(copy.ReductionBitCount, 6);
    EXPECT_EQ(copy.DataEncoding, 0);
    EXPECT_EQ(copy.PlaybackSpeed, 200);
    EXPECT_EQ(copy.ReductionMethod, 2);
    EXPECT_EQ(copy.DitherStyle, 4);
    EXPECT_EQ(copy.DisplayOptions, 0x0102);
    EXPECT_EQ(copy.PainterPriority, 5);
    EXPECT_EQ(copy.BackgroundFill, RGBColor(1, 2, 3));
    EXPECT_EQ(copy.Header().PixelAspectRatio, 49);
    EXPECT_EQ(copy.Width(), 2);
    EXPECT_EQ(TableOf(copy.GlobalColorTable()), std::vector<TColor>{Blue});
    ASSERT_EQ(copy.Images().Count(), 2);
    EXPECT_TRUE(copy.Images().Frame(1)->Transparent());
    // The copied frame must point to its new document; one that still named the source would take
    // its settings and global table from there.
    EXPECT_EQ(copy.Images().Frame(1)->Document(), &copy);

    // Reported through the source's handler, with the copy as sender.
    std::vector<TProgressStage> stages;
    for (const auto& r : log.Reports) {
        // The handler may hear of other work as well, so the copy's reports are picked out by
        // their message.
        if (r.Message != "Copying...") continue;
        EXPECT_EQ(r.Sender, &copy);
        stages.push_back(r.Stage);
    }
    EXPECT_EQ(stages.front(), TProgressStage::psStarting);
    // A running report follows each copied frame: one of two is 50 percent and two of two is 100.
    EXPECT_EQ(log.Percents(TProgressStage::psRunning), (std::vector<int>{50, 100}));
    EXPECT_EQ(log.Percents(TProgressStage::psEnding), std::vector<int>{100});
    EXPECT_EQ(ownReports, 0);
    // The handler is exchanged for the length of the copy and has to be put back afterwards, or
    // later work on the copy would report to the source's listener.
    ASSERT_TRUE(copy.OnProgress) << "the copy's own handler is back";
}

TEST(ImportDocument, AFailedCopyStillEndsItsReport) {
    TGIFImage source;
    AddTestFrame(source, 0, 0, 1, {0}, {Red});
    std::vector<int> endings;
    source.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool, const TRect&, const std::string&) {
        if (stage == TProgressStage::psEnding) endings.push_back(percent);
        // Throwing from the handler stops the copy in the middle, at its first running report,
        // just as a listener would do to cancel it.
        if (stage == TProgressStage::psRunning) throw EInvalidGraphic("stopped");
    };
    TGIFImage copy;
    // The exception reaches the caller with its own message, so sending the ending report must not
    // swallow or replace it.
    EXPECT_EQ(MessageOf([&] { copy.Assign(&source); }), "stopped");
    // Exactly one ending report arrives, and with 0 percent, although the single frame would have
    // counted as 100 in a finished copy.
    EXPECT_EQ(endings, std::vector<int>{0});
}

}  // namespace zandrel
