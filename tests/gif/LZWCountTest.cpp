// The counting walk of image data (CountLZW, and documents read with ReadPixels off) against the full
// decode: whatever the data, the same count of pixels, the same warnings in the same order, the same
// error and the same stream position; and the pass over plain data, which must never take data that
// would warn or fail.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gif/GIFDefaults.h"
#include "gif/GIFDocument.h"
#include "gif/GIFEncoder.h"
#include "gif/GIFException.h"
#include "gif/LZWDecoder.h"
#include "platform/Streams.h"
#include "tests/gif/GIFTestBytes.h"
#include "tests/gif/LZWTestStreams.h"

namespace zandrel {

namespace {

// What one walk reports. Count stays 0 when the walk throws, since the assignment is never
// reached, so a failing stream is compared by its error, warnings and position.
struct TWalk {
    size_t Count = 0;
    std::vector<std::string> Warnings;
    std::string Error;
    int64_t Position = 0;
};

// Runs either the counting walk or the full decode over the same bytes. CountLZW takes no
// interlace flag, because the order of the rows does not change how many pixels there are. Only
// GIFException becomes part of the result; any other exception leaves the function and fails the
// test.
TWalk Walk(const std::vector<uint8_t>& data, size_t width, size_t height, bool interlaced, bool counting) {
    TWalk result;
    std::vector<uint8_t> pixels(width * height, 0xEE);
    TMemoryStream stream(data);
    const auto warn = [&](const std::string& message) { result.Warnings.push_back(message); };
    try {
        result.Count = counting ? CountLZW(stream, width, height, warn)
                                : DecodeLZW(stream, pixels.data(), width, height, interlaced, warn);
    } catch (const GIFException& e) {
        result.Error = e.Message();
    }
    // Read after the try block, so that the position is known for a failed walk as well.
    result.Position = stream.Position();
    return result;
}

void ExpectSameWalk(const std::vector<uint8_t>& data, size_t width, size_t height, bool interlaced,
                    TWalk* full = nullptr) {
    const TWalk decoded = Walk(data, width, height, interlaced, false);
    const TWalk counted = Walk(data, width, height, interlaced, true);
    EXPECT_EQ(counted.Error, decoded.Error);
    EXPECT_EQ(counted.Warnings, decoded.Warnings);
    EXPECT_EQ(counted.Count, decoded.Count);
    EXPECT_EQ(counted.Position, decoded.Position);
    // Data passed over as plain decodes without a word, to the same place; other data is left alone.
    TMemoryStream stream(data);
    if (PassOverPlainLZW(stream)) {
        EXPECT_EQ(decoded.Error, "");
        EXPECT_TRUE(decoded.Warnings.empty());
        EXPECT_EQ(stream.Position(), decoded.Position);
    } else {
        EXPECT_EQ(stream.Position(), 0);
    }
    if (full) *full = decoded;
}

// Passes the pixels as a single row. The codes carry no row boundaries, so a caller may decode the
// result with another shape of the same area, such as 1200 pixels as 40 x 30.
std::vector<uint8_t> Encoded(int bits, const std::vector<uint8_t>& pixels) {
    TMemoryStream stream;
    TLZWEncoder encoder;
    encoder.Compress(stream, bits, int(pixels.size()), 1, false, pixels.data(), 1 << bits);
    return stream.Data();
}

// Codes that fill the table (m = 2, roots cycling 0..3), then 12-bit codes past the full table, then a
// clear that brings the width back to 3 bits.
std::vector<std::pair<int, int>> FullTableCodes() {
    std::vector<std::pair<int, int>> codes{{4, 3}};
    // With clear 4 and end 5, the first free code is 6. The first code after a clear makes no
    // entry and each later one makes one: after i = 2, next is 8, so the code for i = 3 is written
    // in 4 bits.
    int next = 6, width = 3;
    // 4091 roots make 4090 entries, which takes next from 6 to exactly 4096, a full table. The
    // width stays at 12 from there on.
    for (int i = 0; i < 4091; ++i) {
        codes.push_back({i % 4, width});
        if (i > 0 && next < 4096) {
            ++next;
            if (next >= (1 << width) && width < 12) ++width;
        }
    }
    // Entries 4095 and 6 are two pixels long each, so these codes add 6 pixels to the 4091 roots.
    // With the single root after the clear the total is 4098, the frame width used in the test. No
    // entries are made here, as the table is full.
    for (int code : {4095, 4095, 6}) codes.push_back({code, 12});
    // The clear itself is still read at 12 bits; only the codes after it are back to 3.
    for (std::pair<int, int> code : {std::pair{4, 12}, {3, 3}, {5, 3}}) codes.push_back(code);
    return codes;
}

}  // namespace

// Small streams with m = 2 (clear 4, end 5, 3-bit codes until code 8 is due) unless noted.
TEST(LZWCount, CountsAsTheDecoderDecodes) {
    std::vector<uint8_t> gradient(40 * 30);
    for (size_t i = 0; i < gradient.size(); ++i) gradient[i] = uint8_t(i / 7 % 200);
    std::vector<uint8_t> spread(40);
    for (size_t i = 0; i < spread.size(); ++i) spread[i] = uint8_t(i * 37);
    // With m = 11 the clear code is 2048 and the end code 2049, so codes are 12 bits wide from the
    // start. Cut into one-byte sub-blocks, every code then crosses a sub-block boundary.
    std::vector<std::pair<int, int>> spreadCodes{{2048, 12}};
    for (uint8_t p : spread) spreadCodes.push_back({p, 12});
    spreadCodes.push_back({2049, 12});
    const auto runs = ImageData(2, RootCodes(2, std::vector<uint8_t>(600, 3)));

    // Count, Warnings and Error are what the full decode must report; the counting walk is held to
    // them through ExpectSameWalk.
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Data;
        size_t Width, Height;
        bool Interlaced;
        size_t Count;  // what the data reaches; SIZE_MAX where only the agreement is checked
        std::vector<std::string> Warnings;
        std::string Error;
    };
    // For the string running past the frame: 4 clears, 1 gives one pixel, and 6 is the entry just
    // being made, the string 1 1. That would be three pixels, but the frame has two, so the count
    // is 2.
    const TCase cases[] = {
        {"encoder output, m = 8", Encoded(8, gradient), 40, 30, false, 1200, {}, ""},
        {"encoder output, 1-bit pixels", Encoded(1, std::vector<uint8_t>(999, 1)), 37, 27, false, 999, {}, ""},
        {"full table, 12-bit codes until a deferred clear",
         ImageData(2, PackCodes(FullTableCodes())),
         4098,
         1,
         false,
         4098,
         {},
         ""},
        // 7 is past the next code (6): the exact path, until the clear brings the fast path back.
        {"a code beyond the next one, then a clear",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {2, 3}, {4, 4}, {3, 3}, {3, 3}, {5, 3}})),
         6,
         1,
         false,
         6,
         {},
         ""},
        {"the exact path cut at the frame's end",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}})),
         2,
         1,
         false,
         2,
         {},
         ""},
        {"a code above the end code right after a clear",
         ImageData(2, PackCodes({{4, 3}, {7, 3}, {1, 3}, {5, 3}})),
         4,
         1,
         false,
         2,
         {},
         ""},
        {"end code straight after a clear", ImageData(2, PackCodes({{4, 3}, {5, 3}})), 2, 1, false, 0, {}, ""},
        {"end code before the frame is full",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}})),
         3,
         1,
         false,
         1,
         {},
         ""},
        {"codes after the last pixel",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {3, 3}, {5, 3}})),
         1,
         1,
         false,
         1,
         {},
         ""},
        {"a string running past the frame",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {5, 3}})),
         2,
         1,
         false,
         2,
         {},
         ""},
        {"sub-blocks after the end code",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {2, 3}, {5, 3}}), 255, false) + TBytes{3, 0xAA, 0xBB, 0xCC, 0},
         2,
         1,
         false,
         2,
         {},
         ""},
        {"data ending early",
         ImageData(3, PackCodes({{8, 4}, {1, 4}, {2, 4}, {3, 4}})),
         3,
         2,
         false,
         3,
         {"Decoder bit buffer under-run"},
         ""},
        {"data cut inside a sub-block",
         std::vector<uint8_t>(runs.begin(), runs.begin() + 300),
         600,
         1,
         false,
         SIZE_MAX,
         {"Premature end of data"},
         ""},
        {"no data after the minimum code size", {2}, 4, 1, false, 0, {}, ""},
        {"12-bit codes in single-byte sub-blocks", ImageData(11, PackCodes(spreadCodes), 1), 40, 1, false, 40, {}, ""},
        {"m = 1", ImageData(1, PackCodes({{2, 2}, {1, 2}, {0, 2}, {4, 3}, {3, 3}})), 4, 1, false, 4, {}, ""},
        {"m = 8", ImageData(8, PackCodes({{256, 9}, {200, 9}, {201, 9}, {258, 9}, {257, 9}})), 4, 1, false, 4, {}, ""},
        // The next code's string starts with index 0x123, of which a pixel keeps the low byte.
        {"m = 11", ImageData(11, PackCodes({{2048, 12}, {0x123, 12}, {2050, 12}, {2049, 12}})), 3, 1, false, 3, {}, ""},
        {"m = 12 is passed over", ImageData(12, PackCodes({{4, 3}, {1, 3}, {5, 3}})), 2, 1, false, 0, {}, ""},
        {"interlaced", ImageData(5, RootCodes(5, std::vector<uint8_t>(27, 9))), 3, 9, true, 27, {}, ""},
        {"interlaced, ending early", ImageData(3, RootCodes(3, {1, 1, 2, 2, 3})), 2, 5, true, 5, {}, ""},
        {"an entry that names itself",
         ImageData(2, PackCodes({{4, 3}, {6, 3}, {0, 3}, {6, 3}, {5, 3}})),
         8,
         1,
         false,
         SIZE_MAX,
         {},
         "Circular decoder table entry"},
        {"entries that name each other",
         ImageData(2, PackCodes({{4, 3}, {7, 3}, {6, 3}, {7, 3}, {6, 4}, {5, 4}})),
         64,
         1,
         false,
         SIZE_MAX,
         {},
         "Circular decoder table entry"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TWalk full;
        ExpectSameWalk(c.Data, c.Width, c.Height, c.Interlaced, &full);
        // The case reaches what it is named for.
        EXPECT_EQ(full.Error, c.Error);
        EXPECT_EQ(full.Warnings, c.Warnings);
        if (c.Count != SIZE_MAX) {
            EXPECT_EQ(full.Count, c.Count);
        }
        // A walk that does not throw must leave the stream at the end of the data, even when the
        // frame filled early, sub-blocks follow the end code or the code size was passed over.
        // After an error, only the agreement of the two positions is checked.
        if (c.Error.empty()) {
            EXPECT_EQ(full.Position, int64_t(c.Data.size()));
        }
    }
}

