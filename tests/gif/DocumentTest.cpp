/*
 * Checks how a document keeps its frames and what it works out from them. Frames and extensions
 * are owned by lists, yet may also be deleted directly, in which case they take themselves out of
 * their list. Screen size, colour depth, version and the header's packed byte follow from the
 * frames and colour tables, so the cases build those first and then read the results.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gif/GIFCommentExtension.h"
#include "gif/GIFDocument.h"
#include "platform/Errors.h"
#include "tests/MessageOf.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

TEST(Document, NewDocumentIsEmpty) {
    TGIFDocument document;
    EXPECT_TRUE(document.Empty());
    EXPECT_EQ(document.Width(), 0);
    EXPECT_EQ(document.Height(), 0);
    EXPECT_EQ(document.DocumentVersion(), 0);
    EXPECT_FALSE(document.IsTransparent());
}

TEST(Document, DestroyedFrameLeavesTheFrameList) {
    TGIFDocument document;
    TGIFFrame* first = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    TGIFFrame* second = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    // Deleting an owned frame directly is allowed because its destructor removes it from the list;
    // otherwise the document would free it a second time.
    delete first;
    ASSERT_EQ(document.Images().Count(), 1);
    EXPECT_EQ(document.Images().Frame(0), second);
    document.Images().Delete(0);
    EXPECT_TRUE(document.Empty());
}

// Frames leaving from the front, from the back and from the middle, by every way a list has, against
// a plain model of the list: the order and every index stay right across the list's reuse of its
// front slots.
TEST(Document, FrameListKeepsItsOrderAsFramesLeaveAnywhere) {
    TGIFDocument document;
    std::vector<TGIFFrame*> model;
    const auto add = [&] { model.push_back(document.AddFrame(std::make_unique<TGIFFrame>(&document))); };
    // Every position is compared, but the reverse lookup only at every 37th frame. A failed ASSERT
    // leaves just this lambda, so the test goes on with its next step.
    const auto expectModel = [&](const char* step) {
        SCOPED_TRACE(step);
        ASSERT_EQ(document.Images().Count(), int(model.size()));
        for (size_t i = 0; i < model.size(); ++i) ASSERT_EQ(document.Images().Frame(int(i)), model[i]) << i;
        for (size_t i = 0; i < model.size(); i += 37) EXPECT_EQ(document.Images().IndexOf(model[i]), int(i));
    };
    // The counts run from 300 to 200 after the front, 180 after the back and 179 after the middle
    // frame.
    for (int i = 0; i < 300; ++i) add();
    for (int i = 0; i < 100; ++i) {
        delete model.front();
        model.erase(model.begin());
    }
    expectModel("destroyed from the front");
    for (int i = 0; i < 20; ++i) {
        delete model.back();
        model.pop_back();
    }
    delete model[50];
    model.erase(model.begin() + 50);
    expectModel("destroyed from the back and the middle");
    TGIFFrame* first = model.front();
    // Extract hands over ownership without destroying the frame, so the pointer in first stays
    // valid until the frame is put back at the front.
    std::unique_ptr<TGIFItem> taken = document.Images().Extract(first);
    EXPECT_EQ(taken.get(), first);
    model.erase(model.begin());
    document.Images().Delete(0);
    model.erase(model.begin());
    document.Images().Insert(0, std::move(taken));
    model.insert(model.begin(), first);
    auto inserted = std::make_unique<TGIFFrame>(&document);
    // The model takes the raw pointer before the move on the next line, after which inserted is
    // null.
    model.insert(model.begin() + 7, inserted.get());
    document.Images().Insert(7, std::move(inserted));
    expectModel("extracted, deleted and put back");
    std::vector<bool> marked(model.size());
    std::vector<TGIFFrame*> kept;
    // Of the 179 frames the 60 at indexes 0, 3, 6 up to 177 are marked, which leaves 119. The
    // model is rebuilt from the kept pointers, as the marked ones dangle after the call.
    for (size_t i = 0; i < model.size(); ++i) {
        marked[i] = i % 3 == 0;
        if (!marked[i]) kept.push_back(model[i]);
    }
    document.Images().DeleteMarked(marked);
    model = kept;
    expectModel("marked deleted");
    for (int i = 0; i < 10; ++i) add();
    while (!model.empty()) {
        delete model.front();
        model.erase(model.begin());
    }
    expectModel("emptied from the front");
    // A list emptied from the front must start again at index 0, whatever front slots it had given
    // up.
    add();
    expectModel("added to an emptied list");
}

TEST(Document, FramesAndExtensionsInRangeFor) {
    TGIFDocument document;
    std::vector<TGIFFrame*> added;
    for (int i = 0; i < 3; ++i) added.push_back(document.AddFrame(std::make_unique<TGIFFrame>(&document)));
    added[1]->Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(added[1]));
    added[1]->Extensions().Add(std::make_unique<TGIFCommentExtension>(added[1]));
    std::vector<TGIFFrame*> walked;
    std::vector<std::string> kinds;
    for (TGIFFrame* frame : document.Images()) {
        walked.push_back(frame);
        for (TGIFExtension* extension : frame->Extensions()) kinds.push_back(extension->ClassName());
    }
    EXPECT_EQ(walked, added);
    EXPECT_EQ(kinds, (std::vector<std::string>{"TGIFGraphicControlExtension", "TGIFCommentExtension"}));
    // Counting with std::distance needs the iterators to work with the standard algorithms, not
    // only in a range for.
    EXPECT_EQ(std::distance(document.Images().begin(), document.Images().end()), 3);
    const TGIFDocument& constant = document;
    EXPECT_EQ(*constant.Images().begin(), added[0]);
    TGIFDocument empty;
    EXPECT_EQ(empty.Images().begin(), empty.Images().end());
}

TEST(Document, DestroyedControlExtensionLeavesItsFrame) {
    TGIFDocument document;
    TGIFFrame* frame = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    // Kept as a raw pointer because the extension is deleted directly further down, while the
    // frame's list owns it.
    auto* first = new TGIFGraphicControlExtension(frame);
    frame->Extensions().Add(std::unique_ptr<TGIFExtension>(first));
    frame->Extensions().Add(std::make_unique<TGIFGraphicControlExtension>(frame));
    EXPECT_EQ(frame->ControlExtension(), first);  // the second does not take over
    first->SetTransparencyFlag(true);
    EXPECT_TRUE(frame->Transparent());
    EXPECT_TRUE(document.IsTransparent());

    delete first;
    EXPECT_EQ(frame->Extensions().Count(), 1);
    EXPECT_FALSE(frame->Transparent());
    // The second control extension is still in the list, but it is not promoted when the first one
    // goes, so the frame has none in effect.
    EXPECT_EQ(frame->ControlExtension(), nullptr);
}

TEST(Document, ScreenSizeCannotCutAFrame) {
    TGIFDocument document;
    TGIFFrame* frame = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    // The screen grows to hold the frame: 2 + 10 gives a width of 12 and 3 + 10 a height of 13, so
    // 11 and 12 are each one too small. The change handler is attached only afterwards, which
    // keeps this growth out of the count.
    frame->ChangeGeometry(2, 3, 10, 10);
    int changes = 0;
    document.OnChange = [&](TObject*) { ++changes; };
    EXPECT_EQ(MessageOf<GIFException>([&] { document.SetWidth(11); }), "Image width too small for contained frames");
    EXPECT_EQ(MessageOf<GIFException>([&] { document.SetHeight(12); }), "Image height too small for contained frames");
    EXPECT_EQ(document.Width(), 12);
    EXPECT_EQ(document.Height(), 13);
    document.SetWidth(12);  // unchanged: no notification
    // The two refused sizes have not sent a notification either.
    EXPECT_EQ(changes, 0);
    document.SetWidth(40);
    EXPECT_EQ(document.Width(), 40);
    EXPECT_EQ(changes, 1);
}

TEST(Document, VersionColorDepthAndBackground) {
    TGIFDocument document;
    TWarnings warnings;
    warnings.Attach(document);
    for (int i = 0; i < 3; ++i) document.GlobalColorTable().Add(RGBColor(static_cast<uint8_t>(i), 0, 0));
    TGIFFrame* frame = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    for (int i = 0; i < 9; ++i) frame->LocalColorTable().Add(RGBColor(0, static_cast<uint8_t>(i), 0));
    // Nine local colours need 4 bits, more than the 2 bits of the three global ones, and the
    // colour resolution is stored as one less than the bits.
    EXPECT_EQ(document.BitsPerPixel(), 4);
    EXPECT_EQ(document.ColorResolution(), 3);
    EXPECT_EQ(document.DocumentVersion(), 1);
    document.Header().BackgroundColorIndex = 2;
    EXPECT_EQ(document.BackgroundColor(), RGBColor(2, 0, 0));
    // The global table ends at index 2, so 3 brings the warning and the colour of entry 0.
    document.Header().BackgroundColorIndex = 3;
    EXPECT_EQ(document.BackgroundColor(), RGBColor(0, 0, 0));
    EXPECT_EQ(warnings.Messages, std::vector<std::string>{"Invalid color index"});
}

TEST(Document, AddFrameCopiesAFrameOfAnotherDocument) {
    TGIFDocument document, other;
    // The frame belongs to another document, so the returned pointer is the one to use, not the
    // one passed in. Creating a frame for a document does not list it there, hence other stays
    // empty.
    TGIFFrame* added = document.AddFrame(std::make_unique<TGIFFrame>(&other));
    ASSERT_EQ(document.Images().Count(), 1);
    EXPECT_EQ(added->Document(), &document);
    EXPECT_TRUE(other.Empty());
}

TEST(Document, HeaderPackedByteFollowsTheColorTables) {
    TGIFDocument document;
    for (int i = 0; i < 3; ++i) document.GlobalColorTable().Add(RGBColor(static_cast<uint8_t>(i), 0, 0));
    TGIFFrame* frame = document.AddFrame(std::make_unique<TGIFFrame>(&document));
    for (int i = 0; i < 16; ++i) frame->LocalColorTable().Add(RGBColor(0, static_cast<uint8_t>(i), 0));
    // Prepare works out the packed byte from the tables as they are now, so it comes after they
    // are filled. 16 colours take 4 bits, stored as 3 in bits 4 to 6, which is 0x30; with 0x80 for
    // the global table present the sum is 0xB1.
    document.Header().Prepare();
    // A global table of 4 entries (low bits 1), colour resolution 3 from the local table's 16.
    EXPECT_EQ(document.Header().PackedFields, 0x80 | 0x30 | 0x01);
    EXPECT_EQ(document.Header().RequiredVersion(), 1);
    // A pixel aspect ratio other than zero is enough to raise the required version, with no
    // extension present.
    document.Header().PixelAspectRatio = 49;
    EXPECT_EQ(document.Header().RequiredVersion(), 2);
}

}  // namespace zandrel
