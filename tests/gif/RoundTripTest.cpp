// Whatever the reader accepts, the writer writes back: every committed GIF (the decoder suite, the
// regression files, the fuzzers' inputs) read, written, and read again is the same document, written
// again is the same bytes, and is read by giflib (natively) with the same pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "gif/GIFDocument.h"
#include "gif/GIFDocumentDifference.h"
#include "platform/Errors.h"
#include "tests/gif/GIFTestBytes.h"

#ifdef HAVE_GIFLIB
#include <gif_lib.h>
#endif

namespace zandrel {

namespace {

std::vector<std::filesystem::path> CommittedFiles() {
    std::vector<std::filesystem::path> files;
    const auto add = [&](const std::filesystem::path& folder, bool gifOnly) {
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_regular_file() && (!gifOnly || entry.path().extension() == ".gif"))
                files.push_back(entry.path());
    };
    add(ZANDREL_TESTDATA "/gif-suite", true);
    add(ZANDREL_REGRESSION_DIR, true);
    // The fuzzer's inputs are any bytes, named by their hash.
    add(ZANDREL_FUZZ_DIR "/seeds/fuzz_gif", false);
    add(ZANDREL_FUZZ_DIR "/corpus/fuzz_gif", false);
    std::sort(files.begin(), files.end());
    return files;
}

TBytes FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return TBytes(std::istreambuf_iterator<char>(in), {});
}

TBytes Written(TGIFDocument& document) {
    TMemoryStream stream;
    document.SaveToStream(stream);
    return stream.Data();
}

#ifdef HAVE_GIFLIB
// Frames that the writer gives an image descriptor.
std::vector<const TGIFFrame*> Images(const TGIFDocument& document) {
    std::vector<const TGIFFrame*> images;
    for (int i = 0; i < document.Images().Count(); ++i) {
        const TGIFFrame* frame = document.Images().Frame(i);
        if (!frame->Empty() || frame->SizeFromScreen()) images.push_back(frame);
    }
    return images;
}

struct TMemoryInput {
    const TBytes* Bytes;
    size_t At = 0;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int count) {
    auto* input = static_cast<TMemoryInput*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(count), input->Bytes->size() - input->At);
    std::memcpy(buffer, input->Bytes->data() + input->At, n);
    input->At += n;
    return static_cast<int>(n);
}

std::string GiflibError(int error) {
    const char* text = GifErrorString(error);
    return text ? text : "giflib error " + std::to_string(error);
}

// giflib's reading of the bytes: "" when it reads them whole, else its error.
std::string GiflibReads(const TBytes& bytes, const TGIFDocument* expected) {
    TMemoryInput input{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&input, ReadMemory, &error);
    if (!gif) return GiflibError(error);
    std::string outcome;
    if (DGifSlurp(gif) != GIF_OK) {
        outcome = GiflibError(gif->Error);
    } else if (expected) {
        const std::vector<const TGIFFrame*> images = Images(*expected);
        if (static_cast<size_t>(gif->ImageCount) != images.size()) {
            outcome =
                "giflib sees " + std::to_string(gif->ImageCount) + " images, not " + std::to_string(images.size());
        } else {
            for (size_t k = 0; k < images.size() && outcome.empty(); ++k) {
                const SavedImage& image = gif->SavedImages[k];
                if (images[k]->Empty()) continue;
                if (image.ImageDesc.Width != images[k]->Width() || image.ImageDesc.Height != images[k]->Height() ||
                    !std::equal(images[k]->Pixels(), images[k]->Pixels() + images[k]->DataSize(), image.RasterBits))
                    outcome = "giflib decodes image " + std::to_string(k) + " differently";
            }
        }
    }
    DGifCloseFile(gif, &error);
    return outcome;
}
#endif

