// zgif render: the picture after each frame as the animation painter composes it on the logical screen.
#include <filesystem>
#include <memory>
#include <ostream>

#include "frames/GIFPainter.h"
#include "gif/GIFPixelBudget.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Errors.h"
#include "platform/Interrupts.h"
#include "platform/Streams.h"
#include "tools/zgif/FileOutput.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/StandardStreams.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

namespace {

const char* const RenderUsage =
    "usage: zgif render FILE DIR [--frames N]\n"
    "\n"
    "Plays the GIF file FILE as its viewer would, without waiting for the delays, and writes the\n"
    "picture of the whole logical screen after each frame into the folder DIR (made when missing) as\n"
    "a 24-bit BMP: disposal methods applied, transparent pixels showing what is beneath, the area no\n"
    "frame has covered in the file's background colour. Without --frames the animation is played once;\n"
    "with --frames N exactly N pictures are written, the animation starting over as often as needed.\n"
    "The files are named NAME-K.bmp, NAME being FILE's name without extension and K the picture number\n"
    "from 0, and their paths are printed one a line. Either all files are written or none.\n";

// The path library puts a separator in only where the folder lacks one, so "out" and "out/" name
// the same file.
std::string JoinPath(const std::string& folder, const std::string& name) {
    return (std::filesystem::path(folder) / name).string();
}

// Digits only, so signs and spaces fail. The limit of nine characters keeps std::stoi within a
// 32-bit int, 999999999 being the largest value. Leading zeros pass, so "007" gives 7, while "0"
// is stored in count and still answers false.
bool ParseCount(const std::string& text, int& count) {
    if (text.empty() || text.size() > 9) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    count = std::stoi(text);
    return count > 0;
}

}  // namespace

int RenderCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> operands;
    int pictures = 0;  // 0: one pass
    bool options = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (options && (arg == "--help" || arg == "-h")) {
            out << RenderUsage;
            return ZgifOk;
        }
        if (options && arg == "--") {
            options = false;
            continue;
        }
        if (options && (arg == "--frames" || arg.rfind("--frames=", 0) == 0)) {
            std::string value;
            if (arg == "--frames") {
                if (i + 1 >= args.size()) {
                    err << "zgif render: --frames needs a number\n" << RenderUsage;
                    return ZgifBadUsage;
                }
                value = args[++i];
            } else {
                value = arg.substr(9);
            }
            if (!ParseCount(value, pictures)) {
                err << "zgif render: --frames wants a whole number from 1, not '" << value << "'\n" << RenderUsage;
                return ZgifBadUsage;
            }
            continue;
        }
        if (options && arg.size() > 1 && arg[0] == '-') {
            err << "zgif render: unknown option '" << arg << "'\n" << RenderUsage;
            return ZgifBadUsage;
        }
        operands.push_back(arg);
    }
    if (operands.size() != 2) {
        err << "zgif render: expected FILE and DIR\n" << RenderUsage;
        return ZgifBadUsage;
    }
    const std::string& path = operands[0];
    const std::string& folder = operands[1];

    const bool warn = ZgifVerbosity != TZgifVerbosity::Quiet;
    TLoadedGif gif = LoadGif(path);
    if (warn)
        for (const TReadWarning& warning : gif.Warnings)
            err << "zgif render: " << path << ": warning: " << warning.Message << '\n';
    if (!gif.Error.empty()) {
        err << "zgif render: " << path << ": " << gif.Error << '\n';
        return ZgifFailed;
    }
    TGIFImage& document = *gif.Document;
    document.DisplayOptions &= static_cast<uint16_t>(~goDitherOutput);
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        if (warn) err << "zgif render: " << path << ": warning: " << message << '\n';
    };
    int imageCount = 0;
    for (int i = 0; i < document.Images().Count(); ++i) imageCount += HasImage(*document.Images().Frame(i));
    if (imageCount == 0) {
        err << "zgif render: " << path << ": the file has no frames\n";
        return ZgifFailed;
    }
    const int width = document.Width(), height = document.Height();
    if (width == 0 || height == 0) {
        err << "zgif render: " << path << ": the logical screen is empty\n";
        return ZgifFailed;
    }
    try {
        document.PixelBudget.CheckSurface(width, height, "Logical screen");
    } catch (const std::exception& e) {
        err << "zgif render: " << path << ": " << e.what() << '\n';
        return ZgifFailed;
    }

    // Every picture shows the whole screen, and a file of a few bytes can hold many frames of one
    // pixel on a large screen. Each frame's pixels pay for as many pictured pixels as one LZW code can
    // fill; what the frames do not pay for counts against the pixel limit, so the folder never fills
    // with gigabytes that no data in the file stands for. Counted ahead for the pictures to come, so
    // that such a file is refused before the screen is made, and again as each is painted.
    TGIFPixelBudget pictured(document.PixelBudget.Limit());
    auto charge = [&](const TGIFSubImage& painted, TGIFPixelBudget& budget) {
        const int64_t paidFor =
            static_cast<int64_t>(PixelStoreSize(painted.Width(), painted.Height()) * GIFMaxPixelsPerCode);
        budget.ChargeUnfilled(static_cast<int64_t>(PixelStoreSize(width, height)) - paidFor, width, height, "Picture");
    };
    try {
        TGIFPixelBudget ahead(document.PixelBudget.Limit());
        int counted = 0;
        for (int i = 0; i < document.Images().Count() && !document.Images().Frame(i)->Empty(); ++i) {
            if (pictures > 0 && counted >= pictures) break;
            charge(*document.Images().Frame(i), ahead);
            ++counted;
        }
        // Passes that cost more than they pay for add up: the last picture asked for decides.
        if (pictures > counted && counted > 0 && ahead.Unfilled() > 0) {
            const int64_t passes = pictures / counted;
            if (ahead.Unfilled() > document.PixelBudget.Limit() / passes)
                ahead.ChargeUnfilled(ahead.Unfilled() * (passes - 1), width, height, "Picture");
        }
    } catch (const std::exception& e) {
        err << "zgif render: " << path << ": " << e.what() << '\n';
        return ZgifFailed;
    }

    // Frames read from standard input are named after it.
    const std::string stem = IsStandardStream(path) ? "stdin" : std::filesystem::path(path).stem().string();
    std::vector<std::string> names;
    bool madeFolder = false;
    // An interruption before every file is in place takes the folder made for them too.
    std::unique_ptr<TRemovedOnInterrupt> madeGuard;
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
        TBitmap screen(width, height, pf24bit);
        TCanvas& canvas = screen.Canvas();
        // What the painter takes for the background, so the area no frame covers shows it too.
        canvas.BrushColor = document.GlobalColorTable().EntryCount() > 0 ? document.BackgroundColor() : clWhite;
        canvas.FillRect(Rect(0, 0, width, height));

        TFileBatch batch;
        TVirtualPainterClock clock;
        document.PainterClock = &clock;
        document.AfterPaintHandler = [&](TGIFPainter* painter) {
            charge(*document.Images().Frame(painter->ActiveImage), pictured);
            TMemoryStream stream;
            screen.SaveToStream(stream);
            names.push_back(JoinPath(folder, stem + "-" + std::to_string(names.size()) + ".bmp"));
            batch.Add(names.back(), stream.Data());
            if (pictures > 0 && static_cast<int>(names.size()) >= pictures) painter->Stop();
        };
        uint16_t painting = goUseTransparency | goPlayAnimation;
        if (pictures > 0) painting |= goRepeatAnimation | goLoopForever;
        document.StartPainter(nullptr, canvas, painting, Rect(0, 0, width, height));
        document.AfterPaintHandler = nullptr;
        if (names.empty()) throw Exception("no frame was painted");
        if (pictures > 0 && static_cast<int>(names.size()) < pictures)
            throw Exception("only " + std::to_string(names.size()) + " pictures could be painted");
        batch.Commit();
        if (madeGuard) madeGuard->Release();
    } catch (const std::exception& e) {
        if (madeFolder) {
            std::error_code ignored;
            std::filesystem::remove(folder, ignored);
        }
        err << "zgif render: " << path << ": " << e.what() << '\n';
        return ZgifFailed;
    }
    for (const std::string& name : names) out << name << '\n';
    return ZgifOk;
}

}  // namespace zandrel
