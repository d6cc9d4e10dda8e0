// The call convention as the host meets it: the export table of the file, stdcall stack clean-up,
// results in one reused buffer, and identifiers or texts that name nothing.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "tests/win32/plugins/CtlBridge.h"
#include "tools/plughost/StackCall.h"

namespace zandrel {

namespace ctlbridgetest {
namespace {

std::vector<uint8_t> ReadFile(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), {});
}

// The names of the export directory, read from the file itself (no loader involved).
std::vector<std::string> ExportNames(const std::vector<uint8_t>& image) {
    auto at = [&](size_t offset, size_t size) {
        if (offset > image.size() || size > image.size() - offset) throw std::runtime_error("outside the file");
        return image.data() + offset;
    };
    auto u16 = [&](size_t offset) {
        uint16_t v;
        std::memcpy(&v, at(offset, 2), 2);
        return v;
    };
    auto u32 = [&](size_t offset) {
        uint32_t v;
        std::memcpy(&v, at(offset, 4), 4);
        return v;
    };
    const uint32_t pe = u32(0x3C);
    if (u32(pe) != 0x00004550) throw std::runtime_error("no PE signature");
    const uint16_t sections = u16(pe + 6), optionalSize = u16(pe + 20);
    const size_t optional = pe + 24;
    if (u16(optional) != 0x10B) throw std::runtime_error("not a 32-bit image");
    const uint32_t exportRva = u32(optional + 96);
    const size_t sectionTable = optional + optionalSize;
    auto fileOffset = [&](uint32_t rva) -> size_t {
        for (uint16_t i = 0; i < sections; ++i) {
            const size_t s = sectionTable + 40u * i;
            const uint32_t virtualAddress = u32(s + 12), rawSize = u32(s + 16), rawOffset = u32(s + 20);
            const uint32_t virtualSize = std::max(u32(s + 8), rawSize);
            if (rva >= virtualAddress && rva < virtualAddress + virtualSize) return rawOffset + (rva - virtualAddress);
        }
        throw std::runtime_error("address outside every section");
    };
    const size_t directory = fileOffset(exportRva);
    const uint32_t count = u32(directory + 24), namesRva = u32(directory + 32);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(at(fileOffset(u32(fileOffset(namesRva) + 4u * i)), 1));
        names.emplace_back(name, strnlen(name, image.size() - (reinterpret_cast<const uint8_t*>(name) - image.data())));
    }
    return names;
}

using ConventionTest = CtlBridgeTest;

TEST_F(ConventionTest, ExportTableHoldsExactlyTheUndecoratedNames) {
    std::vector<std::string> names = ExportNames(ReadFile(CTLBRIDGE_DLL));
    std::vector<std::string> expected;
    for (const TExportName& e : ExpectedExports()) expected.push_back(e.Name);
    std::sort(names.begin(), names.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names, expected);
}

TEST_F(ConventionTest, ManifestAsksForCommonControlsSix) {
    HRSRC resource = FindResourceA(Module, MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(24));
    ASSERT_NE(resource, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(Module, resource)));
    const std::string manifest(data, SizeofResource(Module, resource));
    for (const char* part : {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"",
                             "processorArchitecture=\"X86\"", "publicKeyToken=\"6595b64144ccf1df\"", "language=\"*\""})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST_F(ConventionTest, EveryExportRemovesExactlyItsArgumentsFromTheStack) {
    HWND window = NewWindow();
    const std::string control = Number(Id(Button_("0|0|10|10|b")));
    const char* arguments[] = {control.c_str(), "1", "1"};
    for (const TExportName& e : ExpectedExports()) {
        const void* function = reinterpret_cast<const void*>(GetProcAddress(Module, e.Name));
        ASSERT_NE(function, nullptr) << e.Name;
        // Event waits for a message; this one is there already.
        if (std::strcmp(e.Name, "Event") == 0) PostThreadMessageA(GetCurrentThreadId(), WM_APP, 0, 0);
        // The colour dialog would wait for a user; its stack handling is checked where it is answered.
        if (std::strcmp(e.Name, "UpdateBlend_") == 0) continue;
        const char* window0[] = {"0", "0|0|10|10|w"};
        int32_t removed = -1;
        const char* result =
            CallTextExport(function, std::strcmp(e.Name, "Window_") == 0 ? window0 : arguments, e.Arguments, &removed);
        EXPECT_EQ(removed, 4 * e.Arguments) << e.Name;
        EXPECT_NE(result, nullptr) << e.Name;
    }
    DestroyWindow(window);
}

TEST_F(ConventionTest, OneResultBufferWhoseTextLastsUntilTheNextCall) {
    const char* first = CreateList_("17");
    const std::string kept = first;
    const char* second = CreateList_("-4");
    EXPECT_EQ(first, second) << "results share the library's buffer";
    EXPECT_EQ(kept, "17");
    EXPECT_STREQ(second, "-4");
    // The argument may be the previous result itself: it is copied before the buffer is written.
    EXPECT_STREQ(CreateList_(CreateList_("123")), "123");
    // The caller's text is never written.
    char host[] = "0|0|10|10|x";
    NewWindow();
    Button_(host);
    EXPECT_STREQ(host, "0|0|10|10|x");
}