struct TPixelLimit {
    // Files that declare huge frames fail as out of memory rather than testing the machine.
    uint64_t Saved = GIFMaxPixelStoreSize;
    TPixelLimit() { GIFMaxPixelStoreSize = 1 << 24; }
    ~TPixelLimit() { GIFMaxPixelStoreSize = Saved; }
};

// Reads, writes, reads again and compares; answers whether the reader accepted the bytes at all.
bool ExpectRoundTrip(const TBytes& bytes) {
    TGIFDocument original;
    try {
        LoadBytes(original, bytes);
    } catch (const Exception&) {
        return false;
    }
    if (original.IsEmpty()) return true;  // nothing that could be written: "Unsupported GIF version"
    TBytes first;
    try {
        first = Written(original);
    } catch (const Exception& e) {
        ADD_FAILURE() << "the writer refuses what the reader accepted: " << e.what();
        return true;
    }
    TGIFDocument copy;
    try {
        LoadBytes(copy, first);
    } catch (const Exception& e) {
        ADD_FAILURE() << "the reader refuses what the writer wrote: " << e.what();
        return true;
    }
    EXPECT_EQ(DocumentDifference(original, copy), "");
    EXPECT_EQ(Written(copy), first) << "written again, the bytes differ";
#ifdef HAVE_GIFLIB
    // giflib grows its list of images one image at a time, which under the sanitizers' allocator
    // copies the whole list each time: files of many thousand frames are left to our own reader.
    if (original.Images().Count() <= 10000 && GiflibReads(bytes, nullptr).empty()) {
        EXPECT_EQ(GiflibReads(first, &original), "");
    }
#endif
    return true;
}

}  // namespace

TEST(RoundTrip, EveryCommittedGifReadsBackAsTheSameDocument) {
    TPixelLimit limit;
    const std::vector<std::filesystem::path> files = CommittedFiles();
    ASSERT_TRUE(std::filesystem::is_directory(ZANDREL_REGRESSION_DIR));
    int accepted = 0;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        accepted += ExpectRoundTrip(FileBytes(path));
    }
    // The regression folder alone holds more than a handful that must read.
    EXPECT_GE(accepted, 5);
}

namespace {

const TBytes Netscape = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};

TBytes ApplicationBlock(uint8_t size, const TBytes& ident, const TBytes& subBlocks) {
    return TBytes{0x21, 0xFF, size} + ident + subBlocks + TBytes{0};
}

// A 2 x 2 image of the given pixels.
TBytes Image(const std::vector<uint8_t>& pixels, uint8_t flags = 0, const TBytes& localTable = {}) {
    return Descriptor(0, 0, 2, 2, flags) + localTable + LiteralImageData(pixels);
}

}  // namespace

