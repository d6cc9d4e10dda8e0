#include "frames/LossyLZW.h"

#include <algorithm>
#include <array>
#include <vector>

#include "gif/GIFGraphicControlExtension.h"
#include "platform/Bitmap.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

constexpr int NoCode = -1;

// Rows in the order the writer visits them.
std::vector<int> RowOrder(int height, bool interlace) {
    std::vector<int> rows;
    if (!interlace) {
        for (int y = 0; y < height; ++y) rows.push_back(y);
        return rows;
    }
    constexpr std::array<std::pair<int, int>, 4> passes{{{0, 8}, {4, 8}, {2, 4}, {1, 2}}};
    for (const auto& [start, step] : passes)
        for (int y = start; y < height; y += step) rows.push_back(y);
    return rows;
}

// The squared distance up to which one colour may stand for another: red, green and blue at most
// lossiness * 0.21 apart in a straight line, 42 at the most. Less keeps photographs' gradients in their
// own colours; more shows as noise in flat areas well before the files get much smaller.
int64_t AllowedDistance(int lossiness) {
    const int64_t step100 = int64_t{lossiness} * 21;  // hundredths
    return step100 * step100 / 10000;
}

// The best of the codes offered: the longest reach less the distance weighed, then the smallest
// distance, then the first.
struct TChoice {
    int Code = NoCode;
    int Length = -1;
    int32_t Distance = INT32_MAX;
    double Score = -1e300;
    double Weight = 0;
    void Offer(int code, int length, int32_t distance) {
        const double score = length - Weight * distance;
        if (score > Score || (score == Score && distance < Distance)) {
            Code = code;
            Length = length;
            Distance = distance;
            Score = score;
        }
    }
};

int64_t SquaredDistance(uint32_t a, uint32_t b) {
    int64_t d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int64_t e = static_cast<int64_t>((a >> shift) & 0xFF) - static_cast<int64_t>((b >> shift) & 0xFF);
        d += e * e;
    }
    return d;
}

}  // namespace

