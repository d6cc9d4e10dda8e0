#include "colour/PaletteChoice.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <memory>

#include "colour/ColorLookup.h"
#include "colour/ColorReduction.h"
#include "colour/Dithering.h"
#include "colour/NearestMapping.h"

namespace zandrel {

namespace {

// A colour, or the mean of a cell of colours, and how many pixels it stands for.
struct TWeighted {
    std::array<double, 3> Channels;
    uint64_t Count;
};

int Channel(uint32_t colour, int c) { return static_cast<int>((colour >> (16 - 8 * c)) & 0xFF); }

struct TBox {
    size_t Begin, End;  // a range of the weighted colours
    double Error;       // the weighted squared error of representing them by their mean
    int Axis;           // the channel of widest range
};

// The weight, sums and sums of squares of some weighted colours: their squared error about the mean.
struct TMoments {
    std::array<double, 3> Sum{}, Squares{};
    double Weight = 0;
    void Add(const TWeighted& colour, double sign = 1) {
        const double w = sign * static_cast<double>(colour.Count);
        for (size_t c = 0; c < 3; ++c) {
            Sum[c] += w * colour.Channels[c];
            Squares[c] += w * colour.Channels[c] * colour.Channels[c];
        }
        Weight += w;
    }
    double Error() const {
        double error = 0;
        for (size_t c = 0; c < 3; ++c) error += Squares[c] - Sum[c] * Sum[c] / Weight;
        return error;
    }
};

TMoments MomentsOf(const std::vector<TWeighted>& colours, size_t begin, size_t end) {
    TMoments moments;
    for (size_t i = begin; i < end; ++i) moments.Add(colours[i]);
    return moments;
}

TBox MakeBox(const std::vector<TWeighted>& colours, size_t begin, size_t end) {
    std::array<double, 3> low{255, 255, 255}, high{0, 0, 0};
    for (size_t i = begin; i < end; ++i)
        for (size_t c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], colours[i].Channels[c]);
            high[c] = std::max(high[c], colours[i].Channels[c]);
        }
    int axis = 0;
    for (int c = 1; c < 3; ++c)
        if (high[static_cast<size_t>(c)] - low[static_cast<size_t>(c)] >
            high[static_cast<size_t>(axis)] - low[static_cast<size_t>(axis)])
            axis = c;
    // A box of one colour cannot be split.
    return {begin, end, end - begin < 2 ? -1.0 : MomentsOf(colours, begin, end).Error(), axis};
}

// Where to split a box sorted along its axis: the place that leaves the least squared error on
// both sides together, so that a small group of distinct colours gets an entry of its own rather
// than a large flat area two.
size_t BestSplit(const std::vector<TWeighted>& colours, size_t begin, size_t end) {
    TMoments left, right = MomentsOf(colours, begin, end);
    size_t best = begin + 1;
    double bestError = 1e300;
    for (size_t i = begin; i + 1 < end; ++i) {
        left.Add(colours[i]);
        right.Add(colours[i], -1);
        const double error = left.Error() + right.Error();
        if (error < bestError) {
            bestError = error;
            best = i + 1;
        }
    }
    return best;
}

uint32_t Pack(const std::array<double, 3>& c) {
    uint32_t colour = 0;
    for (size_t k = 0; k < 3; ++k)
        colour = colour << 8 | static_cast<uint32_t>(std::clamp(static_cast<int>(c[k] + 0.5), 0, 255));
    return colour;
}

