#pragma once
// The four passes of interlaced image data, in the order the file stores them: each pass holds the
// rows Start, Start + Step, Start + 2 Step, ... of the frame.
#include <cstddef>
#include <vector>

namespace zandrel {

struct TGIFInterlacePass {
    size_t Start;
    size_t Step;
};

inline constexpr TGIFInterlacePass GIFInterlacePasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

// The rows of a frame of the given height in the order its image data holds them.
inline std::vector<size_t> GIFRowsInDataOrder(size_t height, bool interlace) {
    std::vector<size_t> rows;
    rows.reserve(height);
    if (interlace) {
        for (const TGIFInterlacePass& pass : GIFInterlacePasses)
            for (size_t y = pass.Start; y < height; y += pass.Step) rows.push_back(y);
    } else {
        for (size_t y = 0; y < height; ++y) rows.push_back(y);
    }
    return rows;
}

}  // namespace zandrel
