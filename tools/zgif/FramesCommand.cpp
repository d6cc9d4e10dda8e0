// zgif frames: every frame of a GIF as an 8-bit BMP of the frame's own size.
#include <filesystem>
#include <memory>
#include <ostream>

#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Interrupts.h"
#include "platform/Streams.h"
#include "tools/zgif/FileOutput.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/StandardStreams.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

namespace {

const char* const FramesUsage =
    "usage: zgif frames FILE DIR\n"
    "\n"
    "Writes every frame of the GIF file FILE into the folder DIR (made when missing) as an 8-bit BMP\n"
    "of the frame's own size: its colour indices with its active colour table (the local one, else the\n"
    "global one), before any composition. The files are named NAME-K.bmp, NAME being FILE's name\n"
    "without extension and K the frame number from 0, and their paths are printed one a line. Either\n"
    "all files are written or none.\n";

// With the system's own separator, so printed names look as the user would type them.
std::string JoinPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

}  // namespace

int FramesCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> operands;
    bool options = true;
    for (const std::string& arg : args) {
        if (options && (arg == "--help" || arg == "-h")) {
            out << FramesUsage;
            return ZgifOk;
        }
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && arg.size() > 1 && arg[0] == '-') {
            err << "zgif frames: unknown option '" << arg << "'\n" << FramesUsage;
            return ZgifBadUsage;
        }
        operands.push_back(arg);
    }
    if (operands.size() != 2) {
        err << "zgif frames: expected FILE and DIR\n" << FramesUsage;
        return ZgifBadUsage;
    }
    const std::string& path = operands[0];
    const std::string& folder = operands[1];

    const bool warn = ZgifVerbosity != TZgifVerbosity::Quiet;
    TLoadedGif gif = LoadGif(path);
    if (warn)
        for (const TReadWarning& warning : gif.Warnings)
            err << "zgif frames: " << path << ": warning: " << warning.Message << '\n';
    if (!gif.Error.empty()) {
        err << "zgif frames: " << path << ": " << gif.Error << '\n';
        return ZgifFailed;
    }
    TGIFImage& document = *gif.Document;
    // The frames' own indices and colours, not the 216-colour dithering meant for palette displays.
    document.DisplayOptions &= static_cast<uint16_t>(~goDitherOutput);
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        if (warn) err << "zgif frames: " << path << ": warning: " << message << '\n';
    };

    TGIFImageList& frames = document.Images();
    int imageCount = 0;
    for (int i = 0; i < frames.Count(); ++i) imageCount += HasImage(*frames.Frame(i));
    if (imageCount == 0) {
        err << "zgif frames: " << path << ": the file has no frames\n";
        return ZgifFailed;
    }

    // Frames read from standard input are named after it.
    const std::string stem = IsStandardStream(path) ? "stdin" : std::filesystem::path(path).stem().string();
    std::vector<std::string> names;
    bool madeFolder = false;
    // An interruption before every file is in place takes the folder made for them too.
    std::unique_ptr<TRemovedOnInterrupt> madeGuard;
    int number = 0;
    try {
        if (!DirectoryExists(folder)) {
            if (FileExists(folder)) throw Exception("\"" + folder + "\" is not a folder");
            // Registered before it is made: an interruption right after it is made takes it too.
            madeGuard = std::make_unique<TRemovedOnInterrupt>(folder, TRemovedOnInterrupt::TKind::Folder);
            if (!MakeFolder(folder)) {
                madeGuard.reset();
                throw Exception("Cannot create folder \"" + folder + "\"");
            }
            madeFolder = true;
        }
        // Each bitmap goes to its temporary file as soon as it is made, so memory holds one at a time.
        TFileBatch batch;
        for (int i = 0; i < frames.Count(); ++i) {
            TGIFSubImage& frame = *frames.Frame(i);
            if (!HasImage(frame)) continue;
            // Refused before rendering, which would otherwise build a large part of it first.
            if (PixelStoreSize(frame.Width(), frame.Height()) > static_cast<uint64_t>(BitmapPixelLimit()))
                throw Exception("frame " + std::to_string(number) + ": " + std::to_string(frame.Width()) + " x " +
                                std::to_string(frame.Height()) + " pixels is too large for a bitmap");
            TMemoryStream stream;
            try {
                TBitmap bitmap;
                bitmap.Assign(&frame);
                if (bitmap.PixelFormat() != pf8bit || bitmap.Width() != frame.Width() ||
                    bitmap.Height() != frame.Height())
                    throw Exception("the frame did not render as an 8-bit bitmap of its size");
                bitmap.SaveToStream(stream);
            } catch (const std::exception& e) {
                throw Exception("frame " + std::to_string(number) + ": " + e.what());
            }
            names.push_back(JoinPath(folder, stem + "-" + std::to_string(number) + ".bmp"));
            batch.Add(names.back(), stream.Data());
            ++number;
        }
        batch.Commit();
        if (madeGuard) madeGuard->Release();
    } catch (const std::exception& e) {
        // The batch has removed its temporary files; a folder made for them goes too.
        if (madeFolder) {
            std::error_code ignored;
            std::filesystem::remove(folder, ignored);
        }
        err << "zgif frames: " << path << ": " << e.what() << '\n';
        return ZgifFailed;
    }
    for (const std::string& name : names) out << name << '\n';
    return ZgifOk;
}

}  // namespace zandrel
