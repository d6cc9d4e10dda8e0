// zgif convert: a BMP or GIF file written as GIF with the library's settings.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "colour/ColorReduction.h"
#include "frames/AnimationEdit.h"
#include "frames/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Interrupts.h"
#include "platform/Streams.h"
#include "tools/zgif/BatchConvert.h"
#include "tools/zgif/StandardStreams.h"
#include "tools/zgif/TableMerge.h"
#include "tools/zgif/Zgif.h"

namespace zandrel {

namespace {

// Printed by --help to the normal output and by Usage after an error message. The numbers it lists
// for methods and dither styles are positions in MethodNames and DitherNames, so all three must
// change together.
const char* const ConvertUsage =
    "usage: zgif convert IN OUT [options]\n"
    "       zgif convert IN -o OUT [options]\n"
    "       zgif convert --out-dir DIR [--jobs N] [options] FILE...\n"
    "\n"
    "Reads IN, a BMP or GIF file (told apart by content), and writes OUT as GIF. A failed conversion\n"
    "leaves any earlier OUT as it was. IN or OUT \"-\" is standard input or output.\n"
    "\n"
    "With --out-dir, every FILE is written as DIR/NAME.gif (NAME is FILE's name without its extension),\n"
    "N files at a time (default: one per processor). A file that fails does not stop the others; the\n"
    "failures are listed at the end and the status is 1. On a terminal, standard error shows a progress\n"
    "line. DIR is made when it does not exist.\n"
    "\n"
    "Options (defaults are the converter's):\n"
    "  --method M      colour reduction for bitmaps of more than 8 bits per pixel; auto, a name or\n"
    "                  a number:\n"
    "                  auto (default) a picture of at most 256 colours keeps them exactly, one\n"
    "                       of more is reduced with OctreeWithSystemColors\n"
    "                  0 KeepTrueColor (at most 256 colours), 1 SystemColors20, 2 SystemHalftone,\n"
    "                  3 SystemGrays4, 4 BlackAndWhite, 5 GrayRamp256, 6 WebCube216,\n"
    "                  7 OctreeColors, 8 OctreeWithSystemColors (the converter's)\n"
    "  --dither D      0 NearestColor (default), 1 FloydSteinberg, 2 Stucki, 3 Sierra,\n"
    "                  4 JarvisJudiceNinke, 5 SteveArche, 6 Burkes\n"
    "  --bits N        colours 2^N for OctreeColors, N from 0 to 8 (default 8)\n"
    "  --interlace, --no-interlace\n"
    "                  store the frames interlaced or not (default: not for a BMP, as read for a GIF)\n"
    "  --rle, --lzw    image data run-length encoded (still LZW codes any decoder reads) or LZW\n"
    "                  compressed (default)\n"
    "  --optimize, --no-optimize\n"
    "                  merge the colour tables into one global table ordered by use and drop\n"
    "                  unused colours (default: on). A GIF whose frames show more colours than one\n"
    "                  table holds keeps its own tables, with a warning\n"
    "  --merge-lossy   merge a GIF's tables even then, the least used colours replaced by the\n"
    "                  nearest kept ones (what the converter does)\n"
    "  -o OUT          the output, in place of the second file name\n"
    "Reduction applies only to bitmaps; a GIF's frames keep their colour indices and colours unless\n"
    "an edit below changes them.\n"
    "\n"
    "Edits of the animation (frames are numbered from 0; a GIF or a bitmap alike):\n"
    "  --frames LIST   keep only these frames, in this order, as they were shown (what a dropped\n"
    "                  frame left on screen stays): numbers and ranges, such as 0-9,12,20-\n"
    "  --reverse       play the frames backwards\n"
    "  --delay CS      every frame's delay, in hundredths of a second (0 to 65535)\n"
    "  --delay K=CS    frame K's delay (after --frames and --reverse); may be repeated\n"
    "  --loop N|forever|none\n"
    "                  repeat N times after the first showing (1 to 65535), for ever, or play once\n"
    "  --colors N      at most N colours (2 to 256) in one table, chosen from what the frames show\n"
    "                  and dithered with --dither; a bitmap is reduced once, from its own colours,\n"
    "                  unless --method reduces it first\n"
    "  --resize WxH    a new size; --resize-width W or --resize-height H keep the proportions,\n"
    "                  --resize-fit WxH makes the picture as large as fits in WxH, --scale F\n"
    "                  multiplies both sides by F. Shrinking averages the pixels each new pixel\n"
    "                  covers; enlarging blends neighbouring pixels. The frames keep their delays and\n"
    "                  are reduced to the animation's own colours unless --colors says otherwise\n";

// The settled command line. One instance serves every file of a batch, so ConvertFile takes its
// own copy before it adjusts Interlace or Optimize for a single file.
struct TConvertOptions {
    // Unset means auto: lossless when the colours fit one table.
    std::optional<TReductionMethod> Method;
    // Used twice: for the reduction of a bitmap, and through Edit.Dither for a reduction that an
    // edit asks for.
    TDitherStyle Dither = TDitherStyle::NearestColor;
    int Bits = 8;
    // Unset leaves a GIF's frames as they were read and turns into false for a bitmap.
    std::optional<bool> Interlace;
    bool RunLength = false;
    bool Optimize = true;
    bool MergeLossy = false;
    // Serves only the notice that a GIF's frames are not reduced. It is also set by --method auto,
    // which leaves Method empty, so Method alone could not tell.
    bool ReductionGiven = false;  // --method or --bits
    bool DitherGiven = false;
    // Filled by ParseEdit, apart from Reverse and Dither, which ConvertCommand sets itself.
    TAnimationEdit Edit;
    // Its presence selects the mode with many files, where every operand is an input.
    std::optional<std::string> OutDir;
    // Unset means DefaultJobs decides.
    std::optional<unsigned> Jobs;
};

// The position of a name is the value that gets cast to TReductionMethod, so the order must follow
// that enumeration.
const char* const MethodNames[] = {"KeepTrueColor", "SystemColors20", "SystemHalftone",
                                   "SystemGrays4",  "BlackAndWhite",  "GrayRamp256",
                                   "WebCube216",    "OctreeColors",   "OctreeWithSystemColors"};
// As with the methods, the position becomes the TDitherStyle value.
const char* const DitherNames[] = {"NearestColor",      "FloydSteinberg", "Stucki", "Sierra",
                                   "JarvisJudiceNinke", "SteveArche",     "Burkes"};

// The sizes are compared first, which keeps equal from reading past the end of the shorter text.
// The casts to unsigned char are needed because tolower is undefined for negative values.
bool SameName(const std::string& a, const char* b) {
    const std::string other(b);
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// A whole decimal number in 0..limit.
std::optional<int> SmallNumber(const std::string& text, int limit) {
    // At most three digits, so stoi cannot overflow. Signs, blanks and an empty text are refused,
    // while leading zeros pass: 007 is 7.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = std::stoi(text);
    if (value > limit) return std::nullopt;
    return value;
}

// A member by name (any case) or number.
template <size_t N>
std::optional<int> Member(const std::string& text, const char* const (&names)[N]) {
    // The number is tried first. With nine names, 8 gives the last one; 9 is over the limit, is
    // then looked up as a name and matches none.
    if (auto number = SmallNumber(text, static_cast<int>(N) - 1)) return number;
    for (size_t i = 0; i < N; ++i)
        if (SameName(text, names[i])) return static_cast<int>(i);
    return std::nullopt;
}

enum class TInputKind { Bmp, Gif, Unknown };

// Looks at no more than the first seven bytes, so the eight that ConvertFile reads ahead are
// enough. Data too short for a signature is Unknown and not an error here.
TInputKind KindOf(const std::vector<uint8_t>& data) {
    const auto gifAt = [&](size_t at) {
        return data.size() >= at + 3 && std::toupper(data[at]) == 'G' && std::toupper(data[at + 1]) == 'I' &&
               std::toupper(data[at + 2]) == 'F';
    };
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') return TInputKind::Bmp;
    // The letters GIF are accepted at the start or four bytes in, in either case.
    if (gifAt(0) || gifAt(4)) return TInputKind::Gif;
    return TInputKind::Unknown;
}

// The frames' transparent entries, whose colour the optimiser does not keep: each transparent frame's
// colour before, to be put back after.
struct TTransparentColor {
    // Borrowed from the document, so an entry is of use only while the document and this frame
    // live.
    TGIFSubImage* Frame;
    TColor Color;
};

// Must run before OptimizeColorMaps, while the indices still name the old entries.
// RestoreTransparentColors looks each index up again afterwards, so only the frame and the colour
// are remembered.
std::vector<TTransparentColor> TransparentColors(TGIFImage& document) {
    std::vector<TTransparentColor> colors;
    TGIFImageList& frames = document.Images();
    for (int i = 0; i < frames.Count(); ++i) {
        TGIFSubImage* frame = frames.Frame(i);
        TGIFGraphicControlExtension* gce = frame->ControlExtension();
        // A transparent index past the table (gifsicle writes those) names no entry to keep.
        if (!frame->Transparent() || !gce || gce->TransparentIndex() >= frame->ActiveColorTable().EntryCount())
            continue;
        // Entries go in by frame order, which the restoring pass relies on when it walks
        // backwards.
        colors.push_back({frame, gce->TransparentRGB()});
    }
    return colors;
}

void RestoreTransparentColors(const std::vector<TTransparentColor>& colors) {
    // Backwards, so that the earliest frame writes last. If frames 0 and 2 share an entry, frame
    // 2's colour goes in first and frame 0's then replaces it.
    for (auto it = colors.rbegin(); it != colors.rend(); ++it) {
        TGIFGraphicControlExtension* gce = it->Frame->ControlExtension();
        TGIFColorMap& table = it->Frame->ActiveColorTable();
        // Frames that share a table share its transparent entry too; the first frame's colour wins.
        // A frame that shows no transparent pixel is no longer transparent, and the entry its index
        // now names is a colour it shows.
        if (gce && it->Frame->Transparent() && gce->TransparentIndex() < table.EntryCount())
            table.SetColorAt(gce->TransparentIndex(), it->Color & 0xFFFFFF);
    }
}

// The converter's reduction maps colours through a coarse cached lookup even when they would all fit
// one table; a picture that has at most 256 colours is written with exactly those instead.
TReductionMethod AutoMethod(const TBitmap& bitmap) {
    // Bitmaps of up to 8 bits return without counting, as the choice of method concerns only
    // deeper ones.
    const TPixelFormat format = bitmap.PixelFormat();
    if (format == pf1bit || format == pf4bit || format == pf8bit) return TReductionMethod::OctreeWithSystemColors;
    // A 24-bit bitmap is read where it is: a copy would share its pixels until the first row asked
    // for through a writable access, and then hold a whole second picture.
    TBitmap copy;
    // Points either to the caller's bitmap or to the local copy, so the loop below can always
    // count on three bytes a pixel.
    const TBitmap* pixels = &bitmap;
    if (format != pf24bit) {
        copy.Assign(&bitmap);
        copy.SetPixelFormat(pf24bit);
        pixels = &copy;
    }
    // One flag for each of the 2^24 possible colours. As vector<bool> packs its flags into bits,
    // this takes about 2 MB whatever the size of the picture.
    std::vector<bool> seen(size_t{1} << 24);
    int colours = 0;
    for (int y = 0; y < pixels->Height(); ++y) {
        const uint8_t* row = pixels->ScanLine(y);
        for (int x = 0; x < pixels->Width(); ++x, row += 3) {
            // The three bytes side by side make a distinct number for each colour: 1, 2, 3 gives 1
            // + 512 + 196608 = 197121. Which byte is red does not matter for counting.
            const size_t key = row[0] | (row[1] << 8) | (size_t{row[2]} << 16);
            if (seen[key]) continue;
            seen[key] = true;
            // Stops at the 257th colour, so a photograph is seldom read to its end. Exactly 256
            // colours still count as fitting.
            if (++colours > 256) return TReductionMethod::OctreeWithSystemColors;
        }
    }
    return TReductionMethod::KeepTrueColor;
}

// A whole decimal number in 1..limit (0..limit when zero is allowed).
std::optional<int> Count(const std::string& text, int limit, bool zero = false) {
    // Five digits at most keep stoi in range: 99999 is converted and then refused by the limit,
    // while a longer text is refused before it is converted.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int value = std::stoi(text);
    if (value > limit || (value == 0 && !zero)) return std::nullopt;
    return value;
}

// WxH, both sides 1 to 65535.
std::optional<std::pair<int, int>> SizeOf(const std::string& text) {
    // Splits at the first x: 320x240 gives 320 and 240. In 320x240x2 the second part is 240x2,
    // which is no number, so the whole text is refused, as is a missing side.
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    const auto width = Count(text.substr(0, x), 65535), height = Count(text.substr(x + 1), 65535);
    if (!width || !height) return std::nullopt;
    return std::pair{*width, *height};
}

// Takes one edit option into edit; answers what is wrong with it, empty when nothing is.
std::string ParseEdit(const std::string& option, const std::string& value, TAnimationEdit& edit) {
    // Claims the single resize slot. A second resize option is refused even when it repeats the
    // first, because the mode is no longer None. Callers check the value before they claim, so a
    // bad value is reported first.
    const auto resize = [&](TResizeMode mode) -> std::string {
        if (edit.Resize != TResizeMode::None)
            return "only one of --resize, --resize-width, --resize-height, --resize-fit and --scale";
        edit.Resize = mode;
        return {};
    };
    if (option == "--frames") {
        if (value.empty()) return "option --frames needs a list of frames";
        // Kept as text, since an open range such as 20- can only be resolved once a file's frame
        // count is known.
        edit.Frames = value;
    } else if (option == "--delay") {
        // Without an equals sign the value is a delay for every frame. 3=50 sets frame 3 to 50
        // hundredths; the delay is checked before the frame number.
        const size_t equals = value.find('=');
        const auto delay = Count(equals == std::string::npos ? value : value.substr(equals + 1), 65535, true);
        if (!delay) return "a delay must be 0 to 65535 hundredths of a second, not '" + value + "'";
        if (equals == std::string::npos) {
            edit.Delay = static_cast<uint16_t>(*delay);
        } else {
            const auto frame = Count(value.substr(0, equals), 65535, true);
            if (!frame) return "a frame number must be 0 or more, not '" + value.substr(0, equals) + "'";
            // Added to a list, so several single frames can be given beside the common delay.
            edit.FrameDelays.emplace_back(*frame, static_cast<uint16_t>(*delay));
        }
    } else if (option == "--loop") {
        if (SameName(value, "forever")) {
            // Zero stands for repeating for ever and an empty value for playing once. A typed 0 is
            // therefore not taken as a count: Count refuses it here and the user gets the message
            // below.
            edit.Loop = std::optional<uint16_t>(0);
        } else if (SameName(value, "none")) {
            edit.Loop = std::optional<uint16_t>();
        } else if (const auto loops = Count(value, 65535)) {
            edit.Loop = std::optional<uint16_t>(static_cast<uint16_t>(*loops));
        } else {
            return "a loop must be 1 to 65535, forever or none, not '" + value + "'";
        }
    } else if (option == "--colors") {
        // Count lets 1 through, so the lower bound needs its own test. As the least value is 2,
        // the rest of the code can read a Colors above 0 as a count that was given.
        const auto colours = Count(value, 256);
        if (!colours || *colours < 2) return "a colour count must be 2 to 256, not '" + value + "'";
        edit.Colors = *colours;
    } else if (option == "--resize" || option == "--resize-fit") {
        const auto size = SizeOf(value);
        if (!size) return "a size must be WxH, each side 1 to 65535, not '" + value + "'";
        if (std::string problem = resize(option == "--resize" ? TResizeMode::Exact : TResizeMode::Fit);
            !problem.empty())
            return problem;
        edit.Width = size->first;
        edit.Height = size->second;
    } else if (option == "--resize-width" || option == "--resize-height") {
        const auto side = Count(value, 65535);
        if (!side) return "a side must be 1 to 65535 pixels, not '" + value + "'";
        // Only the side that was named is stored; the mode tells the edit which of the two to use.
        const bool width = option == "--resize-width";
        if (std::string problem = resize(width ? TResizeMode::Width : TResizeMode::Height); !problem.empty())
            return problem;
        (width ? edit.Width : edit.Height) = *side;
    } else if (option == "--scale") {
        char* end = nullptr;
        const double scale = std::strtod(value.c_str(), &end);
        // Text left over after the number, as in 50%, is refused. Writing the test as !(scale > 0)
        // also catches a value that is not a number, which compares false with everything, and the
        // upper bound catches infinity.
        if (value.empty() || *end != '\0' || !(scale > 0) || scale > 65535)
            return "a scale must be a number above 0, not '" + value + "'";
        if (std::string problem = resize(TResizeMode::Scale); !problem.empty()) return problem;
        edit.Scale = scale;
    }
    return {};
}

// Returns the status so that a caller can report and leave in one statement.
int Usage(std::ostream& err, const std::string& message) {
    err << "zgif convert: " << message << '\n' << ConvertUsage;
    return ZgifBadUsage;
}

// One file; answers why it failed, empty on success. Options are a copy: a bitmap settles the
// interlace choice for itself.
std::string ConvertFile(const std::string& input, const std::string& output, TConvertOptions options, std::ostream& out,
                        std::ostream& err) {
    const std::string inputName = DisplayName(input, false);
    const bool warn = ZgifVerbosity != TZgifVerbosity::Quiet;
    TGIFImage document;
    // The handler refers to locals of this call, so it must not be used after the call returns.
    // The document is local too and goes first.
    document.WarningHandler = [&](TObject*, int, const std::string& message) {
        if (warn) err << "zgif convert: " << inputName << ": warning: " << message << '\n';
    };
    try {
        // A BMP file is read straight into its bitmap, as the converter reads it, not into memory
        // first: a large picture would otherwise be held twice while it is read.
        std::unique_ptr<TFileStream> file;
        // From the check of the first bytes on, an open file means a BMP still to be read from
        // disk. In every other case the data is in stream and file is null.
        TMemoryStream stream;
        if (IsStandardStream(input)) {
            stream = TMemoryStream(ReadWholeFile(input));
        } else {
            file = std::make_unique<TFileStream>(input, TFileMode::fmOpenReadShareDenyWrite);
            std::vector<uint8_t> head(8);
            // A file shorter than eight bytes shrinks head to what was read, so KindOf never
            // judges bytes that are not there.
            head.resize(static_cast<size_t>(file->Read(head.data(), static_cast<int64_t>(head.size()))));
            // Reading the first bytes moved the position, and both ways of loading start from the
            // beginning.
            file->Seek(0, TSeekOrigin::soBeginning);
            if (KindOf(head) != TInputKind::Bmp) {
                stream.LoadFromStream(*file);
                stream.Seek(0, TSeekOrigin::soBeginning);
                // Closes the input and also marks that the data is now in stream, which the switch
                // below tests.
                file.reset();
            }
        }
        std::vector<TTransparentColor> transparent;
        switch (file ? TInputKind::Bmp : KindOf(stream.Data())) {
            case TInputKind::Bmp: {
                TBitmap bitmap;
                bitmap.LoadFromStream(file ? static_cast<TStream&>(*file) : stream);
                // The source is released before the reduction starts, so its bytes are not held
                // beside the pixels. It also closes the input before the output is written, which
                // matters when both name the same file.
                file.reset();
                stream.Clear();
                if (bitmap.Empty()) throw Exception("the bitmap is empty");
                bitmap.SetTransparent(false);
                if (!options.Interlace) options.Interlace = false;
                // A colour count asks for one reduction of the picture's own colours; reducing to a
                // table first would choose the count's colours from already shifted ones.
                if (options.Edit.Colors > 0 && !options.Method) {
                    // Builds the document from the bitmap directly, so the reduction settings and
                    // Assign below are skipped. Interlacing and saving after the switch still
                    // apply.
                    EditBitmap(document, bitmap, options.Edit);
                    break;
                }
                // The settings go in before Assign, which turns the bitmap into a frame with them.
                document.ReductionMethod = static_cast<uint8_t>(options.Method ? *options.Method : AutoMethod(bitmap));
                document.DitherStyle = static_cast<uint8_t>(options.Dither);
                document.ReductionBitCount = options.Bits;
                // The frames are written, never drawn: no reduced picture beside each frame's pixels.
                document.KeepReducedBitmaps = false;
                document.Assign(&bitmap);
                // A colour count gets here only together with an explicit method, so the picture
                // is then reduced by the method first and by the count afterwards.
                if (options.Edit.Any()) EditAnimation(document, options.Edit);
                break;
            }
            case TInputKind::Gif:
                document.LoadFromStream(stream);
                if (document.IsEmpty()) throw Exception("the GIF file has no frames");
                // Dithering is not called useless when --colors is given too, since the reduction
                // to that many colours uses it. This is a notice only and the conversion goes on.
                if ((options.ReductionGiven || (options.DitherGiven && options.Edit.Colors == 0)) && warn)
                    err << "zgif convert: " << inputName
                        << ": a GIF's frames are not reduced; --method, --dither and --bits have no effect\n";
                // Editing comes before the transparent colours are noted and the tables are
                // checked, because both must describe the frames that will be written.
                if (options.Edit.Any()) EditAnimation(document, options.Edit);
                transparent = TransparentColors(document);
                if (options.Optimize && !options.MergeLossy) {
                    // One table of 256 would replace colours by their neighbours without a word; the
                    // frames keep their own tables instead, as gifsicle keeps its local colour maps.
                    const TTableMergeCheck check = CheckTableMerge(document);
                    // Colours that do not fit one table switch the merge off for this file alone,
                    // since options is a copy; other files of a batch are still checked for
                    // themselves. With --merge-lossy the check is not made at all.
                    if (!check.Lossless()) {
                        options.Optimize = false;
                        if (warn)
                            err << "zgif convert: " << inputName << ": warning: the frames show " << check.Colors
                                << " colours" << (check.NeedsTransparent ? " and transparency" : "")
                                << ", more than one colour table holds; each frame keeps its own table"
                                   " (--merge-lossy merges them, replacing the least used colours)\n";
                    }
                }
                break;
            case TInputKind::Unknown: throw Exception("not a BMP or GIF file");
        }
        TGIFImageList& frames = document.Images();
        // Skipped only for a GIF without an interlace option, whose frames keep the setting they
        // were read with.
        if (options.Interlace)
            for (int i = 0; i < frames.Count(); ++i) frames.Frame(i)->SetInterlaced(*options.Interlace);
        if (options.Optimize) {
            document.OptimizeColorMaps();
            // The list is empty for a bitmap, so nothing is put back in that case.
            RestoreTransparentColors(transparent);
        }
        document.DataEncoding = options.RunLength ? 1 : 0;
        // The whole GIF is built in memory first. If saving throws, the output has not been
        // touched yet and an earlier file there survives.
        TMemoryStream result;
        document.SaveToStream(result);
        WriteWholeFile(output, result.Data(), out);
        if (ZgifVerbosity == TZgifVerbosity::Verbose)
            err << "zgif convert: " << DisplayName(output, true) << ": " << result.Data().size() << " bytes, "
                << document.Images().Count() << " frames\n";
    } catch (const std::exception& e) {
        err << "zgif convert: " << inputName << " to " << DisplayName(output, true) << ": " << e.what() << '\n';
        // An empty answer means success, so an exception without a message must still return some
        // text.
        return e.what()[0] ? e.what() : "failed";
    }
    return {};
}

// The output of FILE in DIR: its name with the extension replaced by .gif. Paths stay the bytes the
// user gave; the system's own path syntax decides what a folder separator is.
std::string OutputIn(const std::string& folder, const std::string& input) {
#ifdef _WIN32
    // The colon counts as a separator on Windows, so C:pic.bmp yields the name pic and not a drive
    // inside the output folder.
    const char* const separators = "/\\:";
    const char separator = '\\';
#else
    const char* const separators = "/";
    const char separator = '/';
#endif
    const size_t slash = input.find_last_of(separators);
    std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // Only the last extension goes: a.b.bmp becomes a.b.gif. A name whose only dot comes first is
    // kept whole, so .hidden becomes .hidden.gif.
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    std::string path = folder;
    // A folder typed with a separator at its end gets no second one. The folder is not empty here,
    // as ConvertCommand refuses an empty --out-dir.
    if (path.find_last_of(separators) != path.size() - 1) path += separator;
    return path + name + ".gif";
}

// Names compared as the file system compares them.
std::string NameKey(std::string path) {
#ifdef _WIN32
    // On Windows out/A.gif and out\a.gif give the same key, as they name one file. Elsewhere the
    // path is its own key.
    std::transform(path.begin(), path.end(), path.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::replace(path.begin(), path.end(), '/', '\\');
#endif
    return path;
}

// The whole list of names is checked before a folder is made or a file is read, so a refused
// command line leaves nothing behind.
int ConvertMany(const std::vector<std::string>& inputs, const TConvertOptions& options, std::ostream& err) {
    if (inputs.empty()) return Usage(err, "expected files to convert");
    std::vector<TBatchItem> items;
    // Two inputs of one name would write one output, the second conversion silently replacing the first.
    std::map<std::string, std::string> owners;
    for (const std::string& input : inputs) {
        if (IsStandardStream(input)) return Usage(err, "standard input cannot be one of many files");
        TBatchItem item{input, OutputIn(*options.OutDir, input)};
        // emplace keeps the first owner when the key is taken, and at then leads to it for the
        // message. For example x/pic.bmp and y/pic.gif would both become pic.gif in the folder.
        const auto [at, added] = owners.emplace(NameKey(item.Output), input);
        if (!added)
            return Usage(err,
                         "'" + input + "' and '" + at->second + "' would both be written as '" + item.Output + "'");
        items.push_back(std::move(item));
    }
    const std::string& folder = *options.OutDir;
    // Said as zgif frames says it.
    // A folder made here goes again when the run is interrupted, with what was written into it.
    std::unique_ptr<TRemovedOnInterrupt> madeGuard;
    // The guard is set up only for a folder this run makes. One that was there before is never
    // registered, so an interruption does not remove the user's own folder.
    if (!DirectoryExists(folder)) {
        if (FileExists(folder)) {
            err << "zgif convert: \"" << folder << "\" is not a folder\n";
            return ZgifFailed;
        }
        // Registered before it is made: an interruption right after it is made takes it too.
        madeGuard = std::make_unique<TRemovedOnInterrupt>(folder, TRemovedOnInterrupt::TKind::Folder);
        // When the folder cannot be made, the registration is dropped before leaving, as there is
        // nothing of this run to remove. Otherwise the guard stays until the batch has ended.
        if (!MakeFolder(folder)) {
            madeGuard.reset();
            err << "zgif convert: Cannot create folder \"" << folder << "\"\n";
            return ZgifFailed;
        }
    }
    // Called from several threads at once. They share options for reading only, and each call
    // copies it. The messages buffer also stands in for the normal output, which these conversions
    // do not need because every output path ends in .gif and is never "-".
    const auto work = [&](const TBatchItem& item, std::ostream& messages) {
        return ConvertFile(item.Input, item.Output, options, messages, messages);
    };
    return RunBatch(items, options.Jobs ? *options.Jobs : DefaultJobs(), work, err, ZgifShowProgress, "zgif convert");
}

}  // namespace

// Reads the arguments from left to right and stops at the first mistake, before any file is
// opened. Of a setting given twice the later one counts, except for resizing, which is refused,
// and single frame delays, which add up. What goes together is checked after the loop, so the
// order of options and file names is free.
int ConvertCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    TConvertOptions options;
    std::vector<std::string> operands;
    std::optional<std::string> output;
    bool optionsEnd = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" is shorter than two characters and so counts as a file name, meaning a
        // standard stream.
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnd = true;
            continue;
        }
        if (arg == "--help" || arg == "-h") {
            out << ConvertUsage;
            return ZgifOk;
        }
        std::optional<std::string> value;
        // Splits at the first equals sign only, so --delay=3=50 leaves 3=50 as the value for
        // ParseEdit to split again.
        if (const size_t equals = arg.find('='); equals != std::string::npos) {
            value = arg.substr(equals + 1);
            arg.resize(equals);
        }
        // From here on both spellings share one name, and so --output is accepted as well.
        if (arg == "-o") arg = "--output";
        const bool fileOption = arg == "--out-dir" || arg == "--jobs" || arg == "--output";
        const bool editOption = arg == "--frames" || arg == "--delay" || arg == "--loop" || arg == "--colors" ||
                                arg == "--resize" || arg == "--resize-width" || arg == "--resize-height" ||
                                arg == "--resize-fit" || arg == "--scale";
        const bool takesValue = arg == "--method" || arg == "--dither" || arg == "--bits" || fileOption || editOption;
        if (arg == "--method" || arg == "--bits") options.ReductionGiven = true;
        if (arg == "--dither") options.DitherGiven = true;
        if (takesValue && !value) {
            if (i + 1 >= args.size()) return Usage(err, "option " + arg + " needs a value");
            // The next word is taken whatever it looks like. That lets "-o -" name standard
            // output, but it also means an option after a forgotten value is swallowed as the
            // value.
            value = args[++i];
        }
        if (!takesValue && value) return Usage(err, "option " + arg + " takes no value");
        // Tested before the table of names, which has no entry for auto. Clearing Method also
        // undoes an earlier --method.
        if (arg == "--method" && SameName(*value, "auto")) {
            options.Method.reset();
        } else if (arg == "--method") {
            const auto method = Member(*value, MethodNames);
            if (!method) return Usage(err, "unknown reduction method '" + *value + "'");
            options.Method = static_cast<TReductionMethod>(*method);
        } else if (arg == "--dither") {
            const auto style = Member(*value, DitherNames);
            if (!style) return Usage(err, "unknown dither style '" + *value + "'");
            options.Dither = static_cast<TDitherStyle>(*style);
        } else if (arg == "--bits") {
            const auto bits = SmallNumber(*value, 8);
            if (!bits) return Usage(err, "bit count must be 0 to 8, not '" + *value + "'");
            options.Bits = *bits;
        } else if (arg == "--out-dir") {
            if (value->empty()) return Usage(err, "option --out-dir needs a folder");
            options.OutDir = *value;
        } else if (arg == "--jobs") {
            // SmallNumber accepts 0, so that is refused separately. More jobs than files does no
            // harm, as RunBatch lowers the number.
            const auto jobs = SmallNumber(*value, 999);
            if (!jobs || *jobs == 0) return Usage(err, "job count must be 1 to 999, not '" + *value + "'");
            options.Jobs = static_cast<unsigned>(*jobs);
        } else if (arg == "--interlace") {
            options.Interlace = true;
        } else if (arg == "--no-interlace") {
            options.Interlace = false;
        } else if (arg == "--rle") {
            options.RunLength = true;
        } else if (arg == "--lzw") {
            options.RunLength = false;
        } else if (arg == "--optimize") {
            options.Optimize = true;
        } else if (arg == "--no-optimize") {
            options.Optimize = false;
        } else if (arg == "--merge-lossy") {
            // Asking for a lossy merge switches merging back on after --no-optimize. A later
            // --no-optimize switches it off again, and MergeLossy then has no effect.
            options.Optimize = true;
            options.MergeLossy = true;
        } else if (arg == "--output") {
            if (value->empty()) return Usage(err, "option -o needs a file");
            output = *value;
        } else if (arg == "--reverse") {
            // Handled here and not in ParseEdit, because it takes no value and so is not among the
            // edit options above.
            options.Edit.Reverse = true;
        } else if (editOption) {
            if (const std::string problem = ParseEdit(arg, *value, options.Edit); !problem.empty())
                return Usage(err, problem);
        } else {
            return Usage(err, "unknown option '" + arg + "'");
        }
    }
    // Copied after the loop, so --dither works on edits whether it stands before or after them.
    options.Edit.Dither = static_cast<uint8_t>(options.Dither);
    if (options.OutDir && output) return Usage(err, "-o and --out-dir cannot go together");
    // Leaves before the operands are counted, as any number of files from one up is right in this
    // mode.
    if (options.OutDir) return ConvertMany(operands, options, err);
    if (options.Jobs) return Usage(err, "--jobs needs --out-dir");
    // Appended after the loop, so "-o OUT IN" and "IN -o OUT" both end as IN, OUT. Two file names
    // together with -o make three and are refused below.
    if (output) operands.push_back(*output);
    if (operands.size() != 2) return Usage(err, "expected IN and OUT");
    // ConvertFile has already written its message to err, so only its emptiness matters here.
    return ConvertFile(operands[0], operands[1], options, out, err).empty() ? ZgifOk : ZgifFailed;
}

}  // namespace zandrel
