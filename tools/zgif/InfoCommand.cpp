// zgif info: the structure of GIF files as JSON.
#include <ostream>

#include "gif/GIFImage.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/Json.h"
#include "tools/zgif/Zgif.h"

namespace {

const char* const InfoUsage =
    "usage: zgif info FILE...\n"
    "\n"
    "Writes a JSON array with one object per file: version, logical screen, background index, aspect\n"
    "ratio, global colour table; for every frame its geometry, interlace flag, local colour table,\n"
    "transparency, delay, disposal and user input flag, and its extensions in file order; and the\n"
    "warnings raised while reading, in order. A file that cannot be read gets an \"error\" member; the\n"
    "other files are still reported, and the exit status is then 1.\n";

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
void SetText(TJson& object, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line;
    object.Set("text", text);
    if (!IsValidUtf8(text)) {
        static const char* const digits = "0123456789abcdef";
        std::string hex;
        for (unsigned char c : text) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        object.Set("hex", hex);
    }
    TJson blocks = TJson::Array();
    for (const std::string& line : lines) blocks.Push(static_cast<uint64_t>(line.size()));
    object.Set("line_lengths", std::move(blocks));
}

TJson DescribeExtension(TGIFExtension& extension) {
    TJson json = TJson::Object();
    if (auto* gce = dynamic_cast<TGIFGraphicControlExtension*>(&extension)) {
        json.Set("type", "graphic_control")
            .Set("block_size", gce->Record()[0])
            .Set("disposal", gce->DisposalMethod())
            .Set("disposal_name", DisposalName(gce->DisposalMethod()))
            .Set("user_input", gce->UserInputFlag())
            .Set("transparent", gce->TransparencyFlag())
            .Set("transparent_index", gce->TransparentIndex())
            .Set("delay", gce->DelayTime());
    } else if (auto* comment = dynamic_cast<TGIFCommentExtension*>(&extension)) {
        json.Set("type", "comment");
        SetText(json, comment->TextLines);
    } else if (auto* text = dynamic_cast<TGIFTextExtension*>(&extension)) {
        json.Set("type", "plain_text")
            .Set("left", text->Left())
            .Set("top", text->Top())
            .Set("grid_width", text->GridWidth())
            .Set("grid_height", text->GridHeight())
            .Set("cell_width", text->CharWidth())
            .Set("cell_height", text->CharHeight())
            .Set("foreground_index", text->ForegroundColorIndex())
            .Set("background_index", text->BackgroundColorIndex());
        SetText(json, text->TextLines);
    } else if (auto* app = dynamic_cast<TGIFApplicationExtension*>(&extension)) {
        json.Set("type", "application")
            .Set("identifier", app->Identifier())
            .Set("authentication", app->Authentication());
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(app)) {
            json.Set("loop_count", loop->LoopCount);
            if (loop->BufferingSize) json.Set("buffering_size", static_cast<uint64_t>(loop->BufferingSize));
        } else if (auto* unknown = dynamic_cast<TGIFUnknownAppExtension*>(app)) {
            TJson sizes = TJson::Array();
            for (const TGIFBlock& block : unknown->RawBlocks) sizes.Push(block.Size());
            json.Set("raw_block_sizes", std::move(sizes));
        }
    } else {
        json.Set("type", "other").Set("label", extension.ExtensionLabel());
    }
    return json;
}

TJson DescribeExtensions(TGIFSubImage& frame) {
    TJson list = TJson::Array();
    TGIFExtensionList& extensions = frame.Extensions();
    for (int i = 0; i < extensions.Count(); ++i) list.Push(DescribeExtension(*extensions.Extension(i)));
    return list;
}

