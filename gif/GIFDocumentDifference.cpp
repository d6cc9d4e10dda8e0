/*
 * Compares two documents from the outside in: screen, background index, aspect ratio and global
 * table, then the frames pairwise by position. Each helper answers an empty string for "no
 * difference" or a phrase about the first one it meets, and its caller puts the place in front,
 * such as the frame's number. Checks run in order and stop at the first hit, so later ones rely on
 * what earlier ones established. Extensions are compared as text built from their contents.
 */
#include "gif/GIFDocumentDifference.h"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "gif/GIFDocument.h"

namespace zandrel {

namespace {

// No separator goes between the lines, so where the text was cut leaves no trace: "ab" and "c"
// give the same as "abc".
std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    return text;
}

// Unlike Joined, this keeps the cuts: each block's size goes in as a raw byte before its data, so
// the same bytes divided differently compare as different.
std::string BlockBytes(const std::vector<TGIFBlock>& blocks) {
    std::string bytes;
    for (const TGIFBlock& block : blocks) {
        bytes += static_cast<char>(block.Size());
        bytes.append(block.Data.begin(), block.Data.end());
    }
    return bytes;
}

// Each kind of extension as the text of what it means.
std::string Meaning(const TGIFExtension& extension) {
    std::ostringstream out;
    // The class name leads, so extensions with different class names differ even when their
    // contents agree. One that matches no branch below is compared by this name alone.
    out << extension.ClassName() << ' ';
    if (const auto* control = dynamic_cast<const TGIFGraphicControlExtension*>(&extension)) {
        // The int cast prints each byte as a number; a uint8_t would go out as a character.
        for (uint8_t b : control->Record()) out << int(b) << ' ';
    } else if (const auto* comment = dynamic_cast<const TGIFCommentExtension*>(&extension)) {
        out << '"' << Joined(comment->TextLines) << '"';
    } else if (const auto* text = dynamic_cast<const TGIFTextExtension*>(&extension)) {
        for (uint8_t b : text->Record) out << int(b) << ' ';
        out << '"' << Joined(text->TextLines) << '"';
    } else if (const auto* application = dynamic_cast<const TGIFApplicationExtension*>(&extension)) {
        out << "size " << int(application->IdentSize) << " ident ";
        for (uint8_t b : application->AppIdent) out << int(b) << ' ';
        out << "extra " << application->IdentExtra.size() << ' '
            << std::string(application->IdentExtra.begin(), application->IdentExtra.end());
        // Both are looked for inside the application branch, so their text comes on top of the
        // identifier and extra bytes already written.
        if (const auto* loop = dynamic_cast<const TGIFAppExtNSLoop*>(&extension))
            out << " loop " << loop->LoopCount << " buffering " << loop->BufferingSize;
        if (const auto* unknown = dynamic_cast<const TGIFUnknownAppExtension*>(&extension))
            out << " data " << BlockBytes(unknown->RawBlocks);
    } else if (const auto* unknown = dynamic_cast<const TGIFUnknownExtension*>(&extension)) {
        out << "label " << int(unknown->Label) << " data " << BlockBytes(unknown->RawBlocks);
    }
    return out.str();
}

// Equal counts are settled first, which keeps the loop inside both tables. An entry is three
// bytes, so colour 5 starts at byte 15. Two empty tables are equal.
std::string TableDifference(const TGIFColorMap& expected, const TGIFColorMap& actual) {
    if (expected.EntryCount() != actual.EntryCount())
        return std::to_string(actual.EntryCount()) + " colours, not " + std::to_string(expected.EntryCount());
    for (int i = 0; i < expected.EntryCount(); ++i)
        if (std::memcmp(expected.Entries() + 3 * i, actual.Entries() + 3 * i, 3) != 0)
            return "colour " + std::to_string(i) + " differs";
    return "";
}

std::string FrameDifference(const TGIFFrame& expected, const TGIFFrame& actual) {
    // Takes the expected value first but names the actual one first: want 3 and got 5 for "left"
    // reads "left is 5, not 3". Flags come out as 0 or 1.
    auto number = [](const char* what, long long want, long long got) {
        return std::string(what) + " is " + std::to_string(got) + ", not " + std::to_string(want);
    };
    if (expected.Empty() != actual.Empty()) return expected.Empty() ? "has pixels" : "has no pixels";
    // When both frames are empty, their place, size and interlacing are not compared; tables,
    // transparency and extensions still are.
    if (!expected.Empty()) {
        if (expected.Left() != actual.Left()) return number("left", expected.Left(), actual.Left());
        if (expected.Top() != actual.Top()) return number("top", expected.Top(), actual.Top());
        if (expected.Width() != actual.Width()) return number("width", expected.Width(), actual.Width());
        if (expected.Height() != actual.Height()) return number("height", expected.Height(), actual.Height());
        if (expected.Interlaced() != actual.Interlaced())
            return number("interlace", expected.Interlaced(), actual.Interlaced());
        const uint8_t* a = expected.Pixels();
        const uint8_t* b = actual.Pixels();
        // Only the expected range has an end here, so the size checks above must come first. The
        // number reported is the offset from the first pixel: in a frame 10 wide, pixel 17 is row
        // 1, column 7, counting from 0.
        const auto [at, _] = std::mismatch(a, a + expected.DataSize(), b);
        if (at != a + expected.DataSize()) return number(("pixel " + std::to_string(at - a)).c_str(), *at, b[at - a]);
    }
    const std::string table = TableDifference(expected.LocalColorTable(), actual.LocalColorTable());
    if (!table.empty()) return "local table: " + table;
    if (expected.Transparent() != actual.Transparent())
        return number("transparency", expected.Transparent(), actual.Transparent());
    const TGIFExtensionList& want = expected.Extensions();
    const TGIFExtensionList& got = actual.Extensions();
    if (want.Count() != got.Count()) return number("extensions", want.Count(), got.Count());
    for (int i = 0; i < want.Count(); ++i) {
        const std::string a = Meaning(*want.Extension(i));
        const std::string b = Meaning(*got.Extension(i));
        if (a != b) return "extension " + std::to_string(i) + " is " + b + ", not " + a;
    }
    // The lists have equal meanings by now, but with several control extensions the frames could
    // still use different ones; the position tells them apart, and -1 stands for none.
    auto controlIndex = [](const TGIFFrame& frame) {
        return frame.ControlExtension() ? frame.Extensions().IndexOf(frame.ControlExtension()) : -1;
    };
    if (controlIndex(expected) != controlIndex(actual))
        return number("control extension", controlIndex(expected), controlIndex(actual));
    return "";
}

}  // namespace

