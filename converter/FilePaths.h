#pragma once
// File-name helpers of the converter. On Windows a path separates its folders with '\' (or '/') and may
// start with a drive; elsewhere the separator is '/' and there is no drive.
#include <string>

namespace zandrel {

#ifdef _WIN32
constexpr char PathDelim = '\\';
#else
constexpr char PathDelim = '/';
#endif

std::string LowerCase(std::string text);
// The folder part of path with its trailing separator ("" when path names no folder).
std::string ExtractFilePath(const std::string& path);
// The file-name part of path.
std::string ExtractFileName(const std::string& path);
// The extension of the file-name part, from its last '.' ("" when it has none).
std::string ExtractFileExt(const std::string& path);
// The file-name part; with withoutExtension, without its extension.
std::string BaseFileName(const std::string& path, bool withoutExtension);
// path with the extension of its file-name part removed.
std::string DropExtension(const std::string& path);
// path with the extension of its file-name part replaced by extension (which starts with '.').
std::string ChangeFileExt(const std::string& path, const std::string& extension);

}  // namespace zandrel