size_t MakeLossy(uint8_t* pixels, int width, int height, bool interlace, int codeSize, const uint8_t* colours,
                 int count, int transparent, const uint32_t* beneath, int lossiness) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return 0;
    lossiness = std::max(lossiness, 0);
    const int64_t allowed = AllowedDistance(std::min(lossiness, MaxLossiness));
    // A string that reaches one pixel further is worth a seventh of the allowed distance: a nearer
    // colour wins over a slightly longer string, which keeps the error well below the bound.
    const double weight = 7.0 / static_cast<double>(std::max<int64_t>(allowed, 1));
    const auto colourOf = [&](int index) {
        const uint8_t* e = colours + 3 * index;
        return static_cast<uint32_t>(e[0]) << 16 | static_cast<uint32_t>(e[1]) << 8 | e[2];
    };
    const bool seeThrough = transparent >= 0 && beneath != nullptr;
    // What shows through a pixel made transparent may be half as far from its colour: a picture beneath
    // that is merely near (text over a similar ground, say) would otherwise show through in whole areas.
    const int64_t seeThroughAllowed = allowed / 4;
    // distance[a * 256 + b] for the entries that may stand for each other; -1 where they may not.
    // The transparent entry's distance depends on the pixel, and is worked out there.
    std::vector<int32_t> distance(256 * 256, -1);
    for (int a = 0; a < 256; ++a) {
        distance[static_cast<size_t>(a * 256 + a)] = 0;
        if (a >= count || a == transparent) continue;
        for (int b = 0; b < count; ++b) {
            if (b == transparent || b == a) continue;
            const int64_t d = SquaredDistance(colourOf(a), colourOf(b));
            if (d <= allowed) distance[static_cast<size_t>(a * 256 + b)] = static_cast<int32_t>(d);
        }
    }
    // The pixels in the order the writer visits them.
    std::vector<uint8_t*> visit;
    visit.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y : RowOrder(height, interlace))
        for (int x = 0; x < width; ++x)
            visit.push_back(pixels + static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x));

    // How far apart what index p and the pixel at position show; -1 where p may not stand for it.
    const auto distanceAt = [&](size_t position, int p) -> int32_t {
        const uint8_t c = *visit[position];
        if (!seeThrough || (p != transparent && c != transparent))
            return distance[static_cast<size_t>(c) * 256 + static_cast<size_t>(p)];
        if (p == c) return 0;
        // A pixel made transparent shows the screen as it now is, which must be near its own colour.
        // A transparent pixel stays so: made opaque it would change what earlier frames left, where
        // the picture was exact, for strings that came out no shorter on any animation tried.
        if (c == transparent) return -1;
        const uint32_t under = beneath[visit[position] - pixels];
        if ((under >> 24) != 0 || c >= count) return -1;
        const int64_t d = SquaredDistance(under, colourOf(c));
        return d <= seeThroughAllowed ? static_cast<int32_t>(d) : -1;
    };
    const int clearCode = 1 << codeSize;
    std::array<int16_t, 4096> firstChild, nextSibling;
    std::array<uint8_t, 4096> pixelOf;
    int freeCode = 0;
    const auto clear = [&] {
        std::fill(firstChild.begin(), firstChild.end(), int16_t{NoCode});
        for (int k = 0; k < clearCode; ++k) pixelOf[static_cast<size_t>(k)] = static_cast<uint8_t>(k);
        freeCode = clearCode + 2;
    };
    // The closest string going on from code with the pixel at position, NoCode when none may.
    const auto closest = [&](int code, size_t position) {
        int best = NoCode;
        int32_t bestDistance = INT32_MAX;
        for (int child = firstChild[static_cast<size_t>(code)]; child != NoCode;
             child = nextSibling[static_cast<size_t>(child)]) {
            const int32_t d = distanceAt(position, pixelOf[static_cast<size_t>(child)]);
            if (d >= 0 && d < bestDistance) {
                best = child;
                bestDistance = d;
                if (d == 0) break;
            }
        }
        return best;
    };
    // How many pixels from position on the closest strings reach after code, up to a few.
    constexpr int Lookahead = 6;
    const auto reach = [&](int code, size_t position) {
        int length = 0;
        while (length < Lookahead && position < visit.size() && (code = closest(code, position)) != NoCode) {
            ++length;
            ++position;
        }
        return length;
    };
    clear();
    // The first clear code, the last string and the end code.
    size_t codes = 3;
    int prefix = *visit[0];
    for (size_t position = 1; position < visit.size(); ++position) {
        const uint8_t c = *visit[position];
        // Of the strings that go on from here, the one that goes on furthest over the pixels to come,
        // the closest among equals.
        TChoice best;
        best.Weight = weight;
        for (int child = firstChild[static_cast<size_t>(prefix)]; child != NoCode;
             child = nextSibling[static_cast<size_t>(child)]) {
            const int32_t d = distanceAt(position, pixelOf[static_cast<size_t>(child)]);
            if (d >= 0) best.Offer(child, reach(child, position + 1), d);
        }
        if (best.Code != NoCode) {
            *visit[position] = pixelOf[static_cast<size_t>(best.Code)];
            prefix = best.Code;
            continue;
        }
        // The writer ends the string here and starts the next with this pixel, which may take any
        // colour near its own: the one whose strings reach furthest. None of them continues the
        // string just ended, or the search above would have taken it.
        TChoice start;
        start.Weight = weight;
        start.Offer(c, reach(c, position + 1), 0);
        for (int other = 0; other < clearCode && start.Length < Lookahead; ++other) {
            const int32_t d = other == c ? -1 : distanceAt(position, other);
            if (d >= 0) start.Offer(other, reach(other, position + 1), d);
        }
        const int root = start.Code;
        *visit[position] = static_cast<uint8_t>(root);
        ++codes;
        // With a full table the writer clears it and starts afresh.
        if (freeCode >= 4095) {
            clear();
            ++codes;
        } else {
            pixelOf[static_cast<size_t>(freeCode)] = static_cast<uint8_t>(root);
            nextSibling[static_cast<size_t>(freeCode)] = firstChild[static_cast<size_t>(prefix)];
            firstChild[static_cast<size_t>(prefix)] = static_cast<int16_t>(freeCode);
            ++freeCode;
        }
        prefix = root;
    }
    return codes;
}

namespace {

constexpr uint32_t Nothing = 0xFF000000u;

// The screen as a viewer composes it, for the lossy planner: the frame's part of it, and drawing.
class TLossyScreen {
public:
    TLossyScreen(int width, int height)
        : FWidth(width), FHeight(height), FPixels(static_cast<size_t>(width) * static_cast<size_t>(height), Nothing) {}