std::string DocumentDifference(const TGIFDocument& expected, const TGIFDocument& actual) {
    const TGIFHeader& a = expected.Header();
    const TGIFHeader& b = actual.Header();
    if (a.LogicalScreenWidth != b.LogicalScreenWidth || a.LogicalScreenHeight != b.LogicalScreenHeight)
        return "screen is " + std::to_string(b.LogicalScreenWidth) + " x " + std::to_string(b.LogicalScreenHeight) +
               ", not " + std::to_string(a.LogicalScreenWidth) + " x " + std::to_string(a.LogicalScreenHeight);
    if (a.BackgroundColorIndex != b.BackgroundColorIndex) return "background index differs";
    if (a.PixelAspectRatio != b.PixelAspectRatio) return "pixel aspect ratio differs";
    const std::string table = TableDifference(a.GlobalColorTable(), b.GlobalColorTable());
    if (!table.empty()) return "global table: " + table;
    const int count = expected.Images().Count();
    // The counts must agree before the loop, which uses one index for both lists.
    if (count != actual.Images().Count())
        return std::to_string(actual.Images().Count()) + " frames, not " + std::to_string(count);
    for (int i = 0; i < count; ++i) {
        const std::string difference = FrameDifference(*expected.Images().Frame(i), *actual.Images().Frame(i));
        if (!difference.empty()) return "frame " + std::to_string(i) + ": " + difference;
    }
    return "";
}

}  // namespace zandrel
