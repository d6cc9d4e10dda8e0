/*
 * Registers and deletes Explorer verbs under the file type that an extension's default value
 * names, so they land on whichever type is already registered. Adding goes from the extension key
 * to its type, creates the verb keys under that type's shell key, and then fills in each command.
 * Removal looks up both types and deletes the verb keys by name. Both directions share the two
 * tables, so a verb renamed there leaves keys written under the old name behind.
 */
#include "converter/ShellVerbs.h"

#include <utility>
#include <vector>

#include "platform/Errors.h"
#include "platform/Registry.h"

namespace zandrel {

namespace {

struct TVerb {
    const char* Name;
    const char* Arguments;  // after the quoted program path
};

const std::vector<TVerb> GifVerbs = {
    {"Open with Zandrel", " \"%1\""},
    {"Zandrel. Convert to BMP", " /a \"%1\""},
};

const std::vector<TVerb> BitmapVerbs = {
    {"Open with Zandrel", " \"%1\""},
    {"Zandrel. Convert to GIF", " /a \"%1\""},
    {"Zandrel. Convert to Transparent GIF", " /t \"%1\""},
};

void OpenOrCreate(TRegistry& registry, const std::string& key) {
    if (!registry.OpenKey(key, true)) throw ERegistryException(Format("Failed to create key %s", key.c_str()));
}

void AddVerbs(const std::string& extension, const std::string& defaultType, const std::vector<TVerb>& verbs,
              const std::string& programPath) {
    TRegistry registry;
    registry.RootKey = TRegistryRoot::rkClassesRoot;
    OpenOrCreate(registry, "\\" + extension);
    std::string type = registry.ReadString("");
    // An existing type is kept, so the program that owns it stays registered; the default type is
    // written only when there is none.
    if (type.empty()) {
        registry.WriteString("", defaultType);
        type = registry.ReadString("");
    }
    registry.CloseKey();

    const std::string shell = "\\" + type + "\\shell";
    OpenOrCreate(registry, "\\" + type);
    // Without a leading backslash the name is taken below the type key opened just before, and the
    // verb keys are then created below shell.
    OpenOrCreate(registry, "shell");
    for (const TVerb& verb : verbs) registry.CreateKey(std::string(verb.Name) + "\\command");
    registry.CloseKey();

    for (const TVerb& verb : verbs) {
        OpenOrCreate(registry, shell + "\\" + verb.Name + "\\command");
        // For C:\Z\z.exe and " /a \"%1\"" this stores "C:\Z\z.exe" /a "%1"; the quotes keep paths
        // with spaces in one argument.
        registry.WriteString("", "\"" + programPath + "\"" + verb.Arguments);
        registry.CloseKey();
    }
}

std::string TypeOf(TRegistry& registry, const std::string& extension) {
    std::string type;
    if (registry.OpenKeyReadOnly("\\" + extension)) {
        // A default value of another kind names no type we could have written.
        try {
            type = registry.ReadString("");
        } catch (const ERegistryException&) {}
    }
    registry.CloseKey();
    return type;
}

void RemoveVerbs(TRegistry& registry, const std::string& type, const std::vector<TVerb>& verbs) {
    // An empty type would build a path that names no type's shell key.
    if (type.empty()) return;
    if (registry.OpenKeyReadOnly("\\" + type + "\\shell")) {
        for (const TVerb& verb : verbs)
            if (registry.KeyExists(verb.Name)) registry.DeleteKey(verb.Name);
    }
    registry.CloseKey();
}

}  // namespace

void AddGifShellVerbs(const std::string& programPath) { AddVerbs(".gif", "giffile", GifVerbs, programPath); }

void AddBitmapShellVerbs(const std::string& programPath) {
    AddVerbs(".bmp", "Paint.Picture", BitmapVerbs, programPath);
}

void RemoveShellVerbs() {
    TRegistry registry;
    registry.RootKey = TRegistryRoot::rkClassesRoot;
    const std::string bitmapType = TypeOf(registry, ".bmp");
    const std::string gifType = TypeOf(registry, ".gif");
    RemoveVerbs(registry, bitmapType, BitmapVerbs);
    RemoveVerbs(registry, gifType, GifVerbs);
}

}  // namespace zandrel
