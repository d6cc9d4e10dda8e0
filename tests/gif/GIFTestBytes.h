#pragma once
// Small GIF files built in the tests from annotated byte fragments, and a recorder of warnings.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "gif/GIFDocument.h"
#include "platform/Streams.h"
#include "tests/gif/LZWTestStreams.h"

namespace zandrel {

using TBytes = std::vector<uint8_t>;

inline TBytes operator+(TBytes a, const TBytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// "GIF89a" and a logical screen with a 2-colour global table: black, white.
inline TBytes ScreenWithTwoColors(uint8_t width, uint8_t height) {
    return {'G',  'I', 'F', '8', '9', 'a', width, 0, height, 0,  // logical screen size
            0x80,                                                // global table of 2 entries
            0,    0,                                             // background index, aspect ratio
            0,    0,   0,   255, 255, 255};
}

// An image descriptor at (left, top) of width x height.
inline TBytes Descriptor(uint8_t left, uint8_t top, uint8_t width, uint8_t height, uint8_t flags = 0) {
    return {0x2C, left, 0, top, 0, width, 0, height, 0, flags};
}

// A graphic control extension.
inline TBytes ControlBlock(uint8_t packed, uint16_t delay, uint8_t transparentIndex) {
    return {0x21, 0xF9, 4, packed, static_cast<uint8_t>(delay), static_cast<uint8_t>(delay >> 8), transparentIndex, 0};
}

inline TBytes CommentBlock(const std::string& text) {
    TBytes b = {0x21, 0xFE, static_cast<uint8_t>(text.size())};
    for (char c : text) b.push_back(static_cast<uint8_t>(c));
    b.push_back(0);
    return b;
}

// Image data that any GIF decoder reads: every pixel a literal code of minimum code size 2 (3 bits),
// with a clear code before the table would make the codes wider. Pixels are indices 0 to 3.
inline TBytes LiteralImageData(const std::vector<uint8_t>& pixels) { return ImageData(2, RootCodes(2, pixels)); }

inline const TBytes Trailer = {0x3B};

// Collects a document's warnings in the order they come.
struct TWarnings {
    std::vector<std::string> Messages;
    void Attach(TGIFDocument& document) {
        document.WarningHandler = [this](TObject*, int severity, const std::string& message) {
            EXPECT_EQ(severity, 1);
            Messages.push_back(message);
        };
    }
};

inline void LoadBytes(TGIFDocument& document, const TBytes& bytes) {
    TMemoryStream stream(bytes);
    document.LoadFromStream(stream);
}

}  // namespace zandrel
