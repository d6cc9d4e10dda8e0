#pragma once
// Helpers for the encoder tests: run an encoder into bytes, list the codes of a code stream, wrap
// image data in a GIF file, and have independent decoders (Pillow, giflib's gif2rgb) read files back.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gif/GIFEncoder.h"
#include "platform/Streams.h"

namespace zandrel {

struct TEncodeCase {
    int Bits;
    int Width, Height;
    bool Interlace;
    std::vector<uint8_t> Pixels;
};

inline std::vector<uint8_t> Encode(TGIFEncoder& encoder, const TEncodeCase& c) {
    TMemoryStream stream;
    encoder.Compress(stream, c.Bits, c.Width, c.Height, c.Interlace, c.Pixels.empty() ? nullptr : c.Pixels.data(),
                     1 << c.Bits);
    return stream.Data();
}

// The codes of image data (minimum code size byte, sub-blocks, terminator), read with the widths a
// decoder uses; stops after the end code.
inline std::vector<int> ListCodes(const std::vector<uint8_t>& data) {
    std::vector<uint8_t> bytes;
    for (size_t i = 1; i < data.size() && data[i] != 0; i += 1 + data[i])
        bytes.insert(bytes.end(), data.begin() + long(i) + 1, data.begin() + long(i) + 1 + data[i]);
    const int m = data[0], clear = 1 << m;
    int width = m + 1, next = clear + 2;
    bool first = true;
    std::vector<int> codes;
    size_t bit = 0;
    while (bit + size_t(width) <= bytes.size() * 8) {
        int code = 0;
        for (int b = 0; b < width; ++b, ++bit) code |= ((bytes[bit / 8] >> (bit % 8)) & 1) << b;
        codes.push_back(code);
        if (code == clear + 1) break;
        if (code == clear) {
            width = m + 1;
            next = clear + 2;
            first = true;
            continue;
        }
        if (!first && next < 4096) {
            ++next;
            if (next >= (1 << width) && width < 12) ++width;
        }
        first = false;
    }
    return codes;
}

// A GIF file around the image data: a global table where index i is (i, 255 - i, i * 7 mod 256).
inline std::vector<uint8_t> WrapInGIF(const TEncodeCase& c, const std::vector<uint8_t>& data) {
    const int tableBits = c.Bits < 1 ? 1 : c.Bits;
    std::vector<uint8_t> file{'G', 'I', 'F', '8', '9', 'a'};
    auto put16 = [&](int v) {
        file.push_back(uint8_t(v));
        file.push_back(uint8_t(v >> 8));
    };
    put16(c.Width);
    put16(c.Height);
    file.push_back(uint8_t(0x80 | (tableBits - 1) << 4 | (tableBits - 1)));
    file.push_back(0);
    file.push_back(0);
    for (int i = 0; i < (1 << tableBits); ++i) {
        file.push_back(uint8_t(i));
        file.push_back(uint8_t(255 - i));
        file.push_back(uint8_t(i * 7));
    }
    file.push_back(0x2C);
    put16(0);
    put16(0);
    put16(c.Width);
    put16(c.Height);
    file.push_back(c.Interlace ? 0x40 : 0x00);
    file.insert(file.end(), data.begin(), data.end());
    file.push_back(0x3B);
    return file;
}

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline bool HavePillow() {
#ifdef _WIN32
    return false;
#else
    return std::system("/usr/bin/python3 -c 'import PIL' >/dev/null 2>&1") == 0;
#endif
}

inline bool HaveGif2rgb() {
#ifdef _WIN32
    return false;
#else
    return std::system("command -v gif2rgb >/dev/null 2>&1") == 0;
#endif
}

// Pillow's indices for each file, written next to it as <file>.pil (one byte per pixel).
inline bool DecodeWithPillow(const std::vector<std::string>& files) {
    std::string command =
        "/usr/bin/python3 -c '\n"
        "import sys\n"
        "from PIL import Image\n"
        "for f in sys.argv[1:]:\n"
        "    im = Image.open(f)\n"
        "    im.load()\n"
        "    open(f + \".pil\", \"wb\").write(bytes(im.getdata()))\n"
        "'";
    for (const auto& f : files) command += " '" + f + "'";
    return std::system(command.c_str()) == 0;
}

// giflib's reading of a file, through the red component of its colours (red is the index).
inline std::vector<uint8_t> DecodeWithGiflib(const std::string& file) {
    const std::string rgb = file + ".rgb";
    const std::string command = "gif2rgb -1 -o '" + rgb + "' '" + file + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    const auto bytes = ReadFile(rgb);
    std::vector<uint8_t> indices;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) indices.push_back(bytes[i]);
    return indices;
}

}  // namespace zandrel
