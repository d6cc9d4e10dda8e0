// Each leniency of the reader on a small file that needs it: read by default with the warnings it
// always gave, refused with its own error once that leniency alone is off, and refused by the strict
// reader; well-formed files read strictly as they read leniently.
#include <gtest/gtest.h>

#include <algorithm>

#include "gif/GIFDocument.h"
#include "gif/GIFReadOptions.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

using TQuirk = bool TGIFReadQuirks::*;

// A 2 x 2 frame at (0, 0) with pixels 0 1 / 1 0.
TBytes CheckerFrame() { return Descriptor(0, 0, 2, 2) + LiteralImageData({0, 1, 1, 0}); }

// The screen is as large as the checker frame, so that frame fits exactly, and its two colors make
// 0 and 1 the valid pixel indices. A row that expects a warning or error therefore gets it from
// the bytes it adds or cuts.
TBytes Screen() { return ScreenWithTwoColors(2, 2); }

// Takes the size byte from the identifier's own length, so a short identifier still makes a
// consistent block: "ABCDE" with no data gives 21 FF 05, the five letters and the terminator 00.
// The data must bring its own sub-block size bytes; only the terminator is added here.
TBytes ApplicationBlock(const std::string& ident, const TBytes& data) {
    TBytes block = {0x21, 0xFF, static_cast<uint8_t>(ident.size())};
    block.insert(block.end(), ident.begin(), ident.end());
    return block + data + TBytes{0};
}

// The checker frame's image data up to its last sub-block, whose size byte claims one byte more
// than the file holds.
TBytes CutImageData() {
    TBytes data = LiteralImageData({0, 1, 1, 0});
    // Drops the terminator and the last data byte. Six 3-bit codes (clear, four pixels, end) take
    // 18 bits and so 3 bytes, which leaves a size byte of 3 with 2 bytes behind it.
    data.resize(data.size() - 2);
    return data;
}

struct TQuirkCase {
    const char* Name;
    // Points to the one flag that the test switches off, so a single loop can serve rows about
    // different leniencies.
    TQuirk Quirk;
    TBytes File;
    std::vector<std::string> Warnings;  // read with every leniency on
    std::string Error;                  // with this leniency off
};

// The table that two tests share: one runs its rows, the other checks that no flag lacks a row. A
// leniency may have several rows, and two rows may share a file. The byte 0x99 after a frame
// passes two checks in turn, so switching off UnknownBlockType stops at the first and switching
// off InvalidTrailer only at the second.
const std::vector<TQuirkCase>& Cases() {
    // Built on the first call and kept, so the returned reference stays valid for both tests. In
    // the row whose codes run out, the 3-bit codes are 4 (clear for a minimum code size of 2), 0
    // and 1: two of the four pixels, and no end code 5.
    static const std::vector<TQuirkCase> cases = {
        {"prefix before the signature",
         &TGIFReadQuirks::SignaturePrefix,
         TBytes{'M', 'a', 'c', '0'} + Screen() + CheckerFrame() + Trailer,
         {},
         "Invalid GIF signature"},
        {"zero bytes between frames",
         &TGIFReadQuirks::ZeroBytesBetweenBlocks,
         Screen() + CheckerFrame() + TBytes{0, 0} + CheckerFrame() + Trailer,
         {},
         "Unknown GIF block type"},
        {"zero bytes instead of the trailer",
         &TGIFReadQuirks::ZeroBytesBetweenBlocks,
         Screen() + CheckerFrame() + TBytes{0, 0},
         {},
         "Unknown GIF block type"},
        {"junk where a frame should start",
         &TGIFReadQuirks::UnknownBlockType,
         Screen() + CheckerFrame() + TBytes{0x99},
         {"Unknown GIF block type", "Invalid Image trailer"},
         "Unknown GIF block type"},
        {"junk where the trailer should be",
         &TGIFReadQuirks::InvalidTrailer,
         Screen() + CheckerFrame() + TBytes{0x99},
         {"Unknown GIF block type", "Invalid Image trailer"},
         "Invalid Image trailer"},
        {"zero byte between a control block and its image",
         &TGIFReadQuirks::InvalidExtensionIntroducer,
         Screen() + ControlBlock(0x04, 10, 0) + TBytes{0} + CheckerFrame() + Trailer,
         {"Invalid extension introducer"},
         "Invalid extension introducer"},
        {"unregistered extension label",
         &TGIFReadQuirks::UnknownExtensionLabel,
         Screen() + TBytes{0x21, 0x02, 1, 'x', 0} + CheckerFrame() + Trailer,
         {},
         "Unknown extension type"},
        {"10-byte application identifier",
         &TGIFReadQuirks::ShortApplicationIdentifier,
         Screen() + ApplicationBlock("NETSCAPE2.", {3, 1, 0, 0}) + CheckerFrame() + Trailer,
         {},
         "Unsupported Application Extension block size"},
        {"5-byte application identifier",
         &TGIFReadQuirks::ShortApplicationIdentifier,
         Screen() + ApplicationBlock("ABCDE", {}) + CheckerFrame() + Trailer,
         {},
         "Unsupported Application Extension block size"},
        {"loop sub-block without its count's high byte",
         &TGIFReadQuirks::ShortLoopBlock,
         Screen() + ApplicationBlock("NETSCAPE2.0", {2, 1, 5}) + CheckerFrame() + Trailer,
         {},
         "Invalid GIF data"},
        {"control block cut short by the end of the file",
         &TGIFReadQuirks::ShortControlBlock,
         Screen() + CheckerFrame() + TBytes{0x21, 0xF9, 4, 1, 0},
         {"Premature end of data"},
         "Premature end of data"},
        {"descriptor of width 0",
         &TGIFReadQuirks::ZeroSizeFrame,
         Screen() + Descriptor(0, 0, 0, 2) + LiteralImageData({0, 1, 1, 0}) + Trailer,
         {"Image exceeds Logical Screen size"},
         "Image exceeds Logical Screen size"},
        {"transparent index past the table",
         &TGIFReadQuirks::TransparentIndexPastTable,
         Screen() + ControlBlock(0x01, 0, 5) + CheckerFrame() + Trailer,
         {},
         "Invalid color index"},
        {"image data cut short inside a sub-block",
         &TGIFReadQuirks::TruncatedImageData,
         Screen() + Descriptor(0, 0, 2, 2) + CutImageData(),
         {"Premature end of data"},
         "Premature end of data"},
        {"file ending before the image data",
         &TGIFReadQuirks::TruncatedImageData,
         Screen() + Descriptor(0, 0, 2, 2),
         {},
         "Premature end of data"},
        {"codes running out at the terminator",
         &TGIFReadQuirks::ShortImageData,
         Screen() + Descriptor(0, 0, 2, 2) + ImageData(2, PackCodes({{4, 3}, {0, 3}, {1, 3}})) + Trailer,
         {"Decoder bit buffer under-run"},
         "Decoder bit buffer under-run"},
        {"end code before the last pixel",
         &TGIFReadQuirks::ShortImageData,
         Screen() + Descriptor(0, 0, 2, 2) + LiteralImageData({0, 1}) + Trailer,
         {},
         "Decoder bit buffer under-run"},
        {"no trailer", &TGIFReadQuirks::MissingTrailer, Screen() + CheckerFrame(), {}, "Premature end of data"},
    };
    return cases;
}