// Which data the pass takes as plain: the walks above check that what it takes decodes without a
// word; here, that it takes the data of well-formed files, so that reading them costs no count.
TEST(LZWCount, PassesOverWellFormedDataOnly) {
    std::vector<uint8_t> noise(5000);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = uint8_t(i * 2654435761u >> 13);
    const auto ends = [](const std::vector<uint8_t>& data) {
        return std::vector<uint8_t>(data.begin(), data.end() - 1);
    };
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Data;
        bool Plain;
    };
    const TCase cases[] = {
        {"encoder output, m = 8", Encoded(8, noise), true},
        {"encoder output, m = 2", Encoded(2, std::vector<uint8_t>(3000, 1)), true},
        {"full table, 12-bit codes until a deferred clear", ImageData(2, PackCodes(FullTableCodes())), true},
        {"end code straight after a clear", ImageData(2, PackCodes({{4, 3}, {5, 3}})), true},
        {"clears in a row", ImageData(2, PackCodes({{4, 3}, {4, 3}, {1, 3}, {4, 3}, {2, 3}, {5, 3}})), true},
        {"the next code itself", ImageData(2, PackCodes({{4, 3}, {1, 3}, {6, 3}, {7, 3}, {5, 4}})), true},
        {"sub-blocks after the end code",
         ImageData(2, PackCodes({{4, 3}, {1, 3}, {5, 3}}), 255, false) + TBytes{3, 0xAA, 0xBB, 0xCC, 0}, true},
        {"12-bit codes in single-byte sub-blocks",
         ImageData(11, PackCodes({{2048, 12}, {7, 12}, {2050, 12}, {2049, 12}}), 1), true},
        {"a code beyond the next one", ImageData(2, PackCodes({{4, 3}, {1, 3}, {7, 3}, {5, 3}})), false},
        {"an entry right after a clear", ImageData(2, PackCodes({{4, 3}, {6, 3}, {5, 3}})), false},
        {"an entry right after a later clear", ImageData(2, PackCodes({{1, 3}, {4, 3}, {7, 3}, {5, 3}})), false},
        {"no end code", ImageData(3, PackCodes({{8, 4}, {1, 4}, {2, 4}, {3, 4}})), false},
        {"no terminator after the end code's sub-block", ends(Encoded(8, noise)), false},
        {"cut inside a sub-block", TBytes{2, 5, 0x4C}, false},
        {"only the minimum code size", {2}, false},
        {"m = 12", ImageData(12, PackCodes({{4, 3}, {1, 3}, {5, 3}})), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream stream(c.Data);
        TPlainLZW passed;
        EXPECT_EQ(PassOverPlainLZW(stream, &passed), c.Plain);
        EXPECT_EQ(stream.Position(), c.Plain ? int64_t(c.Data.size()) : 0);
        if (c.Plain) {
            // What the pixel budget charges: every sub-block's bytes, those after the end code too.
            uint64_t bytes = 0;
            for (size_t at = 1; at < c.Data.size() && c.Data[at] != 0; at += 1 + c.Data[at]) bytes += c.Data[at];
            EXPECT_EQ(passed.DataBytes, bytes);
            EXPECT_EQ(passed.MinCodeSize, c.Data[0]);
        }
        ExpectSameWalk(c.Data, 64, 64, false);
    }
}

