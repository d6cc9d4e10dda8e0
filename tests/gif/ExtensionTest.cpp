/*
 * Feeds hand-written bytes of GIF extension blocks to the extension classes, then checks the
 * fields read, the bytes written back and the handling of malformed data. Most tests start from a
 * TFrame, which supplies a document with one frame and collects the warnings; its Read parses a
 * block and adds it to the frame, and Written turns an extension back into bytes. The graphic
 * control tests also follow how the frame's transparency changes with its blocks. Damaged input
 * ends in a collected warning in some cases and in a GIFException in others. The last test goes
 * through real files in a temporary folder.
 */
#include <gtest/gtest.h>

#include "gif/GIFDocument.h"
#include "tests/MessageOf.h"
#include "tests/TempFolder.h"
#include "tests/gif/GIFTestBytes.h"

namespace zandrel {

namespace {

// A document with one frame, set up anew for each test or table row so that neither blocks nor
// warnings carry over. The document receives the frame through a unique_ptr; Frame only points to
// it and must not be deleted.
struct TFrame {
    TGIFDocument Document;
    TWarnings Warnings;
    TGIFFrame* Frame;
    TFrame() {
        Warnings.Attach(Document);
        Frame = Document.AddFrame(std::make_unique<TGIFFrame>(&Document));
    }
    // Parses bytes as a T and adds it to the frame. The bytes must be exactly one block, because a
    // reader that stops early or late fails the position check. The reference returned is good
    // only while the extension stays in the frame's list.
    template <class T>
    T& Read(const TBytes& bytes) {
        TMemoryStream stream(bytes);
        auto extension = std::make_unique<T>(Frame);
        extension->LoadFromStream(stream);
        EXPECT_EQ(stream.Position(), stream.Size());
        // Taken before the move below, after which the unique_ptr is empty.
        T& result = *extension;
        Frame->Extensions().Add(std::move(extension));
        return result;
    }
};

TBytes Written(TGIFExtension& extension) {
    TMemoryStream out;
    extension.SaveToStream(out);
    return out.Data();
}

}  // namespace

// The flags byte 0x0B is 01011 in binary: bit 0 is transparency, bit 1 user input, and the bits
// from 2 up hold the disposal method, here 2.
TEST(GraphicControlExtension, FieldsAndTheirBits) {
    TFrame f;
    auto& control =
        f.Read<TGIFGraphicControlExtension>(ControlBlock(0x0B, 0x1234, 5));  // disposal 2, user input, transparent
    EXPECT_EQ(control.DisposalMethod(), 2);
    EXPECT_TRUE(control.UserInputFlag());
    EXPECT_TRUE(control.TransparencyFlag());
    EXPECT_EQ(control.DelayTime(), 0x1234);
    EXPECT_EQ(control.TransparentIndex(), 5);
    EXPECT_TRUE(f.Frame->Transparent());

    control.SetDisposalMethod(10);  // only the low 3 bits, the other bits kept
    EXPECT_EQ(control.DisposalMethod(), 2);
    EXPECT_EQ(control.Record()[1], 0x0B);
    // 3 shifted by two bits is 0x0C; with the two kept flag bits, 0x03, the byte becomes 0x0F.
    control.SetDisposalMethod(3);
    EXPECT_EQ(control.Record()[1], 0x0F);
    // The delay is written low byte first, so 0x1234 comes out as 0x34, 0x12.
    EXPECT_EQ(Written(control), (TBytes{0x21, 0xF9, 4, 0x0F, 0x34, 0x12, 5, 0}));
}

// The size byte promises four bytes and only one follows, the flags with the transparency bit set.
// That is a warning, not an exception, and the record falls back to its empty state: size 4, four
// zero bytes and the terminator.
TEST(GraphicControlExtension, ShortBodyWarnsAndTransparentIndexIsChecked) {
    TFrame f;
    TMemoryStream shortBody(TBytes{0x21, 0xF9, 4, 0x01});
    TGIFGraphicControlExtension control(f.Frame);
    control.LoadFromStream(shortBody);
    EXPECT_EQ(f.Warnings.Messages, std::vector<std::string>{"Premature end of data"});
    EXPECT_FALSE(f.Frame->Transparent());
    // What was there is not kept: written back whole, it would make the frame transparent.
    EXPECT_FALSE(control.TransparencyFlag());
    EXPECT_EQ(control.Record(), (std::array<uint8_t, 6>{4, 0, 0, 0, 0, 0}));

    // Cleared so that the last check sees only the warning about the index.
    f.Warnings.Messages.clear();
    control.SetTransparentIndex(7);  // no colours yet: nothing to check against
    EXPECT_EQ(control.TransparentIndex(), 7);
    f.Document.GlobalColorTable().Add(clBlack);
    f.Document.GlobalColorTable().Add(clWhite);
    control.SetTransparentIndex(1);
    EXPECT_EQ(control.TransparentRGB(), clWhite);
    // Two colours allow the indices 0 and 1. An index past them is replaced by 0, with a warning;
    // the earlier 1 is not kept.
    control.SetTransparentIndex(2);
    EXPECT_EQ(control.TransparentIndex(), 0);
    EXPECT_EQ(f.Warnings.Messages, std::vector<std::string>{"Invalid color index"});
}

TEST(GraphicControlExtension, WithTwoBlocksTheFrameIsTransparentWhileEitherCarriesTheFlag) {
    // Block 0 has transparent index 1, block 1 index 2; the frame is governed by the first one read
    // with the flag.
    enum TAction { ClearFlag, Delete };
    // Two rows are easy to misread. Clearing the only flag leaves block 0 as the frame's control
    // block, though the frame is now opaque. Deleting the only flagged block leaves none, for the
    // remaining opaque block does not take over.
    struct {
        const char* Name;
        bool Flag0, Flag1;
        int Changed;
        TAction Action;
        bool Transparent;
        int Governor;  // the block whose index and delay the frame uses, -1 none
    } cases[] = {
        {"later flag cleared", true, true, 1, ClearFlag, true, 0},
        {"later block deleted", true, true, 1, Delete, true, 0},
        {"governing flag cleared", true, true, 0, ClearFlag, true, 1},
        {"governing block deleted", true, true, 0, Delete, true, 1},
        {"only flag cleared", true, false, 0, ClearFlag, false, 0},
        {"only flagged block deleted", true, false, 0, Delete, false, -1},
        {"opaque block before the flagged one deleted", false, true, 0, Delete, true, 1},
        {"opaque block after the flagged one deleted", true, false, 1, Delete, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TFrame f;
        // The initialisers in braces run from left to right, so block 0 is read and added first.
        // The governor depends on this order, and so does Delete, which uses the same index as
        // this array.
        TGIFGraphicControlExtension* blocks[2] = {
            &f.Read<TGIFGraphicControlExtension>(ControlBlock(c.Flag0 ? 0x01 : 0x00, 10, 1)),
            &f.Read<TGIFGraphicControlExtension>(ControlBlock(c.Flag1 ? 0x01 : 0x00, 20, 2)),
        };
        // After Delete the pointer to the changed block must not be followed. The check of the
        // flags below therefore always asks the kept block and asks the changed one only when its
        // flag was cleared.
        TGIFGraphicControlExtension* kept = blocks[1 - c.Changed];
        if (c.Action == ClearFlag)
            blocks[c.Changed]->SetTransparencyFlag(false);
        else
            f.Frame->Extensions().Delete(c.Changed);
        EXPECT_EQ(f.Frame->Transparent(), c.Transparent);
        // What the frame shows is what it is written as: transparent exactly when a block says so.
        const bool written =
            kept->TransparencyFlag() || (c.Action == ClearFlag && blocks[c.Changed]->TransparencyFlag());
        EXPECT_EQ(written, c.Transparent);
        if (c.Governor < 0) {
            EXPECT_EQ(f.Frame->ControlExtension(), nullptr);
            continue;
        }
        ASSERT_EQ(f.Frame->ControlExtension(), blocks[c.Governor]);
        // Block 0 was given transparent index 1 and block 1 index 2, hence the governor plus one.
        EXPECT_EQ(f.Frame->ControlExtension()->TransparentIndex(), c.Governor + 1);
    }
}

TEST(Extension, HeaderIsChecked) {
    TFrame f;
    // The three rows fail at successive steps: the label is missing, the introducer is not 0x21,
    // and the label is 0xF9 where a comment needs 0xFE.
    struct TCase {
        TBytes Bytes;
        const char* Message;
    } cases[] = {
        {{0x21}, "Premature end of data"},
        {{0x2C, 0xFE, 0}, "Invalid extension introducer"},
        {{0x21, 0xF9, 0}, "Internal error: Extension Instance does not match Extension Label"},
    };
    for (const TCase& c : cases) {
        TMemoryStream stream(c.Bytes);
        TGIFCommentExtension comment(f.Frame);
        EXPECT_EQ(MessageOf<GIFException>([&] { comment.LoadFromStream(stream); }), c.Message);
    }
}

TEST(CommentExtension, LongLinesAreCutInto255ByteBlocksAndZeroBytesEndALine) {
    TFrame f;
    TGIFCommentExtension comment(f.Frame);
    // The 300 characters become blocks of 255 and 45. The empty line writes nothing, since a block
    // of size 0 would end the extension.
    comment.TextLines = {std::string(300, 'x'), ""};
    const TBytes bytes = Written(comment);
    ASSERT_EQ(bytes.size(), 2 + 1 + 255 + 1 + 45 + 1u);
    EXPECT_EQ(bytes[2], 255);
    EXPECT_EQ(bytes[2 + 256], 45);
    EXPECT_EQ(bytes.back(), 0);

    auto& back = f.Read<TGIFCommentExtension>(bytes);
    // The cut is not undone on reading: each sub-block becomes a line of its own, and the empty
    // line is gone.
    EXPECT_EQ(back.TextLines, (std::vector<std::string>{std::string(255, 'x'), std::string(45, 'x')}));

    // The zero byte lies inside a sub-block of 5 bytes; the line ends there and the rest of that
    // block, "cd", is dropped.
    auto& zero = f.Read<TGIFCommentExtension>({0x21, 0xFE, 5, 'a', 'b', 0, 'c', 'd', 0});
    EXPECT_EQ(zero.TextLines, std::vector<std::string>{"ab"});
}

TEST(CommentExtension, CutSubBlockIsAnError) {
    TFrame f;
    // The sub-block promises 5 bytes and has 2. Unlike the short graphic control body, this
    // throws.
    TMemoryStream stream(TBytes{0x21, 0xFE, 5, 'a', 'b'});
    TGIFCommentExtension comment(f.Frame);
    EXPECT_THROW(comment.LoadFromStream(stream), GIFException);
}

TEST(TextExtension, RecordAndTextRoundTrip) {
    TFrame f;
    // After the size byte 12 come four 16-bit values, low byte first, then four single bytes: cell
    // width and height, foreground and background colour.
    const TBytes bytes = {0x21, 0x01, 12, 1, 0, 2, 0, 30, 0, 40, 0, 8, 16, 3, 4, 2, 'h', 'i', 0};
    auto& text = f.Read<TGIFTextExtension>(bytes);
    EXPECT_EQ(text.Left(), 1);
    EXPECT_EQ(text.Top(), 2);
    EXPECT_EQ(text.GridWidth(), 30);
    EXPECT_EQ(text.GridHeight(), 40);
    EXPECT_EQ(text.CharWidth(), 8);
    EXPECT_EQ(text.CharHeight(), 16);
    EXPECT_EQ(text.ForegroundColorIndex(), 3);
    EXPECT_EQ(text.BackgroundColorIndex(), 4);
    EXPECT_EQ(text.TextLines, std::vector<std::string>{"hi"});
    EXPECT_EQ(Written(text), bytes);
}

TEST(LoopExtension, ReadsLoopAndBufferingSubBlocks) {
    TFrame f;
    // The loop sub-block is told by the low 3 bits of its id, so 9 is a loop count.
    auto& loop = f.Read<TGIFAppExtNSLoop>({0x21, 0xFF, 11,   'N', 'E', 'T', 'S',  'C',  'A',
                                           'P',  'E',  '2',  '.', '0', 3,   9,    0x10, 0x27,  // loop count 10000
                                           2,    7,    0xAA,                                   // another id: skipped
                                           6,    2,    1,    2,   3,   4,   0xEE,  // buffering, one extra byte
                                           0});
    EXPECT_EQ(loop.LoopCount, 10000);
    // The four bytes after the id are one number, low byte first; the extra 0xEE is ignored.
    EXPECT_EQ(loop.BufferingSize, 0x04030201u);
    // A buffering size of 0 leaves that sub-block out. The loop sub-block is written with the
    // plain id 1 instead of the 9 that was read, and the unknown id 7 is not kept.
    loop.BufferingSize = 0;
    EXPECT_EQ(Written(loop),
              (TBytes{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0x10, 0x27, 0}));
}

TEST(LoopExtension, TooShortSubBlocksAreInvalid) {
    // The size counts the id byte. A loop count needs 3 bytes and has 2 here; a buffering size
    // needs 5 and has 4.
    for (const TBytes& body : {TBytes{2, 1, 0, 0}, TBytes{4, 2, 0, 0, 0, 0}}) {
        TFrame f;
        TBytes bytes = {0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        bytes = bytes + body;
        TMemoryStream stream(bytes);
        TGIFAppExtNSLoop loop(f.Frame);
        EXPECT_EQ(MessageOf<GIFException>([&] { loop.LoadFromStream(stream); }), "Invalid GIF data");
    }
}

TEST(UnknownAppExtension, KeepsRawBlocksAndWritesThemBack) {
    TFrame f;
    const TBytes bytes = {0x21, 0xFF, 11, 'X', 'M', 'P', ' ', 'D', 'a', 't', 'a', 'X', 'M', 'P', 2, 7, 8, 1, 9, 0};
    auto& app = f.Read<TGIFUnknownAppExtension>(bytes);
    EXPECT_EQ(app.Identifier(), "XMP Data");
    EXPECT_EQ(app.Authentication(), "XMP");
    // The sub-blocks are kept apart, not joined, so that writing them gives the same division: 7,
    // 8 and then 9.
    ASSERT_EQ(app.RawBlocks.size(), 2u);
    EXPECT_EQ(app.RawBlocks[0].Data, (std::vector<uint8_t>{7, 8}));
    EXPECT_EQ(Written(app), bytes);
}

TEST(UnknownAppExtension, IdentifierBlockSizes) {
    TFrame f;
    // Size 10: the identifier takes the first sub-block's size byte as its eleventh byte.
    auto& ten =
        f.Read<TGIFUnknownAppExtension>({0x21, 0xFF, 10, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '2', 1, 5, 0});
    EXPECT_EQ(ten.AppIdent[10], 1);
    // The byte 1 serves twice: as the last byte of the identifier and still as the size of the
    // sub-block holding 5.
    ASSERT_EQ(ten.RawBlocks.size(), 1u);
    EXPECT_EQ(ten.RawBlocks[0].Data, std::vector<uint8_t>{5});
    // Size 12: the extra byte is kept, and written back where it was.
    const TBytes twelveBytes = {0x21, 0xFF, 12, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', '2', '3', 0xEE, 0};
    auto& twelve = f.Read<TGIFUnknownAppExtension>(twelveBytes);
    EXPECT_EQ(twelve.Authentication(), "123");
    EXPECT_EQ(twelve.IdentExtra, std::vector<uint8_t>{0xEE});
    EXPECT_TRUE(twelve.RawBlocks.empty());
    EXPECT_EQ(Written(twelve), twelveBytes);
    // Size 9: the nine bytes, the rest of the identifier zero, and the same block written back.
    const TBytes nineBytes = {0x21, 0xFF, 9, 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', '1', 1, 4, 0};
    auto& nine = f.Read<TGIFUnknownAppExtension>(nineBytes);
    EXPECT_EQ(nine.Identifier(), "ABCDEFGH");
    // The length is given because a string made from the literal alone would stop at the first
    // zero byte.
    EXPECT_EQ(nine.Authentication(), std::string("1\0\0", 3));
    ASSERT_EQ(nine.RawBlocks.size(), 1u);
    EXPECT_EQ(Written(nine), nineBytes);
}

TEST(Extension, SaveFileReplacesTheFileOnlyWhenTheWholeItemWasWritten) {
    TTempFolder folder;
    const std::string path = folder.Path("block.bin");
    TFrame f;
    TGIFCommentExtension comment(f.Frame);
    comment.TextLines = {"ok"};
    comment.SaveFile(path);
    TMemoryStream saved;
    saved.LoadFromFile(path);
    EXPECT_EQ(saved.Data(), (TBytes{0x21, 0xFE, 2, 'o', 'k', 0}));

    // The header of a document without frames cannot be written: the failed save leaves the earlier
    // file as it was.
    TGIFDocument empty;
    // The path already holds the saved comment, so this shows that a save which throws does not
    // touch an existing file.
    EXPECT_THROW(empty.Header().SaveFile(path), GIFException);
    TMemoryStream after;
    after.LoadFromFile(path);
    EXPECT_EQ(after.Data(), saved.Data());
    // The folder holds nothing else, so the failed save left no partial file beside the old one.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"block.bin"});

    // The surviving file still loads as a complete comment.
    TGIFCommentExtension back(f.Frame);
    back.LoadFile(path);
    EXPECT_EQ(back.TextLines, std::vector<std::string>{"ok"});
}

}  // namespace zandrel