TEST_F(ConventionTest, IdentifiersThatNameNothingDoNothing) {
    HWND window = NewWindow();
    const std::string gone = Number(Id(CheckBox_("0|0|50|20|gone")));
    DestroyWindow(ControlWindow(window, std::stol(gone)));
    const std::string windowAsId = Handle(window);
    const char* bad[] = {nullptr,      "",           "0",     "-1",         "abc",
                         "2147483647", "4294967295", "99999", gone.c_str(), windowAsId.c_str()};
    for (const char* id : bad) {
        const std::string shown = id ? id : "null";
        EXPECT_EQ(Text(GetText_(id)), "") << shown;
        EXPECT_EQ(Text(GetState_(id)), "0") << shown;
        EXPECT_EQ(Text(SetText_(id, "text")), "") << shown;
        EXPECT_EQ(Text(SetState_(id, "1")), "") << shown;
    }
    EXPECT_EQ(WindowText(window), "Test") << "a window handle is not a control identifier";
    // Identifiers stay unique among live controls: a new control never reuses a live one's.
    const long a = Id(Button_("0|0|10|10|a")), b = Id(Button_("0|0|10|10|b"));
    EXPECT_NE(a, b);
}

TEST_F(ConventionTest, MissingAndGarbageArgumentsOfTheRicherExportsDoNothing) {
    // No parent yet: nothing can be made, and nothing is claimed.
    TExport1 makers[] = {Font_, Blend_, Find<TExport1>("Web_")};
    for (TExport1 make : makers)
        for (const char* fields : {static_cast<const char*>(nullptr), "", "||||||", "x|y|z"})
            EXPECT_EQ(Text(make(fields)), "0");
    // A font of no face and no size is still a font: the platform's default.
    EXPECT_GT(Id(LoadFont_(nullptr, nullptr, nullptr)), 0);
    EXPECT_GT(Id(LoadFont_("", "", "")), 0);
    for (const char* id : {static_cast<const char*>(nullptr), "", "abc", "-1", "0", "99999"}) {
        EXPECT_EQ(Text(SetFont_(id, id)), "");
        EXPECT_EQ(Text(UpdateFont_(id)), "");
    }
}

TEST_F(ConventionTest, TextsLongerThanTheResultBufferAreCutOnlyWhereAControlTextEnds) {
    HWND window = NewWindow();
    const std::string id = Number(Id(String_("0|0|100|20|")));
    // Fields are read from the library's own copy of the whole argument, so nothing is cut at the
    // size of the result buffer; a control text read back holds at most 31999 characters.
    const std::string huge(100000, 'x');
    EXPECT_EQ(Text(SetText_(id.c_str(), huge.c_str())), "");
    const std::string back = Text(GetText_(id.c_str()));
    EXPECT_EQ(back, std::string(31999, 'x'));
    // A field that starts beyond the size of the result buffer is read all the same.
    const std::string fields = "0|0|10|10|t|" + std::string(70000, '0') + "1";
    HWND edit = GetDlgItem(window, static_cast<int>(Id(String_(fields.c_str()))));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Style(edit) & ES_NUMBER, ES_NUMBER);
    // A number of 100000 digits wraps in 32 bits like any other.
    EXPECT_EQ(Text(CreateList_(std::string(100000, '9').c_str())), "-1");
}

TEST_F(ConventionTest, AnArgumentThatCannotBeCopiedGivesTheFallbackResult) {
    // A text that fills the largest free stretch of the address space, made of one 64 KB page of
    // letters mapped again and again so that it costs no memory of its own: no block is left that
    // could hold a copy, and the library must say "0" or "" instead of letting its allocation
    // failure out.
    const DWORD view = 64 * 1024;
    auto reservable = [&](size_t views) {
        void* region = VirtualAlloc(nullptr, view * views, MEM_RESERVE, PAGE_NOACCESS);
        if (region) VirtualFree(region, 0, MEM_RELEASE);
        return region != nullptr;
    };
    size_t low = 1, high = 65536;  // views that fit, views that do not
    while (high - low > 1) (reservable((low + high) / 2) ? low : high) = (low + high) / 2;
    const size_t views = low - 1;  // the last view holds the terminating NUL

    HANDLE section = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, view, nullptr);
    HANDLE last = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, view, nullptr);
    ASSERT_TRUE(section && last);
    char* page = static_cast<char*>(MapViewOfFile(section, FILE_MAP_WRITE, 0, 0, view));
    char* tail = static_cast<char*>(MapViewOfFile(last, FILE_MAP_WRITE, 0, 0, view));
    ASSERT_TRUE(page && tail);
    std::memset(page, '7', view);
    std::memset(tail, '7', view);
    tail[view - 1] = '\0';
    UnmapViewOfFile(tail);

    std::vector<void*> mapped;
    char* start = nullptr;
    for (int attempt = 0; attempt < 8 && !start; ++attempt) {
        char* region = static_cast<char*>(VirtualAlloc(nullptr, view * (views + 1), MEM_RESERVE, PAGE_NOACCESS));
        if (!region) break;
        VirtualFree(region, 0, MEM_RELEASE);
        for (size_t i = 0; i <= views; ++i) {
            void* at = MapViewOfFileEx(i < views ? section : last, FILE_MAP_READ, 0, 0, view, region + i * view);
            if (!at) {
                for (void* m : mapped) UnmapViewOfFile(m);
                mapped.clear();
                break;
            }
            mapped.push_back(at);
        }
        if (!mapped.empty()) start = region;
    }
    ASSERT_NE(start, nullptr) << "no room for the long text";
    EXPECT_EQ(std::strlen(start), view * (views + 1) - 1);

    NewWindow();
    EXPECT_EQ(Text(CreateList_(start)), "0");
    EXPECT_EQ(Text(Button_(start)), "0");
    EXPECT_EQ(Text(GetText_(start)), "");
    EXPECT_EQ(Text(SetText_("1", start)), "");
    for (void* m : mapped) UnmapViewOfFile(m);
    UnmapViewOfFile(page);
    CloseHandle(section);
    CloseHandle(last);
    // The library goes on working.
    EXPECT_EQ(Text(CreateList_("5")), "5");
}

}  // namespace
}  // namespace ctlbridgetest

}  // namespace zandrel
