// zgif optimize: a GIF made smaller by the library's whole-document optimisation, picture kept.
#include <algorithm>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "frames/AnimationOptimizer.h"
#include "frames/LossyLZW.h"
#include "platform/Errors.h"
#include "platform/Streams.h"
#include "tools/zgif/FileOutput.h"
#include "tools/zgif/GifFile.h"
#include "tools/zgif/StandardStreams.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

namespace {

// The bound 200 is spelled out here while the parser checks MaxLossiness, so the two have to
// change together.
const char* const OptimizeUsage =
    "usage: zgif optimize IN OUT [--crop] [--merge] [--drop] [--sort] [--lossy N]\n"
    "       zgif optimize IN -o OUT [--crop] [--merge] [--drop] [--sort] [--lossy N]\n"
    "\n"
    "Reads the GIF file IN and writes it to OUT made smaller, showing the same pictures. Without\n"
    "options every step is taken; with some, only those. A failure leaves any earlier OUT as it was.\n"
    "IN or OUT \"-\" is standard input or output.\n"
    "\n"
    "  --crop    crop transparent borders, delete frames that become empty\n"
    "  --merge   make pixels that repeat the picture beneath transparent\n"
    "  --drop    drop unused transparency, needless disposal, comments, text and unknown\n"
    "            application blocks, needless control blocks, empty frames\n"
    "  --sort    sort every colour table by use\n"
    "  --lossy N also let pixels show nearby colours where that compresses better: N from 0\n"
    "            (lossless, the default) to 200; no pixel then shows a colour more than N * 0.21\n"
    "            from its own (the straight-line distance of red, green and blue, from 0 to 255)\n";

// Returns the exit code, so that a parsing step can report and leave in one statement.
int Usage(std::ostream& err, const std::string& message) {
    err << "zgif optimize: " << message << '\n' << OptimizeUsage;
    return ZgifBadUsage;
}

}  // namespace

// Command line mistakes return ZgifBadUsage before any file is opened; a GIF that cannot be read,
// processed or written returns ZgifFailed.
int OptimizeCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    uint8_t options = 0;
    int lossiness = 0;
    std::vector<std::string> operands;
    std::optional<std::string> outputGiven;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" is shorter than two characters and so counts as an operand, which is how the
        // standard streams are named.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "-o" || arg == "--output") {
            // The next argument is taken as the file even when it begins with a dash, so "-o -"
            // means standard output.
            if (i + 1 >= args.size() || args[i + 1].empty()) return Usage(err, "option -o needs a file");
            outputGiven = args[++i];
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
        } else if (arg == "--lossy" || arg.rfind("--lossy=", 0) == 0) {
            std::string value;
            if (arg == "--lossy") {
                if (i + 1 >= args.size()) return Usage(err, "option --lossy needs a value");
                value = args[++i];
            } else {
                // 8 is the length of "--lossy=".
                value = arg.substr(8);
            }
            // The order of the tests matters: std::stoi sees only one to three digits, so it can
            // neither throw nor overflow. "007" passes as 7, while "0200" is refused for its
            // length.
            if (value.empty() || value.size() > 3 ||
                !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                std::stoi(value) > MaxLossiness)
                return Usage(err, "lossiness must be 0 to " + std::to_string(MaxLossiness) + ", not '" + value + "'");
            lossiness = std::stoi(value);
        } else {
            return Usage(err, "unknown option '" + arg + "'");
        }
    }
    // Added after the loop so that it ends up second wherever -o stood: "-o OUT IN" still gives
    // IN, then OUT. With two plain operands as well there are three, which the next check refuses.
    if (outputGiven) operands.push_back(*outputGiven);
    if (operands.size() != 2) return Usage(err, "expected IN and OUT");
    // --lossy sets no step bit, so "--lossy 40" alone still takes all four steps.
    if (options == 0)
        options = OptimizeOptions::CropFrames | OptimizeOptions::MergeFrames | OptimizeOptions::DropRedundant |
                  OptimizeOptions::SortColorTables;
    const std::string& input = operands[0];
    const std::string& output = operands[1];

    const std::string inputName = DisplayName(input, false);
    const bool warn = ZgifVerbosity != TZgifVerbosity::Quiet;

    // Each frame's own data is kept, for the frames that the steps cannot make smaller.
    TLoadedGif gif = LoadGif(input, true, true);
    // Printed ahead of the error check, so that warnings gathered before a fatal error are still
    // shown. Quiet mode drops warnings but not errors.
    if (warn)
        for (const TReadWarning& warning : gif.Warnings)
            err << "zgif optimize: " << inputName << ": warning: " << warning.Message << '\n';
    if (!gif.Error.empty()) {
        err << "zgif optimize: " << inputName << ": " << gif.Error << '\n';
        return ZgifFailed;
    }
    TGIFImage& document = *gif.Document;
    // Covers warnings raised from here on. They are only printed, not added to gif.Warnings, so
    // they have no say in whether the original bytes may be kept below. The captured locals are
    // declared before gif and therefore outlive the document.
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        if (warn) err << "zgif optimize: " << inputName << ": warning: " << message << '\n';
    };
    try {
        if (document.IsEmpty()) throw Exception("the GIF file has no frames");
        // Taken before the steps run, since they may delete frames.
        const int framesBefore = document.Images().Count();
        TAnimationOptimizerOptions optimizer;
        optimizer.Steps = options;
        OptimizeAnimation(document, optimizer);
        // Comes after the steps, so it works on the frames as they left them. Lossiness is 0
        // unless --lossy was given.
        MakeDocumentLossy(document, lossiness);
        TMemoryStream stream;
        document.SaveToStream(stream);
        // The file as it came is never beaten by a larger one; a file read with warnings is written
        // anew all the same, since its own bytes are what the warnings were about. Standard input
        // cannot be read twice: its bytes were kept when it was read.
        TMemoryStream original;
        if (gif.Warnings.empty()) {
            if (IsStandardStream(input))
                original.WriteBuffer(gif.Bytes.data(), static_cast<int64_t>(gif.Bytes.size()));
            else
                original.LoadFromFile(input);
        }
        // An empty original means that the file was read with warnings, so the new bytes are used
        // whatever their size. On a tie the original wins: 1000 bytes against 1000 keeps the file
        // as it came.
        const bool keepOriginal = original.Size() > 0 && original.Data().size() <= stream.Data().size();
        const std::vector<uint8_t>& written = keepOriginal ? original.Data() : stream.Data();
        // The first write to the output: a failure in any earlier step jumps to the handler below
        // with OUT untouched.
        WriteWholeFile(output, written, out);
        // The summary is a result, unless standard output carries the file itself.
        std::ostream& summary = IsStandardStream(output) ? err : out;
        // When the original is kept, the document's reduced frame count does not describe the file
        // written, so the earlier count is shown on both sides, such as "12 of 12 frames".
        if (warn)
            summary << DisplayName(output, true) << ": " << written.size() << " bytes, "
                    << (keepOriginal ? framesBefore : document.Images().Count()) << " of " << framesBefore
                    << " frames\n";
    } catch (const std::exception& e) {
        // Both names are given because the failure may come from reading the input again or from
        // writing the output.
        err << "zgif optimize: " << inputName << " to " << DisplayName(output, true) << ": " << e.what() << '\n';
        return ZgifFailed;
    }
    return ZgifOk;
}

}  // namespace zandrel
