#pragma once
// An encoder that writes a standard LZW code stream without a string table: plain pixel codes, and
// runs of one colour as the codes the decoder's own table is known to hold for them. After a clear,
// pixel p followed by the first free code, the next one and so on makes the decoder add runs of two,
// three, ... pixels p under those codes.
#include <cstdint>

#include "gif/GIFEncoder.h"

namespace zandrel {

class TRLEEncoder : public TGIFEncoder {
public:
    static int64_t IntegerSquareRoot(int64_t x);
    // Codes needed to write count pixels of one colour as runs of 1, 2, 3, ... after a clear, when at
    // most limit codes fit before the next clear.
    static int64_t RunCost(int64_t count, int64_t limit);

protected:
    void Clear() override;
    void CompressBody() override;

private:
    void Emit(int code);
    void OpenClearThreshold() { FClearThreshold = FCodeBudget; }
    void RestoreClearThreshold();
    void SpellOutAfterClear(int64_t count);
    void RepeatOrRestart(int64_t count);
    void ReuseTableRuns(int64_t count);
    void FlushRun(int64_t count);

    int32_t FCodeBudget = 0;
    int32_t FInitialGrowthThreshold = 0;
    int32_t FInitialClearThreshold = 0;
    int32_t FRunPixel = -1;
    int32_t FTableRunLength = 0;
    int32_t FTablePixel = 0;
    int32_t FCodesWritten = 0;
    int32_t FClearThreshold = 0;
    int32_t FGrowthThreshold = 0;
};

}  // namespace zandrel
