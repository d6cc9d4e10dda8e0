// zgif optimize: a GIF made smaller by the library's whole-document optimisation, picture kept.
#include <ostream>
#include <string>

#include "colour/ColorReduction.h"
#include "colour/DocumentOptimizer.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tools/zgif/FileOutput.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/Zgif.h"

namespace {

const char* const OptimizeUsage =
    "usage: zgif optimize IN OUT [--crop] [--merge] [--drop] [--sort]\n"
    "\n"
    "Reads the GIF file IN and writes it to OUT made smaller, showing the same pictures. Without\n"
    "options every step is taken; with some, only those. A failure leaves any earlier OUT as it was.\n"
    "\n"
    "  --crop    crop transparent borders, delete frames that become empty\n"
    "  --merge   make pixels that repeat the picture beneath transparent\n"
    "  --drop    drop unused transparency, needless disposal, comments, text and unknown\n"
    "            application blocks, needless control blocks, empty frames\n"
    "  --sort    sort every colour table by use\n";

int Usage(std::ostream& err, const std::string& message) {
    err << "zgif optimize: " << message << '\n' << OptimizeUsage;
    return ZgifBadUsage;
}

}  // namespace

int OptimizeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    uint8_t options = 0;
    std::vector<std::string> operands;
    bool optionsEnd = false;
    for (const std::string& arg : args) {
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "--help" || arg == "-h") {
            out << OptimizeUsage;
            return ZgifOk;
        } else if (arg == "--crop") {
            options |= OptimizeOptions::CropFrames;
        } else if (arg == "--merge") {
            options |= OptimizeOptions::MergeFrames;
        } else if (arg == "--drop") {
            options |= OptimizeOptions::DropRedundant;
        } else if (arg == "--sort") {
            options |= OptimizeOptions::SortColorTables;
        } else {
            return Usage(err, "unknown option '" + arg + "'");
        }
    }
    if (operands.size() != 2) return Usage(err, "expected IN and OUT");
    if (options == 0)
        options = OptimizeOptions::CropFrames | OptimizeOptions::MergeFrames | OptimizeOptions::DropRedundant | OptimizeOptions::SortColorTables;
    const std::string& input = operands[0];
    const std::string& output = operands[1];

    TLoadedGif gif = LoadGif(input);
    for (const TReadWarning& warning : gif.Warnings) err << "zgif optimize: " << input << ": warning: " << warning.Message << '\n';
    if (!gif.Error.empty()) {
        err << "zgif optimize: " << input << ": " << gif.Error << '\n';
        return ZgifFailed;
    }
    TGIFImage& document = *gif.Document;
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        err << "zgif optimize: " << input << ": warning: " << message << '\n';
    };
    try {
        if (document.IsEmpty()) throw Exception("the GIF file has no frames");
        const int framesBefore = document.Images().Count();
        document.OptimizeDocument(options, TReductionMethod::KeepTrueColor, TDitherStyle::NearestColor, 8);
        TMemoryStream stream;
        document.SaveToStream(stream);
        TFileBatch batch;
        batch.Add(output, stream.Data());
        batch.Commit();
        out << output << ": " << stream.Data().size() << " bytes, " << document.Images().Count() << " of " << framesBefore << " frames\n";
    } catch (const std::exception& e) {
        err << "zgif optimize: " << input << " to " << output << ": " << e.what() << '\n';
        return ZgifFailed;
    }
    return ZgifOk;
}