// Random codes (long chains, codes past the table, clears anywhere) and damaged encoder output.
TEST(LZWCount, AgreesWithTheDecoderOnRandomData) {
    // The fixed seed gives the same rounds on every run, so a reported round number can be
    // reproduced. Adding or removing a call to random changes all the data after it.
    std::mt19937 random(2424);
    for (int round = 0; round < 20000; ++round) {
        std::vector<uint8_t> data;
        // Odd rounds use encoder output, which may be damaged, and even rounds use raw random
        // bytes.
        if (round % 2) {
            const int bits = 1 + int(random() % 8);
            std::vector<uint8_t> pixels(random() % 6000);
            uint8_t v = 0;
            const unsigned change = 1 + random() % 12;
            // A pixel is redrawn with a chance of 1 in change and otherwise repeats the last
            // value. A change of 1 gives noise, while 12 gives runs of about 12 pixels and so
            // longer strings.
            for (auto& p : pixels) p = (random() % change == 0) ? (v = uint8_t(random() % (1u << bits))) : v;
            data = Encoded(bits, pixels);
            // Keeps from 1 to size - 1 bytes, so the cut always removes something but never the
            // minimum code size in byte 0. The flips below leave byte 0 alone too.
            if (random() % 2 && data.size() > 2) data.resize(1 + random() % (data.size() - 1));
            for (int flips = int(random() % 3); flips > 0 && data.size() > 1; --flips)
                data[1 + random() % (data.size() - 1)] ^= uint8_t(1 << (random() % 8));
        } else {
            // Minimum code sizes from 0 to 12 go beyond what the encoder rounds produce, which is
            // 1 to 8 bits per pixel.
            data.push_back(uint8_t(random() % 13));
            const size_t n = random() % 1500;
            for (size_t i = 0; i < n; ++i) data.push_back(uint8_t(random()));
            if (random() % 2)
                for (size_t i = 1; i < data.size(); i += 1 + data[i]) data[i] = uint8_t(random() % 256);
        }
        // The frame size is drawn independently of the pixel count, so the data may end before the
        // frame is full or carry on after it.
        const size_t width = 1 + random() % 100, height = 1 + random() % 60;
        SCOPED_TRACE("round " + std::to_string(round));
        ExpectSameWalk(data, width, height, random() % 2);
        // Stops at the first round that disagrees, so that one fault does not repeat its messages
        // through the remaining rounds.
        if (HasFailure()) return;
    }
}

