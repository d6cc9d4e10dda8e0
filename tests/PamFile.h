#pragma once
// PAM (P7) pictures, the form the external expected pictures come in: a text header ending in
// "ENDHDR", then rows top to bottom of DEPTH bytes per pixel.
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace zandrel {

struct TPam {
    int Width = 0, Height = 0, Depth = 0;
    std::vector<uint8_t> Data;
};

// Answers false when the file cannot be read whole.
inline bool ReadPam(const std::string& path, TPam& pam) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line) && line != "ENDHDR") {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "WIDTH") fields >> pam.Width;
        if (key == "HEIGHT") fields >> pam.Height;
        if (key == "DEPTH") fields >> pam.Depth;
    }
    if (pam.Width <= 0 || pam.Height <= 0 || pam.Depth <= 0) return false;
    pam.Data.resize(static_cast<size_t>(pam.Width) * pam.Height * pam.Depth);
    in.read(reinterpret_cast<char*>(pam.Data.data()), static_cast<std::streamsize>(pam.Data.size()));
    return in.gcount() == static_cast<std::streamsize>(pam.Data.size());
}

inline TPam ReadPam(const std::string& path) {
    TPam pam;
    ReadPam(path, pam);
    return pam;
}

}  // namespace zandrel
