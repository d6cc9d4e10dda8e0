// zgif info: the structure of GIF files as JSON.
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "frames/GIFImage.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/Json.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

namespace {

// Turns each file named on the command line into one object of a single JSON array. The command
// loads a file without its pixels, reports a failure on the error stream and passes the result on
// to be written. Header facts and totals come first, then the frames that carry an image, then
// entries holding only extensions, then the warnings. All of this goes through one writer into one
// shared string, which is emptied into a list of pieces between frames. The pieces reach the
// output only after the last file.
const char* const InfoUsage =
    "usage: zgif info FILE...\n"
    "\n"
    "Writes a JSON array with one object per file: the report's schema, version, logical screen,\n"
    "background index, aspect ratio, global colour table, file size in bytes, duration (the sum of the\n"
    "delays, in hundredths of a second), loop count (null without a loop block); for every frame its geometry, "
    "interlace flag, local colour table,\n"
    "transparency, delay, disposal and user input flag, and its extensions in file order; and the\n"
    "warnings raised while reading, in order. A file that cannot be read gets an \"error\" member; the\n"
    "other files are still reported, and the exit status is then 1. FILE \"-\" is standard input.\n"
    "Within one schema, members are only added, never changed or removed.\n";

// Takes the raw number from the file, so values outside the four named methods are possible and
// share one name. The number itself is written beside the name, which keeps them apart.
const char* DisposalName(unsigned method) {
    switch (method) {
        case dmNone: return "unspecified";
        case dmNoDisposal: return "keep";
        case dmBackground: return "background";
        case dmPrevious: return "previous";
        default: return "reserved";
    }
}

// Text that may hold any bytes: the text itself, and when it is not UTF-8 also its bytes in hex, so
// nothing is lost to the Latin-1 reading of the stray bytes.
void WriteText(TJsonWriter& json, const std::vector<std::string>& lines) {
    // The lines are joined with nothing between them, and line_lengths lets a consumer split them
    // again: "ab" and "cde" give "abcde" with lengths 2 and 3. The lengths count bytes as stored
    // in the file's lines, so they also fit the hex form, at two digits a byte.
    std::string text;
    for (const std::string& line : lines) text += line;
    json.Member("text", text);
    // The joined text is tested, not each line, so a character whose bytes are split across two
    // lines still counts as valid.
    if (!IsValidUtf8(text)) {
        static const char* const digits = "0123456789abcdef";
        std::string hex;
        // The unsigned type matters: a signed char of 0x80 or more would shift to a negative
        // index. Byte 0xE9 gives 14 and 9, hence "e9".
        for (unsigned char c : text) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        json.Member("hex", hex);
    }
    json.Key("line_lengths").BeginArray();
    for (const std::string& line : lines) json.Value(static_cast<uint64_t>(line.size()));
    json.EndArray();
}

// Writes one object whose other members depend on "type". The casts are tried in turn and the last
// branch takes whatever matched none, so every extension yields an entry and the arrays keep file
// order.
void WriteExtension(TJsonWriter& json, TGIFExtension& extension) {
    json.BeginObject();
    if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(&extension)) {
        json.Member("type", "graphic_control")
            .Member("block_size", gce->Record()[0])
            .Member("disposal", gce->DisposalMethod())
            .Member("disposal_name", DisposalName(gce->DisposalMethod()))
            .Member("user_input", gce->UserInputFlag())
            .Member("transparent", gce->TransparencyFlag())
            .Member("transparent_index", gce->TransparentIndex())
            .Member("delay", gce->DelayTime());
    } else if (auto* comment = dynamic_cast<TGIFCommentExtension*>(&extension)) {
        json.Member("type", "comment");
        WriteText(json, comment->TextLines);
    } else if (auto* text = dynamic_cast<TGIFTextExtension*>(&extension)) {
        json.Member("type", "plain_text")
            .Member("left", text->Left())
            .Member("top", text->Top())
            .Member("grid_width", text->GridWidth())
            .Member("grid_height", text->GridHeight())
            .Member("cell_width", text->CharWidth())
            .Member("cell_height", text->CharHeight())
            .Member("foreground_index", text->ForegroundColorIndex())
            .Member("background_index", text->BackgroundColorIndex());
        WriteText(json, text->TextLines);
    } else if (auto* app = dynamic_cast<TGIFApplicationExtension*>(&extension)) {
        json.Member("type", "application")
            .Member("identifier", app->Identifier())
            .Member("authentication", app->Authentication());
        // Tested inside the application branch, so a loop block still gets its identifier and
        // authentication. A buffering size of 0 is left out.
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(app)) {
            json.Member("loop_count", loop->LoopCount);
            if (loop->BufferingSize) json.Member("buffering_size", static_cast<uint64_t>(loop->BufferingSize));
        } else if (auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(app)) {
            // Only the sizes of the blocks are reported, not their contents.
            json.Key("raw_block_sizes").BeginArray();
            for (const TGIFBlock& block : unknown->RawBlocks) json.Value(block.Size());
            json.EndArray();
        }
    } else {
        json.Member("type", "other").Member("label", extension.ExtensionLabel());
    }
    json.EndObject();
}

