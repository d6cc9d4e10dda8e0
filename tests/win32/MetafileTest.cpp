// A metafile recorded by Windows itself, imported into a frame: the painted parts keep their colour,
// the parts it leaves unpainted become transparent.
#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "frames/GIFImage.h"
#include "platform/Metafile.h"
#include "platform/MetafileCheck.h"
#include "platform/Streams.h"

namespace zandrel {

// Records drawings with real GDI calls, copies the bits of the metafile into a byte vector and
// feeds them to the metafile code. One test follows two red squares through TMetafile and
// TGIFImage to the pixel indices of a frame; the other puts one drawing, recorded in both the
// enhanced and the old format, through the soundness checks and renders the enhanced one. Closing
// the recording context yields the metafile handle, and the bits must be copied before that handle
// is deleted.
TEST(Metafile, UnpaintedPixelsOfAnImportedMetafileAreTransparent) {
    // With no frame rectangle given, Windows takes the bounds from what is drawn.
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Two 4 x 4 squares with columns 4 to 7 unpainted between them. Right and bottom edges are
    // exclusive, so the drawing spans the 12 x 4 pixels checked below.
    const RECT left = {0, 0, 4, 4}, right = {8, 0, 12, 4};
    FillRect(recorder, &left, red);
    FillRect(recorder, &right, red);
    DeleteObject(red);
    HENHMETAFILE recorded = CloseEnhMetaFile(recorder);
    ASSERT_NE(recorded, nullptr);
    // Without a buffer the call only returns the size needed; the second call fills the vector.
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(recorded, 0, nullptr));
    GetEnhMetaFileBits(recorded, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(recorded);

    TMetafile metafile;
    TMemoryStream stream(bytes);
    metafile.LoadFromStream(stream);
    ASSERT_EQ(metafile.Width(), 12);
    ASSERT_EQ(metafile.Height(), 4);

    TGIFImage document;
    document.ReductionMethod = 0;
    document.Assign(&metafile);
    ASSERT_EQ(document.Images().Count(), 1);
    TGIFSubImage& frame = *document.Images().Frame(0);
    ASSERT_TRUE(frame.Transparent());
    const int t = frame.ControlExtension()->TransparentIndex();
    // Column 1 lies in the first square and 10 in the second. The index is compared with t first,
    // as a matching colour alone would not show that the pixel is opaque.
    for (int x : {1, 10}) {
        ASSERT_NE(frame.Pixel(x, 2), t) << x;
        EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(x, 2)), RGB(255, 0, 0)) << x;
    }
    for (int x : {5, 6}) EXPECT_EQ(frame.Pixel(x, 2), t) << x << ": the gap lets the background through";
}

namespace {

// Draws with every kind of record the walk looks into: objects made, chosen and deleted, lines,
// polygons, text, a bitmap and regions.
void DrawEverything(HDC dc) {
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    LOGBRUSH style = {BS_SOLID, RGB(0, 128, 0), 0};
    HPEN wide = ExtCreatePen(PS_GEOMETRIC | PS_SOLID, 3, &style, 0, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
    HFONT font = CreateFontA(8, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    // The earlier pen and brush are kept to be selected again at the end, since an object must not
    // be deleted while it is selected.
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    SelectObject(dc, font);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 20, 10);
    // Shared by four calls: the polyline uses all four points, the polygon the first three, the
    // PolyPolygon two pairs, and the Bezier curve a start, two control points and an end.
    const POINT points[] = {{1, 1}, {15, 2}, {8, 9}, {3, 7}};
    Polyline(dc, points, 4);
    Polygon(dc, points, 3);
    const INT counts[] = {2, 2};
    PolyPolygon(dc, points, counts, 2);
    PolyBezier(dc, points, 4);
    SelectObject(dc, wide);
    Rectangle(dc, 2, 2, 18, 12);
    Ellipse(dc, 3, 3, 10, 10);
    TextOutA(dc, 1, 1, "Zandrel", 7);
    // One advance width for each of the three characters of "abc".
    const INT spacing[] = {5, 5, 5};
    const RECT box = {0, 0, 20, 12};
    ExtTextOutW(dc, 2, 2, ETO_CLIPPED, &box, L"abc", 3, spacing);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 2, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    // Rows of a bitmap are padded to a multiple of 4 bytes: 2 pixels of 3 bytes make 6, padded to
    // 8, so two rows take 16.
    const uint8_t bits[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    StretchDIBits(dc, 0, 0, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY);
    SetDIBitsToDevice(dc, 5, 5, 2, 2, 0, 0, 0, 2, bits, &info, DIB_RGB_COLORS);
    HRGN region = CreateRectRgn(1, 1, 6, 6);
    FillRgn(dc, region, brush);
    FrameRgn(dc, region, brush, 1, 1);
    InvertRgn(dc, region);
    // Comes after the drawing calls because it would clip them to the region. The context takes a
    // copy, so the region can be deleted below.
    SelectClipRgn(dc, region);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    // The earlier font was not kept, so a stock font takes its place before the made one is
    // deleted.
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    for (HGDIOBJ made : {static_cast<HGDIOBJ>(pen), static_cast<HGDIOBJ>(wide), static_cast<HGDIOBJ>(brush),
                         static_cast<HGDIOBJ>(font), static_cast<HGDIOBJ>(region)})
        DeleteObject(made);
}

}  // namespace

// Metafiles as Windows records them pass the walk that keeps crafted ones from the player, and then
// play; the walk is no stricter than the recorder.
TEST(Metafile, RecordedMetafilesOfEveryKindAreTakenAndPlayed) {
    HDC enhanced = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(enhanced, nullptr);
    DrawEverything(enhanced);
    HENHMETAFILE recorded = CloseEnhMetaFile(enhanced);
    ASSERT_NE(recorded, nullptr);
    std::vector<uint8_t> emf(GetEnhMetaFileBits(recorded, 0, nullptr));
    GetEnhMetaFileBits(recorded, static_cast<UINT>(emf.size()), emf.data());
    DeleteEnhMetaFile(recorded);
    EXPECT_TRUE(EnhancedMetafileIsSound(emf.data(), emf.size()));

    HDC windows = CreateMetaFileA(nullptr);
    ASSERT_NE(windows, nullptr);
    // The old format has no Bezier record, so the two recordings need not match record for record;
    // each has its own check.
    DrawEverything(windows);
    HMETAFILE old = CloseMetaFile(windows);
    ASSERT_NE(old, nullptr);
    std::vector<uint8_t> wmf(GetMetaFileBitsEx(old, 0, nullptr));
    GetMetaFileBitsEx(old, static_cast<UINT>(wmf.size()), wmf.data());
    DeleteMetaFile(old);
    EXPECT_TRUE(WindowsMetafileIsSound(wmf.data(), wmf.size()));

    TMetafile metafile;
    TMemoryStream stream(emf);
    metafile.LoadFromStream(stream);
    // Only the width is compared: this shows that the recording loads and plays to the end, not
    // what the picture looks like.
    const std::unique_ptr<TBitmap> played = metafile.Render(metafile.Width(), metafile.Height(), clWhite);
    EXPECT_EQ(played->Width(), metafile.Width());
}

}  // namespace zandrel
