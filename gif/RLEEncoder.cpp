#include "gif/RLEEncoder.h"

namespace zandrel {

int64_t TRLEEncoder::IntegerSquareRoot(int64_t x) {
    if (x < 2) return x;
    int64_t r = 1;
    for (int64_t v = x; v > 0; v /= 4) r *= 2;
    // Newton's steps from a power of two above the root: 10 starts at 4 and settles at 3. The r +
    // 1 test stops 3 from swinging between 1 and 2.
    for (;;) {
        const int64_t t = (x / r + r) / 2;
        if (t == r || t == r + 1) return r;
        r = t;
    }
}

int64_t TRLEEncoder::RunCost(int64_t count, int64_t limit) {
    int64_t cost = 0;
    const int64_t full = limit * (limit + 1) / 2;
    // One table of limit codes covers 1 + 2 + ... + limit pixels. With limit 3 that is 6, so 14
    // pixels cost 2 * 3 codes plus 2 for the last 2 pixels. Clears are not counted; callers add
    // them.
    if (full > 0 && count >= full) {
        cost += limit * (count / full);
        count %= full;
    }
    if (count > 0) {
        // The smallest k with k (k + 1) / 2 >= count.
        int64_t k = IntegerSquareRoot(count);
        while (k * (k + 1) >= 2 * count) --k;
        while (k * (k + 1) < 2 * count) ++k;
        cost += k;
    }
    return cost;
}

void TRLEEncoder::Emit(int code) {
    FClearFlag = false;
    Output(code);
    ++FCodesWritten;
    if (FCodesWritten >= FGrowthThreshold) {
        ++FBitsUsed;
        FGrowthThreshold += 1 << (FBitsUsed - 1);
    }
    if (FCodesWritten >= FClearThreshold) Clear();
}

void TRLEEncoder::Clear() {
    FGrowthThreshold = FInitialGrowthThreshold;
    FClearThreshold = FInitialClearThreshold;
    FCodesWritten = 0;
    FTableRunLength = 0;
    FClearFlag = true;
    // Sent before FBitsUsed is reset, because the decoder still reads the clear code at the old
    // width.
    Output(FClearCode);
    FBitsUsed = FInitialBitsUsed;
}

void TRLEEncoder::RestoreClearThreshold() {
    FClearThreshold = FInitialClearThreshold;
    if (FCodesWritten >= FClearThreshold) Clear();
}

void TRLEEncoder::SpellOutAfterClear(int64_t count) {
    OpenClearThreshold();
    FTablePixel = FRunPixel;
    int64_t n = 1;
    while (count > 0) {
        if (n == 1) {
            FTableRunLength = 1;
            Emit(FRunPixel);
            count -= 1;
        } else if (count >= n) {
            // Set before Emit, which may clear and must then leave the length at 0. For 8 pixels
            // the runs are 1, 2, 3 and then a run of 2 from the table.
            FTableRunLength = int32_t(n);
            Emit(int(FBaseCode + n - 2));
            count -= n;
        } else if (count == 1) {
            ++FTableRunLength;
            Emit(FRunPixel);
            break;
        } else {
            ++FTableRunLength;
            Emit(int(FBaseCode + count - 2));
            break;
        }
        n = FCodesWritten == 0 ? 1 : n + 1;  // an emit that cleared starts the runs again
    }
    RestoreClearThreshold();
}

void TRLEEncoder::RepeatOrRestart(int64_t count) {
    const int64_t restartCost = RunCost(count, FCodeBudget) + 1;
    // Five pixels cost a clear and three codes, so restarting wins over five plain codes; four
    // pixels would tie and are written plainly.
    if (count > restartCost) {
        Clear();
        SpellOutAfterClear(count);
    } else {
        for (int64_t i = 0; i < count; ++i) Emit(FRunPixel);
    }
}

void TRLEEncoder::ReuseTableRuns(int64_t count) {
    const int64_t length = FTableRunLength;
    int64_t repeats = count / length;
    int64_t leftover = count % length;
    int64_t leftoverCodes = leftover > 0 ? 1 : 0;
    // Only as many repeats as the budget allows are planned; the last of them triggers a clear in
    // Emit, and the leftover is then priced as a fresh start.
    if (FCodesWritten + repeats + leftoverCodes > FCodeBudget) {
        repeats = FCodeBudget - FCodesWritten;
        leftover = count - repeats * length;
        leftoverCodes = 1 + RunCost(leftover, FCodeBudget);
    }
    if (RunCost(count, FCodeBudget) + 1 < repeats + leftoverCodes) {
        Clear();
        SpellOutAfterClear(count);
        return;
    }
    OpenClearThreshold();
    for (int64_t i = 0; i < repeats; ++i) Emit(int(FBaseCode + length - 2));
    if (leftover > 0) {
        if (FClearFlag)
            SpellOutAfterClear(leftover);
        else if (leftover == 1)
            Emit(FRunPixel);
        else
            Emit(int(FBaseCode + leftover - 2));
    }
    RestoreClearThreshold();
}

void TRLEEncoder::FlushRun(int64_t count) {
    if (count == 1)
        Emit(FRunPixel);
    else if (FClearFlag)
        SpellOutAfterClear(count);
    else if (FTableRunLength < 2 || FTablePixel != FRunPixel)
        RepeatOrRestart(count);
    else
        ReuseTableRuns(count);
}

void TRLEEncoder::CompressBody() {
    // With FBaseCode 258 this allows 3837 codes, which add 3836 entries up to code 4093, so the
    // decoder's table never fills.
    FCodeBudget = 4095 - FBaseCode;
    FInitialGrowthThreshold = FClearCode - 1;
    FInitialClearThreshold = FBitsPerPixel <= 3 ? 9 : FClearCode - 2;
    Clear();
    int64_t runLength = 0;
    FRunPixel = -1;
    const int numColors = FNumColors;
    const uint8_t *p, *end;
    while (NextSpan(p, end)) {
        for (; p < end; ++p) {
            const int c = *p;
            if (c >= numColors) ColorNotInTable();
            if (runLength > 0 && c != FRunPixel) {
                FlushRun(runLength);
                runLength = 0;
            }
            if (c == FRunPixel) {
                ++runLength;
            } else {
                FRunPixel = c;
                runLength = 1;
            }
        }
    }
    // The last run has no differing pixel after it to flush it. Without any pixels the count is 0
    // and no pixel code is emitted.
    FlushRun(runLength);
}

}  // namespace zandrel