void WriteExtensions(TJsonWriter& json, TGIFSubImage& frame) {
    json.Key("extensions").BeginArray();
    TGIFExtensionList& extensions = frame.Extensions();
    for (int i = 0; i < extensions.Count(); ++i) WriteExtension(json, *extensions.Extension(i));
    json.EndArray();
}

void WriteFrame(TJsonWriter& json, TGIFSubImage& frame, int number) {
    const uint8_t flags = frame.DescriptorFlags();
    // Width and height are the file's own, so a frame the reader stretched over the screen still
    // shows its 0 here. The sorted bit counts only together with the table bit; set without a
    // table, it reports false.
    json.BeginObject()
        .Member("frame", number)
        .Member("left", frame.Left())
        .Member("top", frame.Top())
        .Member("width", frame.FileWidth())
        .Member("height", frame.FileHeight())
        .Member("interlaced", frame.Interlaced())
        .Member("local_color_table_size", frame.LocalColorTable().EntryCount())
        .Member("local_color_table_sorted", (flags & GIFHasLocalColorTable) && (flags & GIFLocalColorTableSorted));
    // Timing and transparency come from the frame's first graphic control extension, as drawing uses it.
    if (TGIFGraphicControlExtension* gce = frame.ControlExtension()) {
        json.Member("transparent", gce->TransparencyFlag());
        // With the flag off the index means nothing, so it is null here; the stored value still
        // appears in the frame's extensions entry.
        if (gce->TransparencyFlag())
            json.Member("transparent_index", gce->TransparentIndex());
        else
            json.NullMember("transparent_index");
        json.Member("delay", gce->DelayTime())
            .Member("disposal", gce->DisposalMethod())
            .Member("user_input", gce->UserInputFlag());
    } else {
        // The same members as in the other branch, so each frame has one shape. A null delay means
        // no control extension, which differs from a delay of 0.
        json.Member("transparent", false)
            .NullMember("transparent_index")
            .NullMember("delay")
            .NullMember("disposal")
            .NullMember("user_input");
    }
    WriteExtensions(json, frame);
    json.EndObject();
}

void WriteWarnings(TJsonWriter& json, const std::vector<TReadWarning>& warnings) {
    json.Key("warnings").BeginArray();
    for (const TReadWarning& warning : warnings)
        json.BeginObject()
            .Member("message", warning.Message)
            .Member("source", warning.Source)
            .Member("frames_read", warning.FramesRead)
            .EndObject();
    json.EndArray();
}

// The report's layout: members are only ever added within one schema; one that changes or goes
// raises it.
constexpr int InfoSchema = 1;

// The first loop block in file order, as the painter takes it.
TGIFAppExtNSLoop* FirstLoop(TGIFImageList& list) {
    // Entries without an image are searched too, since a loop block may stand in one. The pointer
    // is borrowed from the document and must not outlive it.
    for (int i = 0; i < list.Count(); ++i) {
        TGIFExtensionList& extensions = list.Frame(i)->Extensions();
        for (int k = 0; k < extensions.Count(); ++k)
            if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extensions.Extension(k))) return loop;
    }
    return nullptr;
}

