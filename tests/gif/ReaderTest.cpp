// The reader's tolerance, its warnings and errors in order, and where it leaves the stream, each on
// a small file built here.
#include <gtest/gtest.h>

#include "gif/GIFDocument.h"
#include "platform/Errors.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// A 2 x 2 frame at (0, 0) with pixels 0 1 / 1 0.
TBytes CheckerFrame() { return Descriptor(0, 0, 2, 2) + LiteralImageData({0, 1, 1, 0}); }

// Loads in its constructor, so a test has the finished document and its warnings in one line. A
// file the reader refuses throws out of the constructor and fails the test; files meant to fail go
// through LoadError instead.
struct TLoaded {
    TGIFDocument Document;
    TWarnings Warnings;
    explicit TLoaded(const TBytes& bytes) {
        // Has to come before the load, or the recorder would stay empty and the checks for no
        // warnings would pass for nothing.
        Warnings.Attach(Document);
        LoadBytes(Document, bytes);
    }
    // Dereferences without a check: i must be below Images().Count(), which is why many tests
    // assert the count first.
    TGIFFrame& Frame(int i) { return *Document.Images().Frame(i); }
};

// Puts start filler bytes ahead of the file and loads from behind them, so a caller can check that
// the reader returns to where it began and not simply to 0. The position is set only on failure;
// after a successful load the caller's value stays.
std::string LoadError(const TBytes& bytes, int64_t& position, int64_t start = 0) {
    TGIFDocument document;
    TBytes data(static_cast<size_t>(start), 0xEE);
    data = data + bytes;
    TMemoryStream stream(data);
    stream.SetPosition(start);
    try {
        document.LoadFromStream(stream);
    } catch (const GIFException& e) {
        position = stream.Position();
        return e.what();
    }
    // Not the text of any error expected here, so a load that should have failed breaks the
    // comparison and says why.
    return "(loaded)";
}

}  // namespace

TEST(Reader, ReadsScreenColorsFramesAndExtensions) {
    // The control flags 0x09 are binary 00001001: bit 0 marks the frame transparent, and bits 2 to
    // 4 hold the disposal method, 2.
    TLoaded l(ScreenWithTwoColors(4, 3) + CommentBlock("hello") + ControlBlock(0x09, 50, 1) +
              Descriptor(1, 1, 2, 2, GIFInterlaced) + LiteralImageData({0, 1, 1, 0}) + CheckerFrame() + Trailer);
    EXPECT_TRUE(l.Warnings.Messages.empty());
    EXPECT_EQ(l.Document.Width(), 4);
    EXPECT_EQ(l.Document.Height(), 3);
    EXPECT_EQ(l.Document.GlobalColorTable().EntryCount(), 2);
    EXPECT_EQ(l.Document.GlobalColorTable().ColorAt(1), clWhite);
    ASSERT_EQ(l.Document.Images().Count(), 2);

    TGIFFrame& first = l.Frame(0);
    // Right and bottom lie just outside the frame: left 1 plus width 2 gives 3.
    EXPECT_EQ(first.BoundsRect(), Rect(1, 1, 3, 3));
    EXPECT_TRUE(first.Interlaced());
    ASSERT_EQ(first.Extensions().Count(), 2);
    EXPECT_EQ(dynamic_cast<TGIFCommentExtension&>(*first.Extensions().Extension(0)).TextLines,
              std::vector<std::string>{"hello"});
    ASSERT_NE(first.ControlExtension(), nullptr);
    EXPECT_EQ(first.ControlExtension()->DelayTime(), 50);
    EXPECT_EQ(first.ControlExtension()->DisposalMethod(), 2);
    EXPECT_TRUE(first.Transparent());
    // With only two rows, interlacing stores row 0 and then row 1, the same order as without it,
    // so the literal pixels read 0 1 / 1 0.
    EXPECT_EQ(first.Pixel(1, 0), 1);
    EXPECT_EQ(first.Pixel(1, 1), 0);

    // The comment and the control block belong to the frame they precede. Nothing carries over to
    // the next one, which is therefore not transparent either.
    EXPECT_EQ(l.Frame(1).Extensions().Count(), 0);
    EXPECT_FALSE(l.Frame(1).Transparent());
    EXPECT_EQ(l.Frame(1).Pixel(0, 1), 1);
}

