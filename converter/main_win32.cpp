// The Windows front end of the converter.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "converter/MainForm.h"
#include "platform/Forms.h"
#include "platform/win32/FormsWin32.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char exe[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The runtime's splitting of the command line: quotes group, and are not part of, an argument.
    std::vector<std::string> arguments(__argv, __argv + __argc);

    SetFormsBackend(std::make_unique<TWin32Forms>());
    TApplication& application = Application();
    application.Initialize(arguments, exe);
    application.Title = "Zandrel";
    {
        TForm1 form;
        application.CreateForm(form);
        application.Run();
    }
    SetFormsBackend(nullptr);
    return application.ErrorShown() ? 1 : 0;
}
