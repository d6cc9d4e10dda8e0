// Metafiles are walked record by record before any player sees them: each case is a small file
// whose one damaged field would make a player read or write outside its data, or never finish.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/Errors.h"
#include "platform/Metafile.h"
#include "platform/MetafileCheck.h"
#include "platform/Streams.h"
#include "tests/MessageOf.h"
#include "tests/platform/MetafileTestFiles.h"

namespace zandrel {

namespace {

using namespace metafiles;

// Overwrites four bytes in place, lowest first; at + 4 must not pass the end of bytes.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// The first record after the header starts at 88.
constexpr size_t FirstRecord = 88;

// One file and the verdict expected on it. TEmf::Data always writes sizes and counts that agree
// with its records, so a header or size field that contradicts them can only come from Damage.
// Faults inside a record's fields are given in File directly.
struct TEmfCase {
    const char* Name;
    TEmf File;
    std::function<void(std::vector<uint8_t>&)> Damage;  // applied to the bytes, when set
    bool Sound;
};

// Each file is judged twice: by the check itself and by loading it into a TMetafile, which must
// refuse exactly what the check refuses.
TEST(MetafileCheck, EnhancedRecordsStayInsideTheFileAndTheHandleTable) {
    const uint32_t pen[] = {0, 1, 1, 0x00FF00};  // style, width (x, y), colour
    // In each record the type comes first, then its fields; the number after the records is the
    // count of handle slots. Slot 0 belongs to the metafile, so a table of 2 leaves only index 1
    // for objects. Types 38, 37 and 40 make a pen, choose and delete an object; an index with the
    // top bit set names a stock object. The polyline of 3 points needs 6 fields after its count
    // but has 4. The bitmap claims 4000 bytes in a record of 88, and the text starts at byte 76 of
    // a record of 80.
    const TEmfCase cases[] = {
        {"a blank picture", {}, nullptr, true},
        {"a pen made, chosen and deleted",
         {{{38, {1, pen[0], pen[1], pen[2], pen[3]}}, {37, {1}}, {40, {1}}}, 2},
         nullptr,
         true},
        {"a stock object chosen without a slot of its own", {{{37, {0x80000000 | 7}}}}, nullptr, true},
        {"a pen index of 5000 with one handle", {{{38, {5000, 0, 1, 1, 0}}, {37, {5000}}}, 1}, nullptr, false},
        {"a pen made into the metafile's own slot", {{{38, {0, 0, 1, 1, 0}}}, 2}, nullptr, false},
        {"an object chosen past the table", {{{37, {2}}}, 2}, nullptr, false},
        {"an object deleted past the table", {{{40, {9}}}, 2}, nullptr, false},
        {"a stock object that does not exist", {{{37, {0x80000000 | 20}}}}, nullptr, false},
        {"a header without a slot for the metafile", {{}, 0}, nullptr, false},
        {"a record of size 0", {{{10, {0, 0}}}}, [](auto& b) { Put32(b, FirstRecord + 4, 0); }, false},
        {"a record of size 3", {{{10, {0, 0}}}}, [](auto& b) { Put32(b, FirstRecord + 4, 3); }, false},
        {"a record size that is no multiple of 4",
         {{{10, {0, 0}}}},
         [](auto& b) { Put32(b, FirstRecord + 4, 14); },
         false},
        {"a record that runs past the end",
         {{{10, {0, 0}}}},
         [](auto& b) { Put32(b, FirstRecord + 4, 0x7FFFFFF0); },
         false},
        {"more bytes claimed than the file has", {}, [](auto& b) { Put32(b, 48, 200); }, false},
        {"a huge record count", {}, [](auto& b) { Put32(b, 52, 0xFFFFFFFF); }, false},
        {"more records than the header counts", {{{10, {0, 0}}}}, [](auto& b) { Put32(b, 52, 2); }, false},
        {"a second header", {{{1, {0, 0}}}}, nullptr, false},
        {"a header record shorter than a header", {}, [](auto& b) { Put32(b, 4, 84); }, false},
        {"a description outside the header", {}, [](auto& b) { Put32(b, 60, 4), Put32(b, 64, 88); }, false},
        {"a polyline of more points than it holds", {{{4, {0, 0, 9, 9, 3, 0, 0, 5, 5}}}}, nullptr, false},
        {"a polyline of the points it holds", {{{4, {0, 0, 9, 9, 2, 0, 0, 5, 5}}}}, nullptr, true},
        {"polygons whose counts overrun their points", {{{8, {0, 0, 9, 9, 1, 2, 3, 0, 0, 5, 5}}}}, nullptr, false},
        {"a bitmap beyond its record",
         {{{81, std::vector<uint32_t>(20, 0)}}},
         [](auto& b) { Put32(b, FirstRecord + 48, 40), Put32(b, FirstRecord + 52, 4000); },
         false},
        {"text longer than its record",
         {{{84, {0, 0, 9, 9, 1, 0, 0, 0, 0, 50, 76, 0, 0, 0, 0, 0, 0, 0}}}},
         nullptr,
         false},
        {"a palette at the end beyond the file", {}, [](auto& b) { Put32(b, b.size() - 12, 4); }, false},
    };
    for (const TEmfCase& c : cases) {
        // Built anew for each case, so no damage carries over. A blank picture is 108 bytes, the
        // 88-byte header and the 20-byte end record, which is why a claim of 200 is too many.
        std::vector<uint8_t> bytes = c.File.Data();
        if (c.Damage) c.Damage(bytes);
        EXPECT_EQ(EnhancedMetafileIsSound(bytes.data(), bytes.size()), c.Sound) << c.Name;
        TMetafile metafile;
        TMemoryStream stream(bytes);
        // MessageOf gives "(nothing raised)" when the load succeeds, so one comparison covers both
        // outcomes.
        const std::string message = MessageOf<EInvalidGraphic>([&] { metafile.LoadFromStream(stream); });
        EXPECT_EQ(message, c.Sound ? "(nothing raised)" : "Metafile is not valid") << c.Name;
    }
}

// As TEmfCase, but Damage counts its offsets from the Windows metafile's own header, not from the
// placeable header that File puts before it.
struct TWmfCase {
    const char* Name;
    TWmf File;
    std::function<void(std::vector<uint8_t>&)> Damage;
    bool Sound;
};

// Unlike enhanced records, the ones that make an object name no slot: the object goes into the
// lowest free one. The check has to follow makes and deletes in order to know whether the table is
// full.
TEST(MetafileCheck, WindowsRecordsStayInsideTheFileAndTheObjectTable) {
    const TWmfRecord pen = {0x02FA, {0, 1, 0, 0, 0}};
    // Functions 0x012D and 0x01F0 choose and delete the object in the given slot. In the case of
    // the lowest freed slot, three pens fill slots 0 to 2, two are deleted and two more fit again.
    // The header takes 18 bytes, so b[18] is the low byte of the first record's size in words and
    // b[21] its high byte. A record's size and function alone take 3 words, so a size of 2 is
    // refused.
    const TWmfCase cases[] = {
        {"a blank picture", {}, nullptr, true},
        {"a pen made, chosen and deleted", {{pen, {0x012D, {0}}, {0x01F0, {0}}}, 1}, nullptr, true},
        {"a slot freed is used again", {{pen, {0x01F0, {0}}, pen, {0x012D, {0}}}, 1}, nullptr, true},
        {"the lowest freed slot is filled first",
         {{pen, pen, pen, {0x01F0, {2}}, {0x01F0, {0}}, pen, pen}, 3},
         nullptr,
         true},
        {"more objects made than the table holds", {{pen, pen}, 1}, nullptr, false},
        {"an object chosen past the table", {{pen, {0x012D, {1}}}, 1}, nullptr, false},
        {"an object deleted past the table", {{{0x01F0, {5000}}}, 1}, nullptr, false},
        {"a region filled with a brush past the table", {{{0x0228, {0, 3}}}, 2}, nullptr, false},
        {"a record of size 0", {{{0x0201, {0, 0}}}}, [](auto& b) { b[18] = 0; }, false},
        {"a record of size 2 words", {{{0x0201, {0, 0}}}}, [](auto& b) { b[18] = 2; }, false},
        {"a record that runs past the end", {{{0x0201, {0, 0}}}}, [](auto& b) { b[21] = 0x40; }, false},
        {"more words claimed than the file has", {}, [](auto& b) { Put32(b, 6, 40); }, false},
        {"a header of the wrong size", {}, [](auto& b) { b[2] = 10; }, false},
        {"a polygon of more points than it holds", {{{0x0324, {3, 0, 0, 5, 5}}}}, nullptr, false},
        {"a polygon of the points it holds", {{{0x0324, {2, 0, 0, 5, 5}}}}, nullptr, true},
        {"text longer than its record", {{{0x0521, {9, 0, 0, 0}}}}, nullptr, false},
    };
    for (const TWmfCase& c : cases) {
        std::vector<uint8_t> bytes = c.File.Data();
        if (c.Damage) c.Damage(bytes);
        EXPECT_EQ(WindowsMetafileIsSound(bytes.data(), bytes.size()), c.Sound) << c.Name;
        // Loading needs the placeable header, which the direct check above is not given.
        std::vector<uint8_t> file = c.File.File();
        if (c.Damage) {
            // The placeable header is 22 bytes long. It is split off so that the offsets in Damage
            // hold for this form too, and the damaged body is copied back over the same bytes.
            // Damage must therefore keep the body's length.
            std::vector<uint8_t> body(file.begin() + 22, file.end());
            c.Damage(body);
            std::copy(body.begin(), body.end(), file.begin() + 22);
        }
        TMetafile metafile;
        TMemoryStream stream(file);
        const std::string message = MessageOf<EInvalidGraphic>([&] { metafile.LoadFromStream(stream); });
        EXPECT_EQ(message, c.Sound ? "(nothing raised)" : "Metafile is not valid") << c.Name;
    }
}

// Millions of records of the smallest size: the walk refuses them once past its limit, quickly.
TEST(MetafileCheck, RecordsBeyondTheLimitAreRefused) {
    // The end record counts as well: MetafileRecordLimit - 1 records and the end make exactly the
    // limit, which is accepted, and one more is refused.
    for (const uint32_t records : {MetafileRecordLimit - 1, MetafileRecordLimit}) {
        std::vector<uint8_t> bytes = TWmf().Data();
        // Keeps the 18-byte header and drops the end record, which is appended again after the
        // many.
        bytes.resize(18);
        for (uint32_t i = 0; i < records; ++i)
            bytes.insert(bytes.end(), {3, 0, 0, 0, 0x01, 0x02});  // a background colour without its colour
        bytes.insert(bytes.end(), {3, 0, 0, 0, 0, 0});
        // The header gives the file's length in words, and still holds that of the blank file. It
        // is set last, when all records are in: 9 words of header, 3 for each record and 3 for the
        // end.
        Put32(bytes, 6, static_cast<uint32_t>(bytes.size() / 2));
        EXPECT_EQ(WindowsMetafileIsSound(bytes.data(), bytes.size()), records < MetafileRecordLimit) << records;
    }
}

}  // namespace

}  // namespace zandrel