TEST(Reader, SignatureIsToleratedInLowerCaseAfterAPrefixAndWithAnyVersion) {
    TBytes lower = ScreenWithTwoColors(2, 2);
    // Overwrites signature and version, six bytes in all, and leaves the screen descriptor and
    // color table behind them intact.
    lower[0] = 'g', lower[1] = 'i', lower[2] = 'f', lower[3] = 'x', lower[4] = 'y', lower[5] = 'z';
    for (const TBytes& file : {lower + CheckerFrame() + Trailer,
                               TBytes{'M', 'a', 'c', '0'} + ScreenWithTwoColors(2, 2) + CheckerFrame() + Trailer}) {
        TLoaded l(file);
        EXPECT_EQ(l.Document.Images().Count(), 1);
        EXPECT_TRUE(l.Warnings.Messages.empty());
    }
}

TEST(Reader, FileMayEndWithoutTrailerOrWithZeroBytes) {
    for (const TBytes& end : {TBytes{}, TBytes{0, 0, 0}}) {
        TLoaded l(ScreenWithTwoColors(2, 2) + CheckerFrame() + end);
        EXPECT_EQ(l.Document.Images().Count(), 1);
        EXPECT_TRUE(l.Warnings.Messages.empty());
    }
}

TEST(Reader, ZeroBytesBetweenFramesAreSkipped) {
    // Zeros stand in all three places between blocks: before the first frame, between the two
    // frames and before the trailer.
    TLoaded l(ScreenWithTwoColors(2, 2) + TBytes{0} + CheckerFrame() + TBytes{0, 0} + CheckerFrame() + TBytes{0} +
              Trailer);
    EXPECT_EQ(l.Document.Images().Count(), 2);
    EXPECT_TRUE(l.Warnings.Messages.empty());
}

TEST(Reader, ExtensionsAfterTheLastImageMakeAFrameWithoutImage) {
    TLoaded l(ScreenWithTwoColors(2, 2) + CheckerFrame() + CommentBlock("end") + Trailer);
    ASSERT_EQ(l.Document.Images().Count(), 2);
    EXPECT_TRUE(l.Frame(1).Empty());
    EXPECT_EQ(l.Frame(1).Extensions().Count(), 1);
    EXPECT_TRUE(l.Warnings.Messages.empty());
}

// Unlike a zero between frames, one that follows an extension is not skipped. The control block
// stays with a frame that has no image, and the image behind the zero becomes a second frame
// without the delay of 10.
TEST(Reader, ZeroByteBeforeTheImageEndsTheFrame) {
    TLoaded l(ScreenWithTwoColors(2, 2) + ControlBlock(0, 10, 0) + TBytes{0} + CheckerFrame() + Trailer);
    EXPECT_EQ(l.Warnings.Messages, std::vector<std::string>{"Invalid extension introducer"});
    ASSERT_EQ(l.Document.Images().Count(), 2);
    EXPECT_TRUE(l.Frame(0).Empty());
    EXPECT_EQ(l.Frame(0).Extensions().Count(), 1);
    EXPECT_EQ(l.Frame(1).Extensions().Count(), 0);
    EXPECT_EQ(l.Frame(1).Pixel(1, 0), 1);
}

TEST(Reader, ZeroSizedImageTakesTheScreenSize) {
    // Only the width is 0, yet the frame takes its whole bounds from the 3 x 2 screen and so needs
    // six pixels. Pixel (2, 1), checked last, is the sixth of them, at 1 * 3 + 2 = 5.
    TLoaded l(ScreenWithTwoColors(3, 2) + Descriptor(0, 0, 0, 2) + LiteralImageData({1, 1, 1, 1, 1, 1}) + Trailer);
    EXPECT_EQ(l.Warnings.Messages, std::vector<std::string>{"Image exceeds Logical Screen size"});
    ASSERT_EQ(l.Document.Images().Count(), 1);
    EXPECT_EQ(l.Frame(0).BoundsRect(), Rect(0, 0, 3, 2));
    EXPECT_EQ(l.Frame(0).Pixel(2, 1), 1);
}

