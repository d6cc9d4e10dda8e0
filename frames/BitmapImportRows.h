#pragma once
// The per-format halves of building a frame from a bitmap: each fills a frame's colour indices from the
// rows of a bitmap read in that format.
#include <array>
#include <cstdint>
#include <functional>

namespace zandrel {

class TDIBReader;

// Called with the percentage done every 32 rows.
using TImportProgress = std::function<void(uint8_t percent)>;

// The last colours met while importing a true-colour image, with the indices they got. Neighbouring
// pixels mostly repeat a handful of colours, so a few entries spare most searches of the colour table.
class TTrueColorCache {
public:
    static constexpr int Size = 8;

    // The index of the colour (blue in the low byte, as the bitmap stores it), asking add on a miss.
    template <class TAdd>
    uint8_t IndexOf(uint32_t key, TAdd&& add) {
        int slot = FPosition;
        do {
            if (FIndices[slot] < 0) break;
            if (FKeys[slot] == key) {
                FPosition = slot;
                return static_cast<uint8_t>(FIndices[slot]);
            }
            slot = slot == 0 ? Size - 1 : slot - 1;
        } while (slot != FPosition);
        const int index = add(key);
        FPosition = (FPosition + 1) % Size;
        FKeys[FPosition] = key;
        FIndices[FPosition] = index;
        return static_cast<uint8_t>(index);
    }

    int Position() const { return FPosition; }
    uint32_t Key(int slot) const { return FKeys[slot]; }
    // -1 for an empty entry.
    int Index(int slot) const { return FIndices[slot]; }

private:
    std::array<uint32_t, Size> FKeys{};
    std::array<int, Size> FIndices{-1, -1, -1, -1, -1, -1, -1, -1};
    int FPosition = 0;
};

// Each fills height rows of width indices. The reader must be in the named format.
void ImportRows8(TDIBReader& reader, uint8_t* pixels, int width, int height, const TImportProgress& progress);
void ImportRows4(TDIBReader& reader, uint8_t* pixels, int width, int height, const TImportProgress& progress);
void ImportRows1(TDIBReader& reader, uint8_t* pixels, int width, int height, const TImportProgress& progress);
// add takes a colour key (blue, green, red from the low byte up) and answers its colour table index,
// failing when the table is full.
void ImportRows24(TDIBReader& reader, uint8_t* pixels, int width, int height, const std::function<int(uint32_t)>& add,
                  const TImportProgress& progress);

}  // namespace zandrel
