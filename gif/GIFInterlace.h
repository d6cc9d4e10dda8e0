#pragma once
// The four passes of interlaced image data, in the order the file stores them: each pass holds the
// rows Start, Start + Step, Start + 2 Step, ... of the frame.
#include <cstddef>

namespace zandrel {

struct TGIFInterlacePass {
    size_t Start;
    size_t Step;
};

inline constexpr TGIFInterlacePass GIFInterlacePasses[4] = {{0, 8}, {4, 8}, {2, 4}, {1, 2}};

}  // namespace zandrel