TEST(Reader, UnknownBlockByteEndsTheFramesKeepingThoseRead) {
    // A well-formed frame follows the unknown byte to show that the reader does not pick up again
    // behind it: the count stays at 1.
    TLoaded l(ScreenWithTwoColors(2, 2) + CheckerFrame() + TBytes{0x99} + CheckerFrame() + Trailer);
    EXPECT_EQ(l.Warnings.Messages, (std::vector<std::string>{"Unknown GIF block type", "Invalid Image trailer"}));
    EXPECT_EQ(l.Document.Images().Count(), 1);
}

TEST(Reader, UnknownExtensionLabelWithoutWholeSubBlocksAbortsAndPutsTheStreamBack) {
    // A label nobody registered is kept when its sub-blocks end in a terminator; these run past the end.
    const TBytes file = ScreenWithTwoColors(2, 2) + CheckerFrame() + TBytes{0x21, 0x02, 1, 0, 9, 0} + Trailer;
    // The first sub-block is whole, but the second claims 9 bytes where 2 remain. Starting at 5 as
    // well as at 0 tells a return to the start of the load from a plain rewind.
    for (int64_t start : {0, 5}) {
        int64_t position = -1;
        EXPECT_EQ(LoadError(file, position, start), "Unknown extension type");
        EXPECT_EQ(position, start);
    }
    // The document keeps the frames read before the error.
    TGIFDocument document;
    EXPECT_THROW(LoadBytes(document, file), GIFException);
    EXPECT_EQ(document.Images().Count(), 1);
}

