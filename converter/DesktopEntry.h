#pragma once
// The converter's verbs where Linux file managers look for them: desktop entries in the user's
// applications folder, one for BMP files and one for GIF files, so that each type offers only the
// conversions that apply to it (the converter picks the direction from the file's extension).
#include <string>
#include <vector>

// $XDG_DATA_HOME/applications, or ~/.local/share/applications when XDG_DATA_HOME is unset, empty or
// not absolute (the XDG rule). Empty when neither it nor HOME can be had.
std::string DesktopEntryFolder();

// The files AddDesktopEntries writes, by name within DesktopEntryFolder().
const std::vector<std::string>& DesktopEntryNames();

// The text of the named entry, starting programPath, quoted as the desktop-entry format requires.
std::string DesktopEntryText(const std::string& name, const std::string& programPath);

// Writes the entries (creating the folder when needed), each whole or not at all; running it again
// rewrites the same files. Raises the platform's file errors.
void AddDesktopEntries(const std::string& programPath);
// Removes the entries; absent ones are skipped. Nothing else in the folder is touched.
void RemoveDesktopEntries();
