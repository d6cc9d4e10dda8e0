/*
 * Splits paths by text alone, without looking at the disk. NameStart and ExtensionStart find the
 * two cut points, and the other path helpers cut or join there.
 */
#include "converter/FilePaths.h"

#include <cctype>

namespace zandrel {

namespace {

bool IsDelimiter(char c) {
#ifdef _WIN32
    return c == '\\' || c == '/' || c == ':';
#else
    return c == '/';
#endif
}

// Index just past the folder part.
size_t NameStart(const std::string& path) {
    // i is one past the character tested, so the result keeps the separator in the folder part: 4
    // for "a.b/c".
    for (size_t i = path.size(); i > 0; --i)
        if (IsDelimiter(path[i - 1])) return i;
    return 0;
}

// Index of the extension's '.', or npos.
size_t ExtensionStart(const std::string& path) {
    const size_t start = NameStart(path);
    const size_t dot = path.rfind('.');
    // A dot in a folder name is no extension: in "a.b/c" the dot at 1 lies before the name at 4. A
    // name such as ".bmp" is all extension.
    return dot == std::string::npos || dot < start ? std::string::npos : dot;
}

}  // namespace

std::string LowerCase(std::string text) {
    // tolower is defined only for unsigned char values and EOF, so a negative char must be
    // converted first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string ExtractFilePath(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string ExtractFileName(const std::string& path) { return path.substr(NameStart(path)); }

std::string ExtractFileExt(const std::string& path) {
    const size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? std::string() : path.substr(dot);
}

std::string DropExtension(const std::string& path) {
    const size_t dot = ExtensionStart(path);
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string BaseFileName(const std::string& path, bool withoutExtension) {
    return ExtractFileName(withoutExtension ? DropExtension(path) : path);
}

std::string ChangeFileExt(const std::string& path, const std::string& extension) {
    return DropExtension(path) + extension;
}

}  // namespace zandrel
