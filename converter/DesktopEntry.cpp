/*
 * Installs and removes the desktop entry files that offer the conversions for BMP and GIF pictures
 * on Linux. One fixed table supplies the file names, the texts and the actions, so adding and
 * removing work on the same set of files. The target folder comes from the environment on each
 * call. When adding, every text is built before the disk is touched, and failures are reported by
 * exceptions.
 */
#include "converter/DesktopEntry.h"

#include <cerrno>
#include <cstdlib>

#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// Id links the Actions list to the group that describes the action, so both must spell it alike.
// Switch goes on the command line ahead of the file.
struct TAction {
    const char* Id;
    const char* Name;
    const char* Switch;
};

// FileName is both the key for looking an entry up and the name on disk. After a rename, removal
// no longer finds files installed under the old name.
struct TEntry {
    const char* FileName;
    const char* Comment;
    std::vector<TAction> Actions;
};

// Built on first use, so it is ready even if called while other statics are being initialised. The
// reference stays valid for callers that keep it.
const std::vector<TEntry>& Entries() {
    static const std::vector<TEntry> entries = {
        {"zandrel-bmp.desktop",
         "Convert BMP pictures to GIF",
         {{"convert-to-gif", "Zandrel. Convert to GIF", "/a"},
          {"convert-to-transparent-gif", "Zandrel. Convert to transparent GIF", "/t"}}},
        {"zandrel-gif.desktop", "Convert GIF pictures to BMP", {{"convert-to-bmp", "Zandrel. Convert to BMP", "/a"}}},
    };
    return entries;
}

const TEntry& EntryNamed(const std::string& name) {
    for (const TEntry& entry : Entries())
        if (name == entry.FileName) return entry;
    throw Exception("Unknown desktop entry " + name);
}

// The lead byte gives the length of a character, and each byte after it must start with the bits
// 10. C3 A9 passes as one character of two bytes, while E9 at the end of the text fails because
// two more bytes should follow.
bool ValidUtf8(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Length 0 marks a byte that cannot begin a character, such as a stray continuation byte.
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
    }
    return true;
}

}  // namespace

// One argument of an Exec line. Quoted always; inside the quotes ", `, $ and \ take a backslash. The
// value is then a string value of the file, whose own escapes double every backslash and spell the
// control characters; a percent sign is doubled so that it is no field code.
std::string DesktopExecArgument(const std::string& argument) {
    // The two passes must stay in this order, since the second has to double the backslashes the
    // first puts in. A $ becomes \$ and then \\$, and a single backslash ends up as four.
    std::string quoted = "\"";
    for (const char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (const char c : quoted) {
        switch (c) {
            case '\\': value += "\\\\"; break;
            case '\n': value += "\\n"; break;
            case '\t': value += "\\t"; break;
            case '\r': value += "\\r"; break;
            case '%': value += "%%"; break;
            default: value += c;
        }
    }
    return value;
}

// An empty folder would give a path at the root, so the callers here rule that out first.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The applications folder may be the first thing under a new home.
void MakeFolders(const std::string& folder) {
    // The search starts at 1 to step over the leading slash. For /home/u/.local it tries /home,
    // /home/u and then the whole path, where no further slash is found and the loop ends.
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        // The second DirectoryExists accepts a folder that something else created between the
        // first check and MakeFolder.
        if (!part.empty() && !DirectoryExists(part) && !MakeFolder(part) && !DirectoryExists(part))
            throw EFCreateError(
                Format("Cannot create file \"%s\". %s", part.c_str(), SystemErrorMessage(errno).c_str()));
        if (slash == std::string::npos) break;
    }
}

namespace {

// Adding needs a folder, so having none is an error here, whereas removal takes it to mean there
// is nothing to remove.
std::string Folder() {
    const std::string folder = DesktopEntryFolder();
    if (folder.empty())
        throw EFCreateError("Cannot find the applications folder: neither XDG_DATA_HOME nor HOME is set");
    return folder;
}

}  // namespace

std::string DataHomeFolder() {
    // An unset, empty or relative value falls through to HOME, which must be absolute as well;
    // otherwise the answer is empty.
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && data[0] == '/') return data;
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') return {};
    return JoinFolder(home, ".local/share");
}

std::string DesktopEntryFolder() {
    const std::string data = DataHomeFolder();
    return data.empty() ? data : JoinFolder(data, "applications");
}

// Keeps the order of the table and is filled once.
const std::vector<std::string>& DesktopEntryNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> out;
        for (const TEntry& entry : Entries()) out.emplace_back(entry.FileName);
        return out;
    }();
    return names;
}

std::string DesktopEntryText(const std::string& name, const std::string& programPath) {
    // The file is UTF-8 text; a path that is not cannot be written into it faithfully.
    if (!ValidUtf8(programPath)) throw Exception("The program path is not valid UTF-8: " + programPath);
    const TEntry& entry = EntryNamed(name);
    const std::string program = DesktopExecArgument(programPath);
    std::string text =
        "[Desktop Entry]\n"
        "Type=Application\n"
        "Name=Zandrel\n"
        "GenericName=Picture converter\n";
    text += std::string("Comment=") + entry.Comment + "\n";
    // The %f stays outside the quoted program and is not doubled, because it is the field code
    // that the desktop replaces with the chosen file.
    text += "Exec=" + program + " %f\n";
    text += "Terminal=false\n";
    // Offered for the files, not listed among the programs: it has no window on Linux.
    text += "NoDisplay=true\n";
    text += "Actions=";
    // Each id ends with a semicolon, the last one too, as in
    // convert-to-gif;convert-to-transparent-gif; for BMP.
    for (const TAction& action : entry.Actions) text += std::string(action.Id) + ";";
    text += "\n";
    for (const TAction& action : entry.Actions) {
        text += std::string("\n[Desktop Action ") + action.Id + "]\n";
        text += std::string("Name=") + action.Name + "\n";
        text += "Exec=" + program + " " + action.Switch + " %f\n";
    }
    return text;
}

void AddDesktopEntries(const std::string& programPath) {
    const std::string folder = Folder();
    std::vector<std::string> texts;
    // A path that is not valid UTF-8 throws here, before any folder or file is created. The texts
    // line up by index with DesktopEntryNames in the loop below.
    for (const std::string& name : DesktopEntryNames()) texts.push_back(DesktopEntryText(name, programPath));
    MakeFolders(folder);
    for (size_t i = 0; i < texts.size(); ++i) {
        TSafeFileStream file(JoinFolder(folder, DesktopEntryNames()[i]));
        file.WriteBuffer(texts[i].data(), static_cast<int64_t>(texts[i].size()));
        file.Commit();
    }
}

void RemoveDesktopEntries() {
    const std::string folder = DesktopEntryFolder();
    if (folder.empty()) return;
    for (const std::string& name : DesktopEntryNames()) {
        const std::string path = JoinFolder(folder, name);
        // An entry that is already gone is passed over, so removal can be repeated. The first file
        // that cannot be deleted ends the loop with an error.
        if (FileExists(path) && !RemoveFile(path))
            throw EFCreateError(
                Format("Cannot delete file \"%s\". %s", path.c_str(), SystemErrorMessage(errno).c_str()));
    }
}

}  // namespace zandrel