namespace {

// What a document read reports, pixels aside.
struct TRead {
    std::vector<std::string> Warnings;  // sender class, message, frames read by then
    std::string Error;
    int64_t Position = 0;
    std::vector<std::string> Frames;  // geometry, flags, colour and extension counts
    bool Empty = true;                // every frame without pixels
};

TRead Read(const std::vector<uint8_t>& bytes, bool pixels) {
    TRead result;
    TGIFDocument document;
    document.ReadPixels = pixels;
    document.WarningHandler = [&](TObject* sender, int, const std::string& message) {
        result.Warnings.push_back(std::string(sender ? sender->ClassName() : "") + ": " + message + " after " +
                                  std::to_string(document.Images().Count()));
    };
    TMemoryStream stream(bytes);
    try {
        document.LoadFromStream(stream);
    } catch (const std::exception& e) {
        result.Error = e.what();
    }
    result.Position = stream.Position();
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFFrame& f = *document.Images().Frame(i);
        result.Frames.push_back(std::to_string(f.Left()) + "," + std::to_string(f.Top()) + " " +
                                std::to_string(f.Width()) + "x" + std::to_string(f.Height()) + " " +
                                std::to_string(f.DescriptorFlags()) + " " +
                                std::to_string(f.LocalColorTable().EntryCount()) + " " +
                                std::to_string(f.Extensions().Count()) + " " + std::to_string(f.Transparent()));
        result.Empty = result.Empty && f.Empty() && f.Pixels() == nullptr && f.DataSize() == 0;
    }
    result.Frames.push_back("screen " + std::to_string(document.Width()) + "x" + std::to_string(document.Height()));
    return result;
}

