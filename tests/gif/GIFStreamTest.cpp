#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/GIFStream.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"

namespace zandrel {

namespace {
std::vector<uint8_t> Bytes(size_t n, uint8_t first = 0) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = uint8_t(first + i);
    return v;
}
}  // namespace

TEST(GIFWriter, CutsDataIntoSubBlocks) {
    struct TCase {
        const char* Name;
        std::vector<size_t> Writes;            // sizes of the writes, in order
        std::vector<uint8_t> ExpectedLengths;  // length bytes of the sub-blocks written
    };
    const TCase cases[] = {
        {"nothing", {}, {}},
        {"one byte", {1}, {1}},
        {"exactly 255 bytes", {255}, {255}},
        {"300 bytes", {300}, {255, 45}},
        {"300 bytes in small writes", {100, 100, 1, 99}, {255, 45}},
        {"510 bytes", {510}, {255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream target;
        std::vector<uint8_t> all;
        {
            TGIFWriter writer(target);
            for (size_t n : c.Writes) {
                const auto bytes = Bytes(n, uint8_t(all.size()));
                all.insert(all.end(), bytes.begin(), bytes.end());
                EXPECT_EQ(writer.Write(bytes.data(), int64_t(n)), int64_t(n));
            }
        }
        std::vector<uint8_t> expected;
        size_t at = 0;
        for (uint8_t n : c.ExpectedLengths) {
            expected.push_back(n);
            expected.insert(expected.end(), all.begin() + long(at), all.begin() + long(at + n));
            at += n;
        }
        EXPECT_EQ(target.Data(), expected);
    }
}

TEST(GIFWriter, OneByteWritesAndPutByteCollectTheSameWay) {
    TMemoryStream target;
    {
        TGIFWriter writer(target);
        for (int i = 0; i < 150; ++i) writer.WriteByte(uint8_t(i));
        for (int i = 150; i < 300; ++i) writer.PutByte(uint8_t(i));
        writer.FlushBuffer();
        EXPECT_EQ(target.Size(), 1 + 255 + 1 + 45);
    }
    EXPECT_EQ(target.Size(), 1 + 255 + 1 + 45);  // nothing pending: no empty sub-block
    EXPECT_EQ(target.Data()[0], 0xFF);
    EXPECT_EQ(target.Data()[256], 0x2D);
    EXPECT_EQ(target.Data()[257], uint8_t(255));
}

TEST(GIFWriter, RefusesReadsAndSeeks) {
    TMemoryStream target;
    TGIFWriter writer(target);
    TGIFStream plain(target);
    uint8_t b = 0;
    auto expectInvalid = [](auto&& operation) {
        EXPECT_EQ(MessageOf<Exception>([&] { operation(); }), "Invalid stream operation");
    };
    expectInvalid([&] { writer.Read(&b, 1); });
    expectInvalid([&] { writer.Seek(0, TSeekOrigin::soBeginning); });
    expectInvalid([&] { plain.Write(&b, 1); });
    expectInvalid([&] { plain.Read(&b, 1); });
    EXPECT_EQ(target.Size(), 0);
}

namespace {

struct TReadStep {
    char Kind;  // 'r' read Count bytes; 's' seek to Offset from Origin
    int64_t Count;
    TSeekOrigin Origin;
};

// Runs the steps on a read buffer over data (started at position start) and on a memory stream
// holding the same bytes, and expects the same answers, bytes and positions of both.
void ExpectReadsAsTheMemoryStream(const std::vector<uint8_t>& data, int64_t start,
                                  const std::vector<TReadStep>& steps) {
    TMemoryStream memory(data);
    TMemoryStream source(data);
    memory.SetPosition(start);
    source.SetPosition(start);
    TGIFReadBuffer buffered(source);
    EXPECT_EQ(buffered.Size(), memory.Size());
    EXPECT_EQ(buffered.Position(), memory.Position());
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE("step " + std::to_string(i));
        const TReadStep& step = steps[i];
        if (step.Kind == 'r') {
            std::vector<uint8_t> a(size_t(step.Count) + 1, 0xAA), b(a);
            EXPECT_EQ(buffered.Read(a.data(), step.Count), memory.Read(b.data(), step.Count));
            EXPECT_EQ(a, b);
        } else {
            EXPECT_EQ(buffered.Seek(step.Count, step.Origin), memory.Seek(step.Count, step.Origin));
        }
        EXPECT_EQ(buffered.Position(), memory.Position());
    }
    for (const auto& move : {std::pair{int64_t(-1), TSeekOrigin::soBeginning}, {int64_t(1), TSeekOrigin::soEnd}}) {
        EXPECT_EQ(MessageOf([&] { buffered.Seek(move.first, move.second); }),
                  MessageOf([&] { memory.Seek(move.first, move.second); }));
        EXPECT_EQ(buffered.Position(), memory.Position()) << "a refused move leaves the position";
    }
    EXPECT_EQ(MessageOf([&] { buffered.Write(data.data(), 1); }), "Invalid stream operation");
}

}  // namespace

// The read buffer answers every read and move as the memory stream holding the same bytes does,
// across the edges of its 64 KB buffer, and refuses what the memory stream refuses.
TEST(GIFReadBuffer, ReadsAndMovesAsTheMemoryStreamDoes) {
    const std::vector<uint8_t> data = Bytes(150000, 7);
    const std::vector<TReadStep> steps = {
        {'r', 1, {}},
        {'r', 65534, {}},
        {'r', 3, {}},  // across the first edge
        {'s', -2, TSeekOrigin::soCurrent},
        {'r', 2, {}},  // one step back over it
        {'s', 10, TSeekOrigin::soBeginning},
        {'r', 70000, {}},  // a read larger than the buffer
        {'s', -5, TSeekOrigin::soEnd},
        {'r', 100, {}},  // a short read at the end
        {'r', 1, {}},    // nothing after the end
        {'s', 0, TSeekOrigin::soEnd},
        {'s', 131072, TSeekOrigin::soBeginning},
        {'r', 4, {}},
        {'s', -131072, TSeekOrigin::soCurrent},
        {'r', 0, {}},
        {'r', 9, {}},
    };
    ExpectReadsAsTheMemoryStream(data, 0, steps);
}

// A source smaller than the buffer gets a buffer of its own size: a reader started in its middle
// still reads and moves anywhere in it, back before where it started too.
TEST(GIFReadBuffer, ASmallSourceIsReadAnywhereFromItsMiddle) {
    ExpectReadsAsTheMemoryStream(Bytes(300, 7), 100,
                                 {
                                     {'r', 50, {}},
                                     {'s', 0, TSeekOrigin::soBeginning},
                                     {'r', 120, {}},
                                     {'s', -1, TSeekOrigin::soEnd},
                                     {'r', 10, {}},  // a short read at the end
                                     {'s', 20, TSeekOrigin::soBeginning},
                                     {'r', 400, {}},
                                     {'s', 0, TSeekOrigin::soBeginning},
                                     {'r', 300, {}},
                                 });
}

// A source that gives fewer bytes than its size promised (a file cut while it is read) is an error,
// not an early end that would pass for a short file.
TEST(GIFReadBuffer, ASourceThatFallsShortOfItsSizeFails) {
    class TShortSource : public TMemoryStream {
    public:
        using TMemoryStream::TMemoryStream;
        int64_t Read(void* buffer, int64_t count) override {
            return TMemoryStream::Read(buffer, count > 10 ? count - 10 : count);
        }
    };
    TShortSource source(Bytes(100));
    TGIFReadBuffer buffered(source);
    uint8_t b[200];
    EXPECT_EQ(MessageOf([&] { buffered.Read(b, 50); }), "Stream read error");
}

}  // namespace zandrel