// Loads the file with the options; answers the error, or "" with the warnings given.
std::string Load(const TBytes& file, const TGIFReadOptions& options, std::vector<std::string>& warnings,
                 int64_t& position) {
    TGIFDocument document;
    TWarnings recorder;
    // Attached before the load, or the warnings given during it would be missed.
    recorder.Attach(document);
    TMemoryStream stream(file);
    std::string error;
    try {
        document.LoadFromStream(stream, options);
    } catch (const GIFException& e) {
        // Only GIFException becomes a text to compare; an exception of an unrelated type leaves
        // this function and fails the test.
        error = e.what();
    }
    // Assigned rather than appended, so a caller can pass the same vector to several loads. It is
    // filled after a failed load too, as is the position, which lets the caller see where the
    // reader left the stream.
    warnings = recorder.Messages;
    position = stream.Position();
    return error;
}

}  // namespace

TEST(ReadQuirks, EachLeniencyReadsItsFileByDefaultAndRefusesItWhenOff) {
    for (const TQuirkCase& c : Cases()) {
        SCOPED_TRACE(c.Name);
        std::vector<std::string> warnings;
        int64_t position = -1;
        // Default options must accept the file first; otherwise a refusal further down would say
        // nothing about the one flag.
        EXPECT_EQ(Load(c.File, TGIFReadOptions{}, warnings, position), "");
        EXPECT_EQ(warnings, c.Warnings);

        TGIFReadOptions without;
        // Starts from fresh defaults in each row, so exactly one leniency is off. The member
        // access binds before the pointer to member: this sets the flag c.Quirk inside
        // without.Quirks.
        without.Quirks.*c.Quirk = false;
        EXPECT_EQ(Load(c.File, without, warnings, position), c.Error);
        EXPECT_EQ(position, 0) << "the stream goes back to where loading began";

        TGIFReadOptions strict;
        strict.Quirks = TGIFReadQuirks::Strict();
        // Asks only for some error, not for c.Error: with every leniency off, another check may
        // refuse the file earlier. The trailer row's 0x99, for instance, also meets the unknown
        // block check.
        EXPECT_NE(Load(c.File, strict, warnings, position), "");
    }
}

