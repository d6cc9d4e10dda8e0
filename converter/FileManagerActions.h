#pragma once
// The converter's verbs in the file managers' own places for file actions, which the context menus of
// Nautilus, Nemo and Dolphin show (none of them shows a desktop entry's actions there): a Nautilus
// script per verb, a Nemo action per verb, and a Dolphin service menu per file type. Each offers only
// the conversions that apply to its files, since the converter picks the direction by extension.
#include <string>
#include <vector>

namespace zandrel {

struct TFileManagerAction {
    std::string Path;  // within DataHomeFolder()
    std::string Text;
    bool Executable = false;  // Nautilus runs its scripts, and Dolphin trusts only executable menus
};

// What AddFileManagerActions writes for programPath, with paths under dataHome.
std::vector<TFileManagerAction> FileManagerActions(const std::string& dataHome, const std::string& programPath);

// Writes every file (making the folders), each whole or not at all; running it again rewrites them.
// Raises the platform's file errors.
void AddFileManagerActions(const std::string& programPath);
// Removes those files; absent ones are skipped, and nothing else is touched.
void RemoveFileManagerActions();

}  // namespace zandrel
