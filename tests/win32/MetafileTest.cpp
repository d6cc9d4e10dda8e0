// A metafile recorded by Windows itself, imported into a frame: the painted parts keep their colour,
// the parts it leaves unpainted become transparent.
#include <windows.h>

#include <gtest/gtest.h>

#include "gif/GIFImage.h"
#include "platform/Metafile.h"
#include "platform/Streams.h"

TEST(Metafile, UnpaintedPixelsOfAnImportedMetafileAreTransparent) {
    // Without a file name the recording stays in memory, and without a rectangle Windows works out
    // the bounds from what is drawn.
    HDC recorder = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(recorder, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // FillRect leaves out the right and bottom edges, so the squares cover columns 0 to 3 and 8 to
    // 11. The bounds are thus 12 by 4, with columns 4 to 7 unpainted.
    const RECT left = {0, 0, 4, 4}, right = {8, 0, 12, 4};
    FillRect(recorder, &left, red);
    FillRect(recorder, &right, red);
    DeleteObject(red);
    HENHMETAFILE recorded = CloseEnhMetaFile(recorder);
    ASSERT_NE(recorded, nullptr);
    // Called without a buffer, the function returns the size needed; the second call fills it.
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
    // Column 1 lies in the left square and column 10 in the right one.
    for (int x : {1, 10}) {
        ASSERT_NE(frame.Pixel(x, 2), t) << x;
        EXPECT_EQ(frame.ActiveColorTable().ColorAt(frame.Pixel(x, 2)), RGB(255, 0, 0)) << x;
    }
    for (int x : {5, 6}) EXPECT_EQ(frame.Pixel(x, 2), t) << x << ": the gap lets the background through";
}