// Requires the read without pixels to match the full read in everything but the pixels. Empty is
// checked for the bare read alone.
void ExpectSameRead(const std::vector<uint8_t>& bytes) {
    const TRead full = Read(bytes, true);
    const TRead bare = Read(bytes, false);
    EXPECT_EQ(bare.Error, full.Error);
    EXPECT_EQ(bare.Warnings, full.Warnings);
    EXPECT_EQ(bare.Position, full.Position);
    EXPECT_EQ(bare.Frames, full.Frames);
    EXPECT_TRUE(bare.Empty);
}

std::vector<uint8_t> FileBytes(const std::filesystem::path& path) {
    // Binary mode matters where text mode would translate line ends or stop at a 0x1A byte.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A small animation with what the reader treats specially: a transparent frame, an interlaced one,
// one whose descriptor says 0 wide, a comment before the trailer.
TBytes SmallAnimation() {
    // The packed byte 0x09 sets the transparency bit and disposal 2, with transparent index 1. The
    // first two images carry exactly the pixels they declare, 4 x 3 = 12 and 8 x 6 = 48. The
    // comment has no image after it and ends up in a frame of its own.
    return ScreenWithTwoColors(8, 6) + ControlBlock(0x09, 10, 1) + Descriptor(1, 1, 4, 3) +
           LiteralImageData({0, 1, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1}) + Descriptor(0, 0, 8, 6, GIFInterlaced) +
           LiteralImageData(std::vector<uint8_t>(48, 1)) + Descriptor(0, 0, 0, 6) +
           LiteralImageData(std::vector<uint8_t>(20, 1)) + CommentBlock("end") + Trailer;
}

}  // namespace

// A document read without pixels is the document read with them, frames emptied.
TEST(LZWCount, DocumentsReadWithoutPixelsMatchTheFullRead) {
    // Large declared frames fail as out of memory in both reads, rather than testing the machine.
    struct TLimit {
        // The limit is a global shared with the other tests in the process. The destructor puts it
        // back even when an ASSERT leaves the test early.
        uint64_t Saved = GIFMaxPixelStoreSize;
        TLimit() { GIFMaxPixelStoreSize = 1 << 24; }
        ~TLimit() { GIFMaxPixelStoreSize = Saved; }
    } limit;
    // The regression folder has to exist, while a missing gif-suite folder is simply passed over
    // below.
    ASSERT_TRUE(std::filesystem::is_directory(ZANDREL_REGRESSION_DIR));
    std::vector<std::filesystem::path> files;
    for (const char* folder : {ZANDREL_TESTDATA "/gif-suite", ZANDREL_REGRESSION_DIR})
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                if (entry.path().extension() == ".gif") files.push_back(entry.path());
    // Keeps the loop below from passing because it found nothing to compare.
    EXPECT_GE(files.size(), 2u);
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        ExpectSameRead(FileBytes(path));
    }
    // Every cut of the small animation, and bit flips in it.
    const TBytes animation = SmallAnimation();
    // The undamaged animation has to load without an error and reach all its frames first;
    // otherwise the cuts and flips might all stop at the same early failure and test very little.
    const TRead whole = Read(animation, true);
    ASSERT_EQ(whole.Error, "");
    ASSERT_EQ(whole.Frames.size(), 5u);  // three images, the comment's frame, the screen
    // Runs from the empty file up to and including the whole one.
    for (size_t n = 0; n <= animation.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        ExpectSameRead(TBytes(animation.begin(), animation.begin() + long(n)));
    }
    std::mt19937 random(99);
    for (int round = 0; round < 3000; ++round) {
        // Each round starts from a fresh copy, so damage does not add up. One to three bits are
        // flipped anywhere, including the signature, the sizes and the block lengths.
        TBytes damaged = animation;
        for (int flips = 1 + int(random() % 3); flips > 0; --flips)
            damaged[random() % damaged.size()] ^= uint8_t(1 << (random() % 8));
        SCOPED_TRACE("flips, round " + std::to_string(round));
        ExpectSameRead(damaged);
        if (HasFailure()) break;
    }
}

}  // namespace zandrel
