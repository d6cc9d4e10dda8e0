#pragma once
// The Explorer context-menu verbs of .gif and .bmp files, in the classes root of the registry store.
// Each verb starts programPath with one of the converter's command lines.
#include <string>

namespace zandrel {

// ".gif" gets the type "giffile" when it has none; its type gets "Open with Zandrel" and
// "Zandrel. Convert to BMP".
void AddGifShellVerbs(const std::string& programPath);
// ".bmp" gets the type "Paint.Picture" when it has none; its type gets "Open with Zandrel",
// "Zandrel. Convert to GIF" and "Zandrel. Convert to Transparent GIF".
void AddBitmapShellVerbs(const std::string& programPath);
// Deletes those verb keys with their subkeys; the type names and "shell" keys stay. Missing keys are
// skipped.
void RemoveShellVerbs();

}  // namespace zandrel
