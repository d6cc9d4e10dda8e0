/*
 * Expands a path from left to right, replacing each component that holds a '~' by a directory
 * entry found in the part already expanded. The root is settled first, as a drive or share, the
 * current drive, or nothing for a relative path, and the remaining components are then appended
 * one by one. Each lookup therefore depends on the earlier ones having succeeded. The platform
 * branches supply the same four helpers, so the expansion itself is written once.
 */
#include "converter/ShortPath.h"

#include <algorithm>
#include <vector>

#include "converter/FilePaths.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace zandrel {

namespace {

// Starts with one empty part, so n separators give n + 1 parts: "a//b" yields "a", "" and "b", and
// the empty part puts the doubled separator back when the path is rejoined.
std::vector<std::string> SplitAt(const std::string& text, bool (*isSeparator)(char)) {
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (isSeparator(c))
            parts.emplace_back();
        else
            parts.back().push_back(c);
    }
    return parts;
}

[[noreturn]] void RaiseFolderError(const std::string& folder, int code) {
    throw EFOpenError(Format("Cannot search folder \"%s\". %s", folder.c_str(), SystemErrorMessage(code).c_str()));
}

#ifdef _WIN32

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// "C:" or "\\server\share"; "" when path has no drive.
std::string DrivePart(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.substr(0, 2);
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        // For "\\srv\share\x" the first loop stops after "srv", the second after "share", and
        // "\\srv\share" is returned.
        size_t i = 2;
        while (i < path.size() && !IsSeparator(path[i])) ++i;  // server
        if (i < path.size()) ++i;
        while (i < path.size() && !IsSeparator(path[i])) ++i;  // share
        return path.substr(0, i);
    }
    return {};
}

std::string CurrentDrive() {
    char buffer[MAX_PATH + 1];
    const DWORD n = GetCurrentDirectoryA(sizeof buffer, buffer);
    // When the buffer is too small the call returns the size it needs and no usable path, so a
    // count above MAX_PATH is treated like failure.
    return n == 0 || n > MAX_PATH ? std::string() : DrivePart(std::string(buffer, n));
}

// The first entry of folder matching pattern; "" when none does.
std::string FirstMatch(const std::string& folder, const std::string& pattern) {
    std::string search = folder.empty() ? pattern : folder + (IsSeparator(folder.back()) ? "" : "\\") + pattern;
    WIN32_FIND_DATAA found;
    HANDLE handle = FindFirstFileA(search.c_str(), &found);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        // Only these two codes mean that nothing matched; others, such as a missing folder, become
        // an exception.
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_NO_MORE_FILES) return {};
        RaiseFolderError(folder.empty() ? "." : folder, static_cast<int>(code));
    }
    FindClose(handle);
    // cFileName holds the long name even when the search matched the short one, which is what
    // turns "PROGRA~1" into the full name.
    return found.cFileName;
}

#else

bool IsSeparator(char c) { return c == '/'; }

std::string DrivePart(const std::string&) { return {}; }
std::string CurrentDrive() { return {}; }

std::string FirstMatch(const std::string& folder, const std::string& pattern) {
    const std::string base = folder.empty() ? "." : folder;
    // A name that exists as written is itself, even when it holds characters fnmatch treats as pattern.
    struct stat info;
    // lstat does not follow links, so a link whose target is gone still counts as existing.
    if (::lstat((base + "/" + pattern).c_str(), &info) == 0) return pattern;
    DIR* dir = ::opendir(base.c_str());
    if (!dir) RaiseFolderError(base, errno);
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != ".." && ::fnmatch(pattern.c_str(), name.c_str(), 0) == 0) names.push_back(name);
    }
    ::closedir(dir);
    // Directory order is the file system's whim; the first by name is the same on every run.
    return names.empty() ? std::string() : *std::min_element(names.begin(), names.end());
}

#endif

}  // namespace

std::string ExpandShortPath(const std::string& path) {
    if (path.empty() || path.find('~') == std::string::npos) return path;
    constexpr char delim = PathDelim;
    std::string result = DrivePart(path);
    std::string rest;
    bool relative = false;
    if (!result.empty()) {
        rest = path.substr(result.size());
        if (!rest.empty() && IsSeparator(rest[0])) rest.erase(0, 1);
    } else if (IsSeparator(path[0])) {
        result = CurrentDrive();
        rest = path.substr(1);
    } else {
        // Relative names are found from the current folder, where the user means them.
        relative = true;
        rest = path;
    }
    bool first = true;
    for (const std::string& component : SplitAt(rest, IsSeparator)) {
        std::string name = component;
        if (component.find('~') != std::string::npos) {
            std::string folder = relative && first ? std::string() : result;
            // A bare "C:" would mean the current folder of that drive, and an empty folder the
            // current one; the delimiter makes both the root.
            if (!(relative && first) && (folder.empty() || folder.back() == ':')) folder.push_back(delim);
            name = FirstMatch(folder, component);
            if (name.empty()) return {};
        }
        // With "C:\PROGRA~1\x.gif", result starts as "C:", becomes "C:\Program Files" if that is
        // the entry found, and ends with "\x.gif" added. A relative path's first component gets no
        // delimiter, which would make it absolute.
        if (relative && first)
            result = name;
        else
            result += delim + name;
        first = false;
    }
    return result;
}

}  // namespace zandrel