// The nearest of a set of points by squared distance: the points sorted by red, searched outwards from
// the red wanted, stopping on each side where red alone is further off than the best found.
class TNearestSearch {
public:
    explicit TNearestSearch(const std::vector<std::array<double, 3>>& points) : FPoints(points), FOrder(points.size()) {
        for (size_t k = 0; k < FOrder.size(); ++k) FOrder[k] = k;
        std::sort(FOrder.begin(), FOrder.end(), [&](size_t a, size_t b) {
            return FPoints[a][0] < FPoints[b][0] || (FPoints[a][0] == FPoints[b][0] && a < b);
        });
        for (size_t k : FOrder) FReds.push_back(FPoints[k][0]);
    }
    // The index of the nearest point; of equals, the lowest index.
    size_t Find(const std::array<double, 3>& p) const {
        const size_t start = static_cast<size_t>(std::lower_bound(FReds.begin(), FReds.end(), p[0]) - FReds.begin());
        size_t best = FOrder.size();
        double bestDistance = 1e300;
        const auto consider = [&](size_t at) {
            const std::array<double, 3>& q = FPoints[FOrder[at]];
            const double d =
                (q[0] - p[0]) * (q[0] - p[0]) + (q[1] - p[1]) * (q[1] - p[1]) + (q[2] - p[2]) * (q[2] - p[2]);
            if (d < bestDistance || (d == bestDistance && FOrder[at] < best)) {
                bestDistance = d;
                best = FOrder[at];
            }
        };
        for (size_t at = start; at < FOrder.size() && (FReds[at] - p[0]) * (FReds[at] - p[0]) <= bestDistance; ++at)
            consider(at);
        for (size_t at = start; at-- > 0 && (FReds[at] - p[0]) * (FReds[at] - p[0]) <= bestDistance;) consider(at);
        return best;
    }

private:
    const std::vector<std::array<double, 3>>& FPoints;
    std::vector<size_t> FOrder;
    std::vector<double> FReds;
};

std::array<double, 3> Unpack(uint32_t colour) {
    return {static_cast<double>(Channel(colour, 0)), static_cast<double>(Channel(colour, 1)),
            static_cast<double>(Channel(colour, 2))};
}

// Nearest entry by squared distance, remembered per colour: animations repeat their colours.
class TExactLookup : public TColorLookup {
public:
    explicit TExactLookup(const std::vector<uint32_t>& palette)
        : TColorLookup(nullptr), FPalette(palette), FPoints(Points(palette)), FSearch(FPoints) {
        ColorCount = static_cast<int>(palette.size());
    }
    uint8_t MatchColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t& outRed, uint8_t& outGreen,
                       uint8_t& outBlue) override {
        const uint32_t colour = static_cast<uint32_t>(red) << 16 | static_cast<uint32_t>(green) << 8 | blue;
        const uint8_t index = Nearest(colour);
        const uint32_t e = FPalette[index];
        outRed = static_cast<uint8_t>(e >> 16);
        outGreen = static_cast<uint8_t>(e >> 8);
        outBlue = static_cast<uint8_t>(e);
        return index;
    }
    uint8_t Nearest(uint32_t colour) {
        if (const auto it = FCache.find(colour); it != FCache.end()) return it->second;
        const size_t best = FSearch.Find(Unpack(colour));
        // Past a few million colours the cache would outgrow what it saves.
        if (FCache.size() < (size_t{1} << 22)) FCache.emplace(colour, static_cast<uint8_t>(best));
        return static_cast<uint8_t>(best);
    }

private:
    static std::vector<std::array<double, 3>> Points(const std::vector<uint32_t>& palette) {
        std::vector<std::array<double, 3>> points;
        for (uint32_t colour : palette) points.push_back(Unpack(colour));
        return points;
    }
    const std::vector<uint32_t>& FPalette;
    std::vector<std::array<double, 3>> FPoints;
    TNearestSearch FSearch;
    std::unordered_map<uint32_t, uint8_t> FCache;
};

TWeighted Weighted(uint32_t colour, uint64_t count) {
    return {{static_cast<double>(Channel(colour, 0)), static_cast<double>(Channel(colour, 1)),
             static_cast<double>(Channel(colour, 2))},
            count};
}