    std::vector<uint32_t> Under(const TGIFSubImage& frame) const {
        std::vector<uint32_t> under(static_cast<size_t>(frame.DataSize()), Nothing);
        Each(frame, [&](size_t s, size_t f) { under[f] = FPixels[s]; });
        return under;
    }
    void Draw(const TGIFSubImage& frame, const uint8_t* pixels, const uint8_t* entries, int count, int transparent) {
        Each(frame, [&](size_t s, size_t f) {
            const uint8_t p = pixels[f];
            if (p == transparent) return;
            FPixels[s] = p < count ? static_cast<uint32_t>(entries[3 * p]) << 16 |
                                         static_cast<uint32_t>(entries[3 * p + 1]) << 8 | entries[3 * p + 2]
                                   : Nothing;
        });
    }
    void Clear(const TGIFSubImage& frame) {
        Each(frame, [&](size_t s, size_t) { FPixels[s] = Nothing; });
    }
    void Restore(std::vector<uint32_t> pixels) { FPixels = std::move(pixels); }
    const std::vector<uint32_t>& Pixels() const { return FPixels; }

private:
    // visit(screen offset, frame offset) for the frame's pixels on the screen.
    template <class Visit>
    void Each(const TGIFSubImage& frame, Visit&& visit) const {
        const int right = std::min(frame.Left() + frame.Width(), FWidth),
                  bottom = std::min(frame.Top() + frame.Height(), FHeight);
        for (int y = frame.Top(); y < bottom; ++y)
            for (int x = frame.Left(); x < right; ++x)
                visit(static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x),
                      static_cast<size_t>(y - frame.Top()) * frame.Width() + static_cast<size_t>(x - frame.Left()));
    }
    int FWidth, FHeight;
    std::vector<uint32_t> FPixels;
};

int64_t EncodedSize(TGIFSubImage& frame) {
    TMemoryStream stream;
    frame.SaveToStream(stream);
    return stream.Size();
}

// The minimum code size the writer takes for the frame.
int WriterCodeSize(TGIFImage& document, TGIFSubImage& frame, int transparent) {
    TGIFColorMap& table = frame.ActiveColorTable();
    const bool local = frame.LocalColorTable().EntryCount() > 0;
    int bits = local ? table.TableBits() : document.SavingBitsPerPixel();
    int colours = local ? table.EntryCount() : 1 << bits;
    colours = std::max(colours, transparent + 1);
    const uint8_t* pixels = frame.Pixels();
    const uint8_t largest = *std::max_element(pixels, pixels + frame.DataSize());
    if (frame.PixelsFromFile()) colours = std::max(colours, largest + 1);
    while (bits < 8 && (1 << bits) < colours) ++bits;
    if (document.FitCodeSizes) {
        int needed = 2;
        while (needed < 8 && (largest >> needed) != 0) ++needed;
        bits = std::min(bits, needed);
    }
    return std::clamp(bits, 2, 8);
}

}  // namespace

void MakeDocumentLossy(TGIFImage& document, int lossiness) {
    if (lossiness <= 0) return;
    const int width = document.Width(), height = document.Height();
    if (static_cast<int64_t>(width) * height > BitmapPixelLimit()) throw EOutOfMemory("Bitmap image is too large");
    // What the screen shows as each frame is drawn, with the pixels already made lossy.
    TLossyScreen screen(width, height);
    for (int i = 0; i < document.Images().Count(); ++i) {
        TGIFSubImage& frame = *document.Images().Frame(i);
        if (frame.Empty()) continue;
        TGIFColorMap& table = frame.ActiveColorTable();
        const TGIFGraphicControlExtension* control = frame.ControlExtension();
        const int transparent = frame.Transparent() && control ? control->TransparentIndex() : -1;
        const std::vector<uint8_t> source(frame.Pixels(), frame.Pixels() + frame.DataSize());
        MakeLossy(frame.Pixels(), frame.Width(), frame.Height(), frame.Interlaced(),
                  WriterCodeSize(document, frame, transparent), table.Entries(), table.EntryCount(), transparent,
                  screen.Under(frame).data(), lossiness);
        // Strings planned from a few pixels can come out longer than the exact ones: the frame stays
        // exact unless the change pays.
        const std::vector<uint8_t> lossy(frame.Pixels(), frame.Pixels() + frame.DataSize());
        const int64_t lossySize = EncodedSize(frame);
        std::copy(source.begin(), source.end(), frame.Pixels());
        if (lossySize < EncodedSize(frame)) std::copy(lossy.begin(), lossy.end(), frame.Pixels());
        const uint8_t disposal = control ? control->DisposalMethod() : uint8_t{dmNone};
        std::vector<uint32_t> before;
        if (disposal == dmPrevious) before = screen.Pixels();
        screen.Draw(frame, frame.Pixels(), table.Entries(), table.EntryCount(), transparent);
        if (disposal == dmBackground) screen.Clear(frame);
        if (disposal == dmPrevious) screen.Restore(std::move(before));
    }
}

}  // namespace zandrel