TEST(Reader, ErrorsThatAbortTheLoad) {
    const TBytes screen = ScreenWithTwoColors(2, 2);
    // The block's introducer, label, size and identifier only. The row that uses it adds the loop
    // sub-block, which claims 3 bytes and holds 2.
    const TBytes netscape = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    // Each row ends inside a different structure or breaks the signature. The local table flags
    // 0x81, for example, promise 2^(1+1) = 4 colors or 12 bytes, and the file gives 3. An
    // application block that ends before its size byte is reported as an unknown extension, not as
    // a premature end.
    struct TCase {
        const char* Name;
        TBytes File;
        const char* Message;
    } cases[] = {
        {"empty file", {}, "Premature end of data"},
        {"no signature", TBytes{'P', 'N', 'G', '8', '9', 'a', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "Invalid GIF signature"},
        {"cut screen descriptor", TBytes(screen.begin(), screen.begin() + 9), "Premature end of data"},
        {"cut global table", TBytes(screen.begin(), screen.end() - 1), "Premature end of data"},
        {"cut image descriptor", screen + TBytes{0x2C, 0, 0, 0, 0, 2}, "Premature end of data"},
        {"cut local table", screen + Descriptor(0, 0, 1, 1, 0x81) + TBytes{1, 2, 3}, "Premature end of data"},
        {"cut short application block", screen + TBytes{0x21, 0xFF, 3, 'a', 'b'}, "Premature end of data"},
        {"application block without size", screen + TBytes{0x21, 0xFF}, "Unknown extension type"},
        {"cut loop sub-block", screen + netscape + TBytes{3, 1, 0}, "Premature end of data"},
        {"cut comment", screen + TBytes{0x21, 0xFE, 9, 'a'}, "Premature end of data"},
    };
    for (const TCase& c : cases) {
        int64_t position = -1;
        EXPECT_EQ(LoadError(c.File, position, 3), c.Message) << c.Name;
        EXPECT_EQ(position, 3) << c.Name;
    }
}

TEST(Reader, FrameLargerThanTheProcessMayHoldIsRefused) {
    const uint64_t limit = GIFMaxPixelStoreSize;
    // Lowered before the document is made, because a document copies the limit when it is
    // constructed; a later change would not reach it.
    GIFMaxPixelStoreSize = 100 * 100;
    // Width and height are both 0xFFFF, so the frame declares 65535 * 65535 pixels, over four
    // billion, against a limit of 10,000.
    const TBytes file = ScreenWithTwoColors(2, 2) + TBytes{0x2C, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0} +
                        LiteralImageData({0}) + Trailer;
    TGIFDocument document;
    TMemoryStream stream(file);
    EXPECT_THROW(document.LoadFromStream(stream), EOutOfMemory);
    // Restored before the remaining checks. Nothing between the change and this line may return
    // early, so an ASSERT there would leave the low limit to the tests that follow.
    GIFMaxPixelStoreSize = limit;
    EXPECT_EQ(stream.Position(), 0);
    EXPECT_TRUE(document.Empty());
}

TEST(Reader, TransparentFrameIsFilledWithItsTransparentIndexWhereDataEnds) {
    // Two pixels of data for a 2 x 2 frame whose transparent index is 1.
    TLoaded l(ScreenWithTwoColors(2, 2) + ControlBlock(0x01, 0, 1) + Descriptor(0, 0, 2, 2) + LiteralImageData({0, 0}) +
              Trailer);
    TGIFFrame& frame = l.Frame(0);
    EXPECT_EQ(frame.Pixel(0, 0), 0);
    EXPECT_EQ(frame.Pixel(1, 0), 0);
    EXPECT_EQ(frame.Pixel(0, 1), 1);
    EXPECT_EQ(frame.Pixel(1, 1), 1);
}

TEST(Reader, SecondLoadStartsFromAnEmptyDocument) {
    TLoaded l(ScreenWithTwoColors(2, 2) + CheckerFrame() + CheckerFrame() + Trailer);
    // Differs from the first file in all that is checked: one frame instead of two, a 1 x 1
    // screen, and a flags byte of 0 that declares no global table. Anything left from the first
    // load would show.
    LoadBytes(l.Document, TBytes{'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0, 0, 0} + Descriptor(0, 0, 1, 1) +
                              LiteralImageData({0}) + Trailer);
    EXPECT_EQ(l.Document.Images().Count(), 1);
    EXPECT_EQ(l.Document.GlobalColorTable().EntryCount(), 0);
    EXPECT_EQ(l.Document.Width(), 1);
}

TEST(Reader, ReportsProgressAndEndsItAlsoOnFailure) {
    struct TReport {
        TProgressStage Stage;
        int Percent;
        bool Redraw;
        bool operator==(const TReport&) const = default;
    };
    std::vector<TReport> reports;
    TGIFDocument document;
    // Captures reports by reference, which is sound because the vector is declared before the
    // document and so outlives it.
    document.OnProgress = [&](TObject*, TProgressStage stage, uint8_t percent, bool redraw, const TRect& rect,
                              const std::string& message) {
        EXPECT_EQ(message, "Loading...");
        EXPECT_TRUE(rect.IsEmpty());
        reports.push_back({stage, percent, redraw});
    };
    const TBytes file = ScreenWithTwoColors(2, 2) + CheckerFrame() + CheckerFrame() + Trailer;
    LoadBytes(document, file);
    // The share of the file read after the first frame, rounded to the nearest percent: 19 bytes
    // of screen and 16 of frame out of 52 give 3500 / 52 = 67 with remainder 16, and as twice 16
    // is below 52 it stays 67.
    const int afterFirst =
        static_cast<int>((19 + 16) * 100 / file.size() + (((19 + 16) * 100 % file.size()) * 2 >= file.size()));
    // One report at the start, one for each of the two frames and one at the end.
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[0], (TReport{TProgressStage::psStarting, 0, false}));
    EXPECT_EQ(reports[1], (TReport{TProgressStage::psRunning, afterFirst, false}));
    EXPECT_EQ(reports[2].Stage, TProgressStage::psRunning);
    EXPECT_EQ(reports[3], (TReport{TProgressStage::psEnding, 100, true}));

    // The callback stays attached to the document, so only the list has to be emptied before the
    // failing load.
    reports.clear();
    EXPECT_THROW(LoadBytes(document, TBytes{'G', 'I', 'F'}), GIFException);
    ASSERT_EQ(reports.size(), 2u);
    // The end is reported even though the load throws, and with redraw set as after a success;
    // only the percentage, 0 instead of 100, tells them apart.
    EXPECT_EQ(reports[1], (TReport{TProgressStage::psEnding, 0, true}));
}

namespace {

// An application's own extension block, registered by the test under label 0x04.
class TTestExtension : public TGIFCommentExtension {
public:
    using TGIFCommentExtension::TGIFCommentExtension;
    // Must equal the label the class is registered under, since the reader compares the two. The
    // rest is inherited, so the block's text is read into TextLines like a comment's.
    uint8_t ExtensionLabel() const override { return 0x04; }
};

const TGIFExtensionClass TestExtensionClass = {
    "TTestExtension",
    [](TGIFFrame* frame) -> std::unique_ptr<TGIFExtension> { return std::make_unique<TTestExtension>(frame); },
    nullptr};

}  // namespace

TEST(Reader, RegisteredExtensionClassesAreUsedByLabel) {
    // Registration names no document and nothing here undoes it, so the label stays taken for
    // later tests in the same run. A test that needs an unregistered label must choose another
    // one, as the one above does with 0x02.
    RegisterExtensionClass(0x04, TestExtensionClass);
    TLoaded l(ScreenWithTwoColors(2, 2) + TBytes{0x21, 0x04, 2, 'o', 'k', 0} + CheckerFrame() + Trailer);
    ASSERT_EQ(l.Frame(0).Extensions().Count(), 1);
    // The cast gives null if the reader made any other extension class, so it proves that the
    // registered factory was used.
    auto* own = dynamic_cast<TTestExtension*>(l.Frame(0).Extensions().Extension(0));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->TextLines, std::vector<std::string>{"ok"});

    // A class registered under a label that is not its own is caught when it reads its header.
    RegisterExtensionClass(0x05, TGIFCommentExtension::Class);
    int64_t position = -1;
    // The comment class does not answer to 0x05, so the mismatch is an error and not a block read
    // under the wrong label.
    EXPECT_EQ(LoadError(ScreenWithTwoColors(2, 2) + TBytes{0x21, 0x05, 0} + Trailer, position),
              "Internal error: Extension Instance does not match Extension Label");
}

