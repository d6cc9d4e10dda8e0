#pragma once
// Whether two documents mean the same: the screen, every colour, every frame's place, flags and
// pixels, and every extension's meaning. A document written and read back must compare equal to the
// one that was written; callers that check that promise (the tests, the fuzzer) ask here.
#include <string>

namespace zandrel {

class TGIFDocument;

// The first difference found, said in words ("frame 2: pixel 17 is 3, not 1"), or "" when the two
// documents mean the same. What a file stores but does not mean is left out: the version, the sort
// and colour resolution bits, how text and codes were cut into sub-blocks, and the size a descriptor
// gave a frame that reads as the logical screen's.
std::string DocumentDifference(const TGIFDocument& expected, const TGIFDocument& actual);

}  // namespace zandrel
