// plughost: loads plug-in libraries and runs a script of calls to their exports, printing each
// result, so that the plug-ins can be tried without the host editor.
//     plughost SCRIPT      (SCRIPT "-" reads the calls from standard input)
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/plughost/Script.h"
#include "tools/plughost/StackCall.h"

namespace zandrel {

namespace {

// A null result prints as the bare word null, while a result of that very text prints in quotes,
// so the two can be told apart. Quotes inside are doubled, the form the script itself uses: say
// "hi" comes out as "say ""hi""".
std::string Quoted(const char* text) {
    if (!text) return "null";
    std::string out = "\"";
    for (const char* c = text; *c; ++c) out += *c == '"' ? std::string("\"\"") : std::string(1, *c);
    return out + "\"";
}

// Holds what must outlive a single line: the loaded libraries and the named results. Run hands
// each line to RunLine, which either pumps messages or finds the export through Find and calls it.
class THost {
public:
    ~THost() {
        // The libraries go in the reverse order of their loading, like a host that shuts down.
        for (auto it = FLoadOrder.rbegin(); it != FLoadOrder.rend(); ++it) FreeLibrary(*it);
    }

    // Each line is parsed only when its turn comes, because ParseLine puts in the results that
    // earlier lines stored in FResults. Parsing the whole script first would find those names
    // missing.
    void Run(std::istream& script) {
        std::string text;
        int number = 0;
        while (std::getline(script, text)) {
            ++number;
            try {
                RunLine(plughost::ParseLine(text, FResults));
            } catch (const std::exception& error) {
                // Blank and comment lines are counted too, so the number agrees with an editor's.
                // The first line that fails ends the run.
                throw std::runtime_error("line " + std::to_string(number) + ": " + error.what());
            }
        }
    }

private:
    void RunLine(const plughost::TLine& line) {
        using TKind = plughost::TLine::TKind;
        if (line.Kind == TKind::Wait) {
            Pump(line.Milliseconds);
            return;
        }
        if (line.Kind != TKind::Call) return;
        const void* function = Find(line.Library, line.Export);
        // These pointers borrow the strings held by line.Arguments, so line must stay unchanged
        // until the last call is made.
        std::vector<const char*> arguments;
        for (const plughost::TArgument& argument : line.Arguments)
            arguments.push_back(argument.Null ? nullptr : argument.Text.c_str());
        std::string call = line.Library + " " + line.Export;
        for (const char* argument : arguments) call.append(1, ' ').append(Quoted(argument));
        // With Until set, Count plays no part and the calls go on until the text matches, with no
        // upper limit.
        for (int done = 0; line.Until || done < line.Count; ++done) {
            int32_t removed = 0;
            const char* result =
                CallTextExport(function, arguments.data(), static_cast<int32_t>(arguments.size()), &removed);
            // Copied before anything else is called, as the memory behind result is the plug-in's.
            // A null result is kept as empty text, so waiting for "" also ends on null.
            const std::string kept = result ? result : "";
            std::cout << call << " -> " << Quoted(result) << std::endl;
            // An argument takes four bytes on the 32-bit stack. Two arguments give 8; an export
            // that removes 12 is reported as taking 3 where the line gives 2.
            const int32_t given = static_cast<int32_t>(4 * arguments.size());
            if (removed > given && removed <= given + 4 * CallTextExportSpareArguments)
                std::cerr << "plughost: " << line.Export << " takes " << removed / 4 << " arguments, the line gives "
                          << given / 4 << ": the missing ones were passed as null" << std::endl;
            else if (removed != given)
                std::cerr << "plughost: " << line.Export << " took " << removed
                          << " bytes of arguments off the stack, not " << given << " (wrong number of arguments?)"
                          << std::endl;
            // Stored after every call, so a repeated line leaves its last result under the name.
            if (!line.ResultName.empty()) FResults[line.ResultName] = kept;
            if (line.Until && kept == *line.Until) break;
        }
    }

    const void* Find(const std::string& library, const std::string& name) {
        // The lookup inserts a null entry for a new name. It has to be erased when loading fails,
        // so that the map holds loaded modules only.
        HMODULE& module = FLibraries[library];
        if (!module) {
            module = LoadLibraryA(library.c_str());
            if (!module) {
                FLibraries.erase(library);
                throw std::runtime_error("cannot load " + library + " (error " + std::to_string(GetLastError()) + ")");
            }
            // Recorded only on the first load under a name, which pairs each LoadLibraryA with one
            // FreeLibrary in the destructor.
            FLoadOrder.push_back(module);
        }
        FARPROC function = GetProcAddress(module, name.c_str());
        if (!function) throw std::runtime_error(library + " has no export " + name);
        return reinterpret_cast<const void*>(function);
    }

    // Lets the windows the plug-ins made paint and answer for a while, as the host's loop would.
    static void Pump(int milliseconds) {
        // The tick count wraps at 2^32 milliseconds. Taking end - now as a signed number stays
        // right across the wrap: end 0x10 and now 0xFFFFFFF0 give 32 milliseconds left.
        const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
        while (true) {
            MSG message;
            // The queue is emptied before the clock is looked at, so even a wait of 0 handles the
            // messages already there.
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&message);
                DispatchMessageA(&message);
            }
            const DWORD now = GetTickCount();
            if (static_cast<int32_t>(end - now) <= 0) break;
            // Sleeps until new input arrives or the time is up. It does not wake for messages
            // already seen, which is why the queue is drained first.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
        }
    }

    std::map<std::string, HMODULE> FLibraries;
    std::vector<HMODULE> FLoadOrder;
    plughost::TResults FResults;
};

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: plughost SCRIPT\n"
                     "Runs the calls of SCRIPT (\"-\" for standard input), one a line:\n"
                     "    [NAME =] LIBRARY EXPORT \"text\" ...\n"
                     "    repeat COUNT LIBRARY EXPORT \"text\" ...\n"
                     "    repeat until \"TEXT\" LIBRARY EXPORT \"text\" ...\n"
                     "    wait MILLISECONDS\n"
                     "$NAME inside a text is the result kept under NAME; # starts a comment line.\n";
        return 2;
    }
    // Declared outside the branch because script may point to it until the run ends.
    std::ifstream file;
    std::istream* script = &std::cin;
    if (std::string(argv[1]) != "-") {
        file.open(argv[1], std::ios::binary);
        if (!file) {
            std::cerr << "plughost: cannot open " << argv[1] << "\n";
            return 1;
        }
        script = &file;
    }
    try {
        // Lives inside the try block, so the libraries are unloaded before an error is printed or
        // the program returns.
        THost host;
        host.Run(*script);
    } catch (const std::exception& error) {
        std::cerr << "plughost: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