// The palette for more weighted colours than wanted.
std::vector<uint32_t> ChooseFrom(std::vector<TWeighted> colours, int wanted) {
    // Sorted so that the result depends on the colours only, not on the order they came in.
    std::sort(colours.begin(), colours.end(),
              [](const TWeighted& a, const TWeighted& b) { return a.Channels < b.Channels; });

    std::vector<TBox> boxes{MakeBox(colours, 0, colours.size())};
    while (static_cast<int>(boxes.size()) < wanted) {
        const auto widest = std::max_element(boxes.begin(), boxes.end(),
                                             [](const TBox& a, const TBox& b) { return a.Error < b.Error; });
        if (widest->Error <= 0) break;
        const TBox box = *widest;
        const size_t axis = static_cast<size_t>(box.Axis);
        std::sort(colours.begin() + static_cast<ptrdiff_t>(box.Begin),
                  colours.begin() + static_cast<ptrdiff_t>(box.End), [axis](const TWeighted& a, const TWeighted& b) {
                      return a.Channels[axis] != b.Channels[axis] ? a.Channels[axis] < b.Channels[axis]
                                                                  : a.Channels < b.Channels;
                  });
        const size_t split = BestSplit(colours, box.Begin, box.End);
        *widest = MakeBox(colours, box.Begin, split);
        boxes.push_back(MakeBox(colours, split, box.End));
    }
    std::vector<std::array<double, 3>> centres;
    for (const TBox& box : boxes) {
        std::array<double, 3> sum{};
        double weight = 0;
        for (size_t i = box.Begin; i < box.End; ++i) {
            for (size_t c = 0; c < 3; ++c) sum[c] += static_cast<double>(colours[i].Count) * colours[i].Channels[c];
            weight += static_cast<double>(colours[i].Count);
        }
        for (double& s : sum) s /= weight;
        centres.push_back(sum);
    }
    // Refinement: each colour goes to its nearest centre, each centre to the mean of its colours.
    for (int round = 0; round < 6; ++round) {
        std::vector<std::array<double, 4>> sums(centres.size(), std::array<double, 4>{});
        const TNearestSearch search(centres);
        for (size_t i = 0; i < colours.size(); ++i) {
            const size_t best = search.Find(colours[i].Channels);
            const double w = static_cast<double>(colours[i].Count);
            for (size_t c = 0; c < 3; ++c) sums[best][c] += w * colours[i].Channels[c];
            sums[best][3] += w;
        }
        for (size_t k = 0; k < centres.size(); ++k)
            if (sums[k][3] > 0)
                for (size_t c = 0; c < 3; ++c) centres[k][c] = sums[k][c] / sums[k][3];
    }
    std::vector<uint32_t> palette;
    for (const auto& centre : centres) palette.push_back(Pack(centre));
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
    return palette;
}

// The colours of each cell of 6 bits a channel: their weighted mean, with the weight of them all.
std::vector<TWeighted> Gathered(std::span<const std::span<const uint32_t>> pictures) {
    struct TCell {
        std::array<uint64_t, 3> Sum{};
        uint64_t Count = 0;
    };
    std::vector<TCell> cells(size_t{1} << 18);
    for (const std::span<const uint32_t> picture : pictures)
        for (const uint32_t colour : picture) {
            if ((colour >> 24) != 0) continue;
            TCell& cell = cells[(colour >> 6 & 0x3F000) | (colour >> 4 & 0xFC0) | (colour >> 2 & 0x3F)];
            cell.Sum[0] += colour >> 16;
            cell.Sum[1] += colour >> 8 & 0xFF;
            cell.Sum[2] += colour & 0xFF;
            ++cell.Count;
        }
    std::vector<TWeighted> colours;
    for (const TCell& cell : cells)
        if (cell.Count > 0) {
            TWeighted mean{{}, cell.Count};
            for (size_t c = 0; c < 3; ++c)
                mean.Channels[c] = static_cast<double>(cell.Sum[c]) / static_cast<double>(cell.Count);
            colours.push_back(mean);
        }
    return colours;
}

// The pixels mapped through a ditherer, which carries each pixel's error on to its neighbours.
void Diffuse(TColorLookup& lookup, const uint32_t* pixels, int width, int height, TDitherStyle style,
             uint8_t* indices) {
    const size_t w = static_cast<size_t>(width);
    std::unique_ptr<TDitherEngine> ditherer = DithererFor(style, width, lookup);
    if (!ditherer) return;
    for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
        for (int step = 0; step < width; ++step) {
            const size_t x = static_cast<size_t>(ditherer->Column());
            const uint32_t p = pixels[y * w + x];
            uint8_t r, g, b;
            // A skipped pixel still moves the ditherer on; it takes the colour's error as if shown.
            const uint8_t index = ditherer->MapPixel(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8),
                                                     static_cast<uint8_t>(p), r, g, b);
            if ((p >> 24) == 0) indices[y * w + x] = index;
        }
        ditherer->EndRow();
    }
}