TEST(ReadQuirks, EveryLeniencyHasAFileAndTheStrictReaderHasNone) {
    // Member pointers have no order: the distinct ones are gathered by comparison.
    std::vector<TQuirk> covered;
    // Rows that repeat a flag count once: the 18 rows cover 14 distinct leniencies.
    for (const TQuirkCase& c : Cases())
        if (std::find(covered.begin(), covered.end(), c.Quirk) == covered.end()) covered.push_back(c.Quirk);
    // Dividing the sizes gives the number of flags as long as the struct holds nothing but bool
    // members. A new flag raises the right side and fails here until it gets a row; a member of
    // another type would upset the count.
    EXPECT_EQ(covered.size(), sizeof(TGIFReadQuirks) / sizeof(bool)) << "a leniency without a file here";
    const TGIFReadQuirks lenient, strict = TGIFReadQuirks::Strict();
    // The size check above makes this loop reach each flag, so a default left off, or a flag that
    // Strict() forgets, shows up here.
    for (TQuirk quirk : covered) {
        EXPECT_TRUE(lenient.*quirk);
        EXPECT_FALSE(strict.*quirk);
    }
}

TEST(ReadQuirks, WellFormedFilesReadStrictlyAsTheyReadLeniently) {
    // Between them the files hold a loop block, a control block whose transparent index 1 is
    // inside the table, comments before and after images, and an interlaced frame, so strictness
    // is checked against extensions as well as bare images.
    const TBytes files[] = {
        Screen() + CheckerFrame() + Trailer,
        Screen() + ApplicationBlock("NETSCAPE2.0", {3, 1, 0, 0}) + ControlBlock(0x05, 10, 1) + CommentBlock("hi") +
            CheckerFrame() + Descriptor(0, 0, 2, 2, GIFInterlaced) + LiteralImageData({1, 0, 0, 1}) + Trailer,
        Screen() + CheckerFrame() + CommentBlock("after the last frame") + Trailer,
    };
    TGIFReadOptions strict;
    strict.Quirks = TGIFReadQuirks::Strict();
    for (const TBytes& file : files) {
        TGIFDocument lenient, checked;
        LoadBytes(lenient, file);
        TMemoryStream stream(file);
        ASSERT_NO_THROW(checked.LoadFromStream(stream, strict));
        // An assertion that stops the test, because the loop below uses the first document's count
        // to index both.
        ASSERT_EQ(checked.Images().Count(), lenient.Images().Count());
        for (int i = 0; i < lenient.Images().Count(); ++i) {
            TGIFFrame& a = *lenient.Images().Frame(i);
            TGIFFrame& b = *checked.Images().Frame(i);
            ASSERT_EQ(a.DataSize(), b.DataSize());
            for (int y = 0; y < a.Height(); ++y)
                for (int x = 0; x < a.Width(); ++x) EXPECT_EQ(a.Pixel(x, y), b.Pixel(x, y));
        }
    }
}

TEST(ReadQuirks, RealFilesThatNeedALeniencyAreRefusedWithoutIt) {
    const struct {
        const char* File;
        TQuirk Quirk;
        const char* Error;
    } cases[] = {
        {"gifsicle-frame-names.gif", &TGIFReadQuirks::UnknownExtensionLabel, "Unknown extension type"},
        {"gifsicle-O2-transparent-index-past-the-table.gif", &TGIFReadQuirks::TransparentIndexPastTable,
         "Invalid color index"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = std::string(ZANDREL_REGRESSION_DIR) + "/" + c.File;
        TGIFDocument lenient;
        // Shows that the file is there and readable by default, so the refusal below comes from
        // the flag and not from a missing file.
        ASSERT_NO_THROW(lenient.LoadFromFile(path));
        TGIFReadOptions without;
        without.Quirks.*c.Quirk = false;
        TGIFDocument refusing;
        // LoadFromFile is given only a path here, so the options have to be set on the document
        // before the call.
        refusing.ReadOptions = without;
        try {
            refusing.LoadFromFile(path);
            // Without this line a load that wrongly succeeds would pass unnoticed, since the
            // message is compared only in the handler.
            ADD_FAILURE() << "read without the leniency";
        } catch (const GIFException& e) {
            EXPECT_STREQ(e.what(), c.Error);
        }
    }
}

TEST(ReadOptions, ADocumentKeepsTheDefaultsItWasMadeWithAndTheOptionsItWasLastReadWith) {
    const uint64_t limit = GIFMaxPixelStoreSize;
    GIFMaxPixelStoreSize = 100;
    TGIFDocument document;
    // Put back before the first check, so the lowered limit cannot reach other tests. It also
    // gives the next check its meaning: the global has changed again, yet the document still says
    // 100.
    GIFMaxPixelStoreSize = limit;
    EXPECT_EQ(document.ReadOptions.MaxPixelStoreSize, 100u) << "copied when the document was made";
    EXPECT_TRUE(document.ReadOptions.Quirks.ZeroSizeFrame);

    TGIFReadOptions options;
    options.Quirks.MissingTrailer = false;
    TMemoryStream stream(Screen() + CheckerFrame());
    // The file has no trailer, so switching off MissingTrailer makes this load fail. The checks
    // after it show that the options passed in replace the document's own even then, including the
    // limit of 100.
    EXPECT_THROW(document.LoadFromStream(stream, options), GIFException);
    EXPECT_FALSE(document.ReadOptions.Quirks.MissingTrailer);
    EXPECT_EQ(document.ReadOptions.MaxPixelStoreSize, options.MaxPixelStoreSize);
}

}  // namespace zandrel