// Calls cut after each frame, where the text written so far may be put aside.
void WriteFile(TJsonWriter& json, const std::string& path, TLoadedGif& gif, const std::function<void()>& cut) {
    // Written before the error test, so a failed file can be identified as well.
    json.BeginObject().Member("file", path).Member("schema", InfoSchema);
    // Frames read before the failure are not reported, but the warnings are, since they may help
    // explain it.
    if (!gif.Error.empty()) {
        json.Member("error", gif.Error);
        WriteWarnings(json, gif.Warnings);
        json.EndObject();
        return;
    }
    TGIFImage& document = *gif.Document;
    const TGIFHeader& header = document.Header();
    const uint8_t packed = header.PackedFields;
    // Color resolution is stored as one less than its value: packed 0xF7 masks to 0x70, shifts to
    // 7 and reports 8.
    json.Member("version", gif.Version)
        .Member("screen_width", header.LogicalScreenWidth)
        .Member("screen_height", header.LogicalScreenHeight)
        .Member("color_resolution", ((packed & GIFColorResolutionMask) >> 4) + 1)
        .Member("background_index", header.BackgroundColorIndex)
        .Member("aspect_ratio", header.PixelAspectRatio)
        .Member("global_color_table_size", header.GlobalColorTable().EntryCount())
        .Member("global_color_table_sorted", (packed & GIFHasGlobalColorTable) && (packed & GIFGlobalColorTableSorted));
    // A stored 0 means that no ratio is given, so the member is left out. A stored 49 gives (49 +
    // 15) / 64 = 1.0, square pixels.
    if (header.PixelAspectRatio) json.Member("pixel_aspect", (header.PixelAspectRatio + 15) / 64.0);

    // The frame count stands before the frames, and the extensions with no image after them all.
    TGIFImageList& list = document.Images();
    // Both totals take image frames only. Delays of 10, none and 5 add up to 15.
    int count = 0;
    uint64_t duration = 0;
    for (int i = 0; i < list.Count(); ++i) {
        TGIFSubImage& frame = *list.Frame(i);
        if (!HasImage(frame)) continue;
        ++count;
        if (TGIFGraphicControlExtension* gce = frame.ControlExtension()) duration += gce->DelayTime();
    }
    // The error return above ensures the file was opened, so the initial -1, which this cast would
    // make huge, is gone.
    json.Member("file_size", static_cast<uint64_t>(gif.FileSize)).Member("duration", duration);
    if (TGIFAppExtNSLoop* loop = FirstLoop(list))
        json.Member("loop_count", loop->LoopCount);
    else
        json.NullMember("loop_count");
    json.Member("frame_count", count).Key("frames").BeginArray();
    int number = 0;
    // The number advances on image frames only, so an image, a bare entry and an image become
    // frames 0 and 1, matching the names zgif frames gives its files.
    for (int i = 0; i < list.Count(); ++i) {
        TGIFSubImage& frame = *list.Frame(i);
        if (!HasImage(frame)) continue;
        WriteFrame(json, frame, number++);
        cut();
    }
    json.EndArray();
    if (count < list.Count()) {
        // Extensions with no image after them; they belong to no frame a viewer would show.
        json.Key("extensions_without_image").BeginArray();
        // Reused as the count of image frames passed so far. A bare entry after two images gets
        // after_frame 1; one before the first image gets null.
        number = 0;
        for (int i = 0; i < list.Count(); ++i) {
            TGIFSubImage& frame = *list.Frame(i);
            if (HasImage(frame)) {
                ++number;
                continue;
            }
            json.BeginObject();
            if (number > 0)
                json.Member("after_frame", number - 1);
            else
                json.NullMember("after_frame");
            WriteExtensions(json, frame);
            json.EndObject();
        }
        json.EndArray();
    }
    WriteWarnings(json, gif.Warnings);
    json.EndObject();
}

}  // namespace

// Arguments are all checked before any file is read, so bad usage leaves the output stream empty.
// A file that fails only changes the final status.
int InfoCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> files;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && (arg == "--help" || arg == "-h")) {
            out << InfoUsage;
            return ZgifOk;
        }
        if (options && arg == "--") {
            options = false;
            continue;
        }
        // A lone "-" is one character long, so it passes as a file name, as does anything after
        // "--".
        if (options && arg.size() > 1 && arg[0] == '-') {
            err << "zgif info: unknown option '" << arg << "'\n" << InfoUsage;
            return ZgifBadUsage;
        }
        files.push_back(arg);
    }
    if (files.empty()) {
        err << "zgif info: no file given\n" << InfoUsage;
        return ZgifBadUsage;
    }
    int status = ZgifOk;
    // The report is written as the files are read, and given out after the last one, once the errors
    // have gone to their own stream. It is kept in pieces, so that a long report is never copied
    // to grow its store.
    constexpr size_t Piece = 32 * 1024;
    std::vector<std::string> pieces;
    std::string text;
    // The extra room is for the frame that carries the text past the limit, as the size is tested
    // only between frames. A longer one just makes the string grow.
    text.reserve(Piece + 4096);
    // The writer appends to this string for the whole run, so the string must outlive it and be
    // emptied in place.
    TJsonWriter report(text);
    report.BeginArray();
    for (const std::string& path : files) {
        // The report needs no pixels.
        TLoadedGif gif = LoadGif(path, false);
        if (!gif.Error.empty()) {
            err << "zgif info: " << path << ": " << gif.Error << '\n';
            status = ZgifFailed;
        }
        WriteFile(report, path, gif, [&] {
            if (text.size() < Piece) return;
            // Copied rather than moved, so the string can keep its reserved store for the next
            // piece. At 40000 bytes the text is put aside here; at 20000 it stays.
            pieces.push_back(text);
            text.clear();
        });
    }
    report.EndArray();
    text += '\n';
    // Takes whatever followed the last cut, which for a short report is all of it. Piece borders
    // may fall inside a file's object, so the pieces form valid JSON only when written together in
    // order.
    pieces.push_back(std::move(text));
    for (const std::string& piece : pieces) out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
    return status;
}

}  // namespace zandrel