// Through the lookup that caches per cell; the nearest colour in pieces of rows turned to blue, green,
// red, each piece on several threads, in the order of one pass.
void MapThroughCells(const uint32_t* pixels, int width, int height, const std::vector<uint32_t>& palette,
                     TDitherStyle style, uint8_t* indices) {
    std::vector<TPaletteEntry> entries;
    for (uint32_t colour : palette)
        entries.push_back(
            {static_cast<uint8_t>(colour >> 16), static_cast<uint8_t>(colour >> 8), static_cast<uint8_t>(colour), 0});
    TFastColorLookup lookup(CreatePalette(std::move(entries)));
    if (style != TDitherStyle::NearestColor) {
        Diffuse(lookup, pixels, width, height, style, indices);
        return;
    }
    const size_t w = static_cast<size_t>(width);
    constexpr int PieceRows = 256;
    const size_t pieceRows = static_cast<size_t>(std::min(PieceRows, height));
    std::vector<uint8_t> source(w * 3 * pieceRows), target(w * pieceRows);
    std::vector<const uint8_t*> sourceRows(pieceRows);
    std::vector<uint8_t*> targetRows(pieceRows);
    for (size_t r = 0; r < pieceRows; ++r) {
        sourceRows[r] = source.data() + r * w * 3;
        targetRows[r] = target.data() + r * w;
    }
    for (int top = 0; top < height; top += PieceRows) {
        const int rows = std::min(PieceRows, height - top);
        const uint32_t* piece = pixels + static_cast<size_t>(top) * w;
        const size_t count = static_cast<size_t>(rows) * w;
        for (size_t k = 0; k < count; ++k) {
            source[3 * k] = static_cast<uint8_t>(piece[k]);
            source[3 * k + 1] = static_cast<uint8_t>(piece[k] >> 8);
            source[3 * k + 2] = static_cast<uint8_t>(piece[k] >> 16);
        }
        // Rows alternate in direction through the whole picture: a piece starts on an even row.
        MapNearestRows(lookup, sourceRows.data(), targetRows.data(), width, rows);
        uint8_t* out = indices + static_cast<size_t>(top) * w;
        for (size_t k = 0; k < count; ++k)
            if ((piece[k] >> 24) == 0) out[k] = target[k];
    }
}

}  // namespace

std::vector<uint32_t> ChoosePalette(const TColourHistogram& histogram, int wanted) {
    wanted = std::clamp(wanted, 1, 256);
    if (histogram.size() <= static_cast<size_t>(wanted)) {
        std::vector<uint32_t> palette;
        for (const auto& [colour, count] : histogram) palette.push_back(colour);
        std::sort(palette.begin(), palette.end());
        return palette;
    }
    std::vector<TWeighted> colours;
    colours.reserve(histogram.size());
    for (const auto& [colour, count] : histogram) colours.push_back(Weighted(colour, count));
    return ChooseFrom(std::move(colours), wanted);
}

std::vector<uint32_t> ChoosePaletteOf(std::span<const std::span<const uint32_t>> pictures, int wanted, bool& gathered) {
    // Counted colour by colour until there are more than the bound, which no order of the pixels
    // changes; then counted again by cells.
    TColourHistogram histogram;
    for (const std::span<const uint32_t> picture : pictures) {
        for (const uint32_t colour : picture)
            if ((colour >> 24) == 0 && ++histogram[colour] == 1 && histogram.size() > ExactColourBound) break;
        if (histogram.size() > ExactColourBound) break;
    }
    gathered = histogram.size() > ExactColourBound;
    if (!gathered) return ChoosePalette(histogram, wanted);
    histogram = TColourHistogram();
    return ChooseFrom(Gathered(pictures), std::clamp(wanted, 1, 256));
}

void MapToPalette(const uint32_t* pixels, int width, int height, const std::vector<uint32_t>& palette,
                  TDitherStyle style, uint8_t* indices, bool cells) {
    if (palette.empty()) return;
    if (cells) {
        MapThroughCells(pixels, width, height, palette, style, indices);
        return;
    }
    TExactLookup lookup(palette);
    const size_t w = static_cast<size_t>(width);
    if (style == TDitherStyle::NearestColor) {
        for (size_t k = 0; k < w * static_cast<size_t>(height); ++k)
            if ((pixels[k] >> 24) == 0) indices[k] = lookup.Nearest(pixels[k]);
        return;
    }
    Diffuse(lookup, pixels, width, height, style, indices);
}

}  // namespace zandrel
