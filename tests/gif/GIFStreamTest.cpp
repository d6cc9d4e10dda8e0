#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gif/GIFStream.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"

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
        std::vector<size_t> Writes;          // sizes of the writes, in order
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
