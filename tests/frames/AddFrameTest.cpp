// Adding frames from outside the document: frames of other documents and other pictures come in as
// copies in new frames; what is no picture is refused and leaves the document as it was.
#include <gtest/gtest.h>

#include <functional>

#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {

constexpr TColor Red = RGBColor(255, 0, 0), Green = RGBColor(0, 255, 0);

// A document with one 2 x 1 frame of red and green at (1, 0).
void FillOther(TGIFImage& other) {
    TGIFSubImage* frame = other.AddFrame(std::make_unique<TGIFSubImage>(&other));
    frame->ChangeGeometry(1, 0, 2, 1);
    frame->LocalColorTable().Add(Red);
    frame->LocalColorTable().Add(Green);
    frame->ScanLine(0)[1] = 1;
}

std::vector<TColor> ColoursOf(TGIFSubImage& frame) {
    std::vector<TColor> colours;
    for (int x = 0; x < frame.Width(); ++x) colours.push_back(frame.ActiveColorTable().ColorAt(frame.Pixel(x, 0)));
    return colours;
}

}  // namespace

TEST(AddFrame, FramesOfOtherDocumentsAndPicturesComeInAsCopies) {
    TGIFImage other;
    FillOther(other);
    TBitmap bitmap(2, 1, pf24bit);
    bitmap.SetPixel(0, 0, Red);
    bitmap.SetPixel(1, 0, Green);
    const std::vector<TColor> frameColours{Red, Green};
    const struct {
        const char* name;
        std::function<TGIFSubImage*(TGIFImage&)> add;
        int left;
        std::vector<TColor> colours;
    } cases[] = {
        {"frame of another document", [&](TGIFImage& d) { return d.AddFrame(other.Images().Frame(0)); }, 1,
         frameColours},
        {"another document's frame handed over",
         [&](TGIFImage& d) {
             auto frame = std::make_unique<TGIFSubImage>(&other);
             frame->Assign(other.Images().Frame(0));
             return d.AddFrame(std::move(frame));
         },
         1, frameColours},
        {"a bitmap", [&](TGIFImage& d) { return d.AddFrame(&bitmap); }, 0, frameColours},
        // The document's picture: its logical screen with the frame at its place.
        {"a document", [&](TGIFImage& d) { return d.AddFrame(&other); }, 0, {clBlack, Red, Green}},
    };
    for (const auto& c : cases) {
        TGIFImage document;
        document.ReductionMethod = 0;  // true colour kept, so the colours can be compared exactly
        TGIFSubImage* added = c.add(document);
        ASSERT_TRUE(added) << c.name;
        EXPECT_EQ(added->Document(), &document) << c.name;
        EXPECT_EQ(document.Images().Frame(document.Images().Count() - 1), added) << c.name;
        EXPECT_EQ(added->Left(), c.left) << c.name;
        EXPECT_EQ(ColoursOf(*added), c.colours) << c.name;
        EXPECT_GE(document.Width(), c.left + added->Width()) << c.name << ": the screen holds the frame";
    }
    EXPECT_EQ(other.Images().Count(), 1) << "the source document keeps its frame";
}

TEST(AddFrame, WhatIsNoPictureIsRefused) {
    TGIFImage document;
    TGIFImage other;
    FillOther(other);
    EXPECT_EQ(MessageOf<GIFException>([&] { document.AddFrame(&other.GlobalColorTable()); }),
              "Object type not supported for operation");
    EXPECT_TRUE(document.IsEmpty());
}

}  // namespace zandrel
