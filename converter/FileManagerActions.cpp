/*
 * Builds the menu files for Nautilus, Nemo and Dolphin from one table of verbs, then writes or
 * deletes them. FileManagerActions turns the table into a list of paths and texts without touching
 * the disk, and both AddFileManagerActions and RemoveFileManagerActions walk that list. A verb
 * added to the table is therefore installed and removed with no further change. The switch in each
 * command line is one that TForm1::RunCommandLine understands.
 */
#include "converter/FileManagerActions.h"

#include <cerrno>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "converter/DesktopEntry.h"
#include "platform/Errors.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// One conversion offered in the menus; the same row feeds all three file managers.
struct TVerb {
    // Part of the Nemo file's name and the key of the Dolphin action. If it changes, removal no
    // longer finds a Nemo file written under the former Id.
    const char* Id;
    // Also the file name of the Nautilus script, so it must not contain a '/'.
    const char* Name;
    const char* Switch;
    bool ForBmp;  // else for GIF files
};

const TVerb Verbs[] = {
    {"convert-to-gif", "Zandrel. Convert to GIF", "/a", true},
    {"convert-to-transparent-gif", "Zandrel. Convert to transparent GIF", "/t", true},
    {"convert-to-bmp", "Zandrel. Convert to BMP", "/a", false},
};

// One word for a POSIX shell, and for GLib's parsing of a command line, which follows the same rules.
std::string ShellWord(const std::string& text) {
    // Within single quotes a shell takes every character literally except the quote itself, which
    // is written by closing the word, adding an escaped quote and opening it again: it's becomes
    // 'it'\''s'.
    std::string quoted = "'";
    for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string NautilusScript(const TVerb& verb, const std::string& program) {
    // Nautilus offers every script for every file: the script picks the files its verb applies to.
    std::string text = "#!/bin/sh\n";
    text += std::string("# ") + verb.Name + ", from zandrel /setup; zandrel /uninstall removes it.\n";
    text += "for file in \"$@\"; do\n";
    text += "    case \"$file\" in\n";
    // "$file" is left for the script's shell to expand; its double quotes keep a path with spaces
    // in one argument.
    const std::string run = ShellWord(program) + " " + verb.Switch + " \"$file\"";
    // A BMP verb names its pattern and ignores other files. The GIF verb skips BMP files and takes
    // everything else, the same split that TForm1::OpenImageFile makes.
    if (verb.ForBmp)
        text += "        *.[bB][mM][pP]) " + run + " ;;\n";
    else
        text += "        *.[bB][mM][pP]) ;;\n        *) " + run + " ;;\n";
    text += "    esac\ndone\n";
    return text;
}

std::string NemoAction(const TVerb& verb, const std::string& program) {
    std::string text = "[Nemo Action]\n";
    text += std::string("Name=") + verb.Name + "\n";
    text +=
        std::string("Comment=") + (verb.ForBmp ? "Convert this BMP picture to GIF" : "Convert this GIF to BMP") + "\n";
    // Nemo puts each selected path in place of %F, quoted for the shell.
    text += "Exec=" + ShellWord(program) + " " + verb.Switch + " %F\n";
    // One selected file at a time: the converter would take a second path as the name of the
    // output.
    text += "Selection=s\n";
    text += std::string("Extensions=") + (verb.ForBmp ? "bmp" : "gif") + ";\n";
    text += "Icon-Name=image-x-generic\n";
    return text;
}

std::string DolphinMenu(bool forBmp, const std::string& program) {
    std::string text =
        "[Desktop Entry]\n"
        "Type=Service\n"
        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n";
    text += std::string("MimeType=") + (forBmp ? "image/bmp" : "image/gif") + ";\n";
    text += "Actions=";
    // The ids listed here must match the action groups written below, so both loops filter alike.
    // For BMP files the line reads Actions=convert-to-gif;convert-to-transparent-gif;
    for (const TVerb& verb : Verbs)
        if (verb.ForBmp == forBmp) text += std::string(verb.Id) + ";";
    text += "\n";
    for (const TVerb& verb : Verbs) {
        if (verb.ForBmp != forBmp) continue;
        text += std::string("\n[Desktop Action ") + verb.Id + "]\n";
        text += std::string("Name=") + verb.Name + "\n";
        text += "Icon=image-x-generic\n";
        text += "Exec=" + DesktopExecArgument(program) + " " + verb.Switch + " %f\n";
    }
    return text;
}

}  // namespace

// Three verbs with a script and a Nemo action each, plus two Dolphin menus, make eight files. The
// paths depend on dataHome and the table only, never on programPath, which is what lets removal
// find them again.
std::vector<TFileManagerAction> FileManagerActions(const std::string& dataHome, const std::string& programPath) {
    std::vector<TFileManagerAction> actions;
    const std::string scripts = JoinFolder(dataHome, "nautilus/scripts");
    const std::string nemo = JoinFolder(dataHome, "nemo/actions");
    const std::string dolphin = JoinFolder(dataHome, "kio/servicemenus");
    for (const TVerb& verb : Verbs) {
        actions.push_back({JoinFolder(scripts, verb.Name), NautilusScript(verb, programPath), true});
        actions.push_back(
            {JoinFolder(nemo, std::string("zandrel-") + verb.Id + ".nemo_action"), NemoAction(verb, programPath)});
    }
    actions.push_back({JoinFolder(dolphin, "zandrel-bmp.desktop"), DolphinMenu(true, programPath), true});
    actions.push_back({JoinFolder(dolphin, "zandrel-gif.desktop"), DolphinMenu(false, programPath), true});
    return actions;
}

void AddFileManagerActions(const std::string& programPath) {
    const std::string dataHome = DataHomeFolder();
    // Adding fails without a data folder, while removing just returns, as there is no place to
    // look in.
    if (dataHome.empty()) throw EFCreateError("Cannot find the data folder: neither XDG_DATA_HOME nor HOME is set");
    // The program path goes into desktop files too, which hold UTF-8 only; checked before anything is written.
    DesktopEntryText(DesktopEntryNames().front(), programPath);
    for (const TFileManagerAction& action : FileManagerActions(dataHome, programPath)) {
        MakeFolders(action.Path.substr(0, action.Path.rfind('/')));
        TSafeFileStream file(action.Path);
        file.WriteBuffer(action.Text.data(), static_cast<int64_t>(action.Text.size()));
        file.Commit();
#ifndef _WIN32
        // The mode is set once Commit has put the file under its final name; 0755 lets everyone
        // read and run it but only the owner write it.
        if (action.Executable && ::chmod(action.Path.c_str(), 0755) != 0)
            throw EFCreateError(
                Format("Cannot create file \"%s\". %s", action.Path.c_str(), SystemErrorMessage(errno).c_str()));
#endif
    }
}

void RemoveFileManagerActions() {
    const std::string dataHome = DataHomeFolder();
    if (dataHome.empty()) return;
    // Only the paths are used here, so no program path is needed.
    for (const TFileManagerAction& action : FileManagerActions(dataHome, "")) {
        if (FileExists(action.Path) && !RemoveFile(action.Path))
            throw EFCreateError(
                Format("Cannot delete file \"%s\". %s", action.Path.c_str(), SystemErrorMessage(errno).c_str()));
    }
}

}  // namespace zandrel