// The blocks other readers accept that the reader once refused or misread, each as small as it gets:
// read as the class the row says, and written back so that they read the same.
TEST(RoundTrip, BlocksOtherReadersAcceptAreKeptAsRead) {
    const TBytes screen = ScreenWithTwoColors(2, 2);
    const TBytes checker = Image({0, 1, 1, 0});
    struct TCase {
        const char* Name;
        TBytes File;
        const char* FirstExtension;  // class of the first frame's first extension, if it is to be checked
    } cases[] = {
        {"identifier block of 50 bytes naming the loop block",
         screen + ApplicationBlock(50, Netscape + TBytes(39, 7), {3, 1, 5, 0}) + checker + Trailer,
         "TGIFUnknownAppExtension"},
        {"identifier block of 3 bytes", screen + ApplicationBlock(3, {'a', 'b', 'c'}, {1, 9}) + checker + Trailer,
         "TGIFUnknownAppExtension"},
        {"identifier block of 10 bytes", screen + ApplicationBlock(10, TBytes(10, 'x'), {2, 4, 4}) + checker + Trailer,
         "TGIFUnknownAppExtension"},
        {"identifier block of 0 bytes", screen + TBytes{0x21, 0xFF, 0} + checker + Trailer, "TGIFUnknownAppExtension"},
        {"loop sub-block of 2 bytes", screen + ApplicationBlock(11, Netscape, {2, 1, 0}) + checker + Trailer,
         "TGIFUnknownAppExtension"},
        {"buffering sub-block of 3 bytes",
         screen + ApplicationBlock(11, Netscape, {3, 1, 4, 0, 3, 2, 0, 0}) + checker + Trailer,
         "TGIFUnknownAppExtension"},
        {"loop block with a buffering size",
         screen + ApplicationBlock(11, Netscape, {3, 1, 4, 0, 5, 2, 1, 2, 3, 4}) + checker + Trailer,
         "TGIFAppExtNSLoop"},
        {"gifsicle's frame name (label 0xCE)",
         screen + TBytes{0x21, 0xCE, 4, 'n', 'a', 'm', 'e', 0} + checker + Trailer, "TGIFUnknownExtension"},
        {"transparent index past a 2-entry local table, its pixels",
         screen + ControlBlock(0x01, 5, 2) + Image({2, 0, 1, 2}, 0x80, {9, 9, 9, 8, 8, 8}) + Trailer,
         "TGIFGraphicControlExtension"},
        {"transparent index past the table, pixels the data does not reach",
         screen + ControlBlock(0x01, 5, 200) + Descriptor(0, 0, 2, 2) + LiteralImageData({1}) + Trailer,
         "TGIFGraphicControlExtension"},
        {"pixels past the table that the codes reach",
         screen + TBytes{0x21, 0xFE, 1, 'c', 0} + Descriptor(0, 0, 2, 2) +
             ImageData(8, RootCodes(8, {0, 100, 255, 3})) + Trailer,
         "TGIFCommentExtension"},
        {"a first code that is no root gives an index past the table",
         screen + TBytes{0x21, 0xFE, 1, 'c', 0} + Descriptor(0, 0, 2, 2) + ImageData(2, RootCodes(2, {7, 1, 6, 0})) +
             Trailer,
         "TGIFCommentExtension"},
        {"control block cut short by the end of the file", screen + checker + TBytes{0x21, 0xF9, 4, 0x09, 0x0A},
         nullptr},
        {"zero byte between the control block and the image",
         screen + ControlBlock(0x04, 5, 0) + TBytes{0} + checker + Trailer, "TGIFGraphicControlExtension"},
        {"control block that says 5 bytes", screen + TBytes{0x21, 0xF9, 5, 0x04, 5, 0, 0, 0x77, 0} + checker + Trailer,
         "TGIFGraphicControlExtension"},
        {"image sized 0 on a screen of no width",
         TBytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 2, 0, 0, 0, 0} + TBytes{0x21, 0xFE, 1, 'c', 0} +
             Descriptor(0, 0, 0, 0) + LiteralImageData({}) + checker + Trailer,
         "TGIFCommentExtension"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TGIFDocument document;
        ASSERT_NO_THROW(LoadBytes(document, c.File));
        ASSERT_GT(document.Images().Count(), 0);
        if (c.FirstExtension) {
            ASSERT_GT(document.Images().Frame(0)->Extensions().Count(), 0);
            EXPECT_STREQ(document.Images().Frame(0)->Extensions().Extension(0)->ClassName(), c.FirstExtension);
        }
        EXPECT_TRUE(ExpectRoundTrip(c.File));
    }
}

// A frame with no pixels holds its extensions all the same: a copy of the document keeps them.
TEST(RoundTrip, ACopiedDocumentKeepsTheExtensionsOfFramesWithoutPixels) {
    TGIFDocument original;
    LoadBytes(original, ScreenWithTwoColors(2, 2) + Image({0, 1, 1, 0}) + CommentBlock("the end") + Trailer);
    ASSERT_EQ(original.Images().Count(), 2);
    TGIFDocument copy;
    copy.Assign(&original);
    EXPECT_EQ(DocumentDifference(original, copy), "");
}

}  // namespace zandrel