TJson DescribeFrame(TGIFSubImage& frame, int number) {
    TJson json = TJson::Object();
    const uint8_t flags = frame.DescriptorFlags();
    json.Set("frame", number)
        .Set("left", frame.Left())
        .Set("top", frame.Top())
        .Set("width", frame.FileWidth())
        .Set("height", frame.FileHeight())
        .Set("interlaced", frame.Interlaced())
        .Set("local_color_table_size", frame.LocalColorTable().EntryCount())
        .Set("local_color_table_sorted", (flags & GIFHasLocalColorTable) && (flags & GIFLocalColorTableSorted));
    // Timing and transparency come from the frame's first graphic control extension, as drawing uses it.
    if (TGIFGraphicControlExtension* gce = frame.ControlExtension()) {
        json.Set("transparent", gce->TransparencyFlag())
            .Set("transparent_index", gce->TransparencyFlag() ? TJson(gce->TransparentIndex()) : TJson())
            .Set("delay", gce->DelayTime())
            .Set("disposal", gce->DisposalMethod())
            .Set("user_input", gce->UserInputFlag());
    } else {
        json.Set("transparent", false)
            .Set("transparent_index", TJson())
            .Set("delay", TJson())
            .Set("disposal", TJson())
            .Set("user_input", TJson());
    }
    json.Set("extensions", DescribeExtensions(frame));
    return json;
}

TJson DescribeWarnings(const std::vector<TReadWarning>& warnings) {
    TJson list = TJson::Array();
    for (const TReadWarning& warning : warnings)
        list.Push(TJson::Object()
                      .Set("message", warning.Message)
                      .Set("source", warning.Source)
                      .Set("frames_read", warning.FramesRead));
    return list;
}

TJson DescribeFile(const std::string& path, TLoadedGif& gif) {
    TJson json = TJson::Object();
    json.Set("file", path);
    if (!gif.Error.empty()) {
        json.Set("error", gif.Error).Set("warnings", DescribeWarnings(gif.Warnings));
        return json;
    }
    TGIFImage& document = *gif.Document;
    const TGIFHeader& header = document.Header();
    const uint8_t packed = header.PackedFields;
    json.Set("version", gif.Version)
        .Set("screen_width", header.LogicalScreenWidth)
        .Set("screen_height", header.LogicalScreenHeight)
        .Set("color_resolution", ((packed & GIFColorResolutionMask) >> 4) + 1)
        .Set("background_index", header.BackgroundColorIndex)
        .Set("aspect_ratio", header.PixelAspectRatio)
        .Set("global_color_table_size", header.GlobalColorTable().EntryCount())
        .Set("global_color_table_sorted", (packed & GIFHasGlobalColorTable) && (packed & GIFGlobalColorTableSorted));
    if (header.PixelAspectRatio) json.Set("pixel_aspect", (header.PixelAspectRatio + 15) / 64.0);

    TJson frames = TJson::Array();
    TJson loose = TJson::Array();
    TGIFImageList& list = document.Images();
    int number = 0;
    for (int i = 0; i < list.Count(); ++i) {
        TGIFSubImage& frame = *list.Frame(i);
        if (HasImage(frame)) {
            frames.Push(DescribeFrame(frame, number++));
        } else {
            // Extensions with no image after them; they belong to no frame a viewer would show.
            loose.Push(TJson::Object()
                           .Set("after_frame", number > 0 ? TJson(number - 1) : TJson())
                           .Set("extensions", DescribeExtensions(frame)));
        }
    }
    json.Set("frame_count", number).Set("frames", std::move(frames));
    if (loose.Size() > 0) json.Set("extensions_without_image", std::move(loose));
    json.Set("warnings", DescribeWarnings(gif.Warnings));
    return json;
}

}  // namespace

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
    TJson report = TJson::Array();
    for (const std::string& path : files) {
        // The report needs no pixels.
        TLoadedGif gif = LoadGif(path, false);
        if (!gif.Error.empty()) {
            err << "zgif info: " << path << ": " << gif.Error << '\n';
            status = ZgifFailed;
        }
        report.Push(DescribeFile(path, gif));
    }
    report.Dump(out);
    return status;
}