TEST(Reader, ApplicationBlocksAreResolvedByIdentifier) {
    // A loop block under its other well-known identifier: a sub-block of 3 bytes holding the id 1
    // and the count 5, low byte first, then the terminator. The second block differs only in the
    // version digit, so the identifier alone decides the class.
    const TBytes animexts = {0x21, 0xFF, 11, 'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '1', '.', '0', 3, 1, 5, 0, 0};
    const TBytes other = {0x21, 0xFF, 11, 'A', 'N', 'I', 'M', 'E', 'X', 'T', 'S', '2', '.', '0', 3, 1, 5, 0, 0};
    TLoaded l(ScreenWithTwoColors(2, 2) + animexts + other + CheckerFrame() + Trailer);
    ASSERT_EQ(l.Frame(0).Extensions().Count(), 2);
    auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(l.Frame(0).Extensions().Extension(0));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->LoopCount, 5);
    auto* raw = dynamic_cast<TGIFUnknownAppExtension*>(l.Frame(0).Extensions().Extension(1));
    ASSERT_NE(raw, nullptr);
    ASSERT_EQ(raw->RawBlocks.size(), 1u);
    // An unrecognized block keeps its sub-block's data without the size byte 3 and without the
    // terminator.
    EXPECT_EQ(raw->RawBlocks[0].Data, (std::vector<uint8_t>{1, 5, 0}));
}

}  // namespace zandrel
