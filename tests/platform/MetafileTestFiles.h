#pragma once
// Small enhanced and Windows metafiles built record by record, for tests that damage one field.
#include <cstdint>
#include <vector>

#include "tests/LittleEndian.h"

namespace zandrel {

namespace metafiles {

struct TRecord {
    uint32_t Type;
    std::vector<uint32_t> Fields;  // after the type and size
};

// An enhanced metafile of 10 x 5 pixels with the given records between its header and its end. The
// header counts the bytes and records and holds handles slots.
struct TEmf {
    std::vector<TRecord> Records;
    uint32_t Handles = 1;

    std::vector<uint8_t> Data() const {
        std::vector<uint8_t> out;
        const std::vector<uint32_t> header = {0, 0, 9,       4, 0, 0, 264,  132, 0x464D4520, 0x10000,
                                              0, 0, Handles, 0, 0, 0, 1024, 768, 320,        240};
        PutU32(out, 1);
        PutU32(out, 88);
        for (const uint32_t v : header) PutU32(out, v);
        for (const TRecord& record : Records) {
            PutU32(out, record.Type);
            PutU32(out, static_cast<uint32_t>(8 + 4 * record.Fields.size()));
            for (const uint32_t v : record.Fields) PutU32(out, v);
        }
        for (const uint32_t v : {14u, 20u, 0u, 16u, 20u}) PutU32(out, v);  // the end: no palette
        const auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
        };
        put(48, static_cast<uint32_t>(out.size()));
        put(52, static_cast<uint32_t>(Records.size() + 2));
        return out;
    }
};

// A Windows metafile (no placeable header) with the given records before its end; each record's
// words after its size and function.
struct TWmfRecord {
    uint16_t Function;
    std::vector<uint16_t> Words;
};

struct TWmf {
    std::vector<TWmfRecord> Records;
    uint16_t Objects = 0;

    std::vector<uint8_t> Data() const {
        std::vector<uint8_t> out;
        for (const uint32_t v : {1u, 9u, 0x300u}) PutU16(out, v);
        PutU32(out, 0);
        PutU16(out, Objects);
        PutU32(out, 3);
        PutU16(out, 0);
        for (const TWmfRecord& record : Records) {
            PutU32(out, static_cast<uint32_t>(3 + record.Words.size()));
            PutU16(out, record.Function);
            for (const uint16_t v : record.Words) PutU16(out, v);
        }
        PutU32(out, 3);
        PutU16(out, 0);  // the end
        const auto words = static_cast<uint32_t>(out.size() / 2);
        for (int i = 0; i < 4; ++i) out[6 + i] = static_cast<uint8_t>(words >> (8 * i));
        return out;
    }

    // With the placeable header that .wmf files carry: 10 x 5 pixels at 96 to the inch.
    std::vector<uint8_t> File() const {
        std::vector<uint8_t> out;
        PutU32(out, 0x9AC6CDD7);
        for (const uint32_t v : {0u, 0u, 0u, 10u, 5u, 96u}) PutU16(out, v);
        PutU32(out, 0);
        PutU16(out, 0);  // checksum, which readers ignore
        const std::vector<uint8_t> body = Data();
        out.insert(out.end(), body.begin(), body.end());
        return out;
    }
};

}  // namespace metafiles

}  // namespace zandrel
