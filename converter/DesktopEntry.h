#pragma once
// The converter's verbs where Linux file managers look for them: desktop entries in the user's
// applications folder, one for BMP files and one for GIF files, so that each type offers only the
// conversions that apply to it (the converter picks the direction from the file's extension).
#include <string>
#include <vector>

namespace zandrel {

// $XDG_DATA_HOME, or ~/.local/share when XDG_DATA_HOME is unset, empty or not absolute (the XDG
// rule). Empty when neither it nor HOME can be had.
std::string DataHomeFolder();

// One argument of a desktop file's Exec line, quoted and escaped as the format requires.
std::string DesktopExecArgument(const std::string& argument);

// path within folder.
std::string JoinFolder(const std::string& folder, const std::string& name);

// Every missing folder on the way to folder; raises the platform's file errors.
void MakeFolders(const std::string& folder);

// $XDG_DATA_HOME/applications, or ~/.local/share/applications when XDG_DATA_HOME is unset, empty or
// not absolute (the XDG rule). Empty when neither it nor HOME can be had.
std::string DesktopEntryFolder();

// The files AddDesktopEntries writes, by name within DesktopEntryFolder().
const std::vector<std::string>& DesktopEntryNames();

// The text of the named entry, starting programPath, quoted as the desktop-entry format requires. The
// entries name no MIME type: an entry that did would be a candidate for the default application of
// its type, and opening a picture would convert it. They only carry the actions.
std::string DesktopEntryText(const std::string& name, const std::string& programPath);

// Writes the entries (creating the folder when needed), each whole or not at all; running it again
// rewrites the same files. Raises the platform's file errors.
void AddDesktopEntries(const std::string& programPath);
// Removes the entries; absent ones are skipped. Nothing else in the folder is touched.
void RemoveDesktopEntries();

}  // namespace zandrel
