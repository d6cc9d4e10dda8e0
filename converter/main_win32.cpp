// The Windows front end of the converter.
#include <windows.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "converter/MainForm.h"
#include "frames/GIFImage.h"
#include "platform/Forms.h"
#include "platform/Interrupts.h"
#include "platform/Streams.h"
#include "platform/win32/FormsWin32.h"

namespace zandrel {

namespace {

// The logo is a GIF among the program's resources, read with our own GIF reader; its transparent
// pixels let the window's face show through.
void LoadLogo(TImage& image) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC resource = FindResourceA(module, "LOGO", MAKEINTRESOURCEA(10));  // RT_RCDATA
    HGLOBAL loaded = resource ? LoadResource(module, resource) : nullptr;
    const auto* bytes = loaded ? static_cast<const uint8_t*>(LockResource(loaded)) : nullptr;
    if (!bytes) return;
    TMemoryStream stream(std::vector<uint8_t>(bytes, bytes + SizeofResource(module, resource)));
    TGIFImage document;
    document.LoadFromStream(stream);
    TBitmap logo;
    logo.Assign(&document);
    const TGIFSubImage* first = document.IsEmpty() ? nullptr : document.Images().Frame(0);
    if (first && first->ControlExtension() && first->ControlExtension()->TransparencyFlag()) {
        logo.SetTransparent(true);
        logo.SetTransparentColor(first->ControlExtension()->TransparentRGB());
    }
    image.SetPicture(logo);
}

}  // namespace

}  // namespace zandrel

using namespace zandrel;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char exe[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    // The runtime's splitting of the command line: quotes group, and are not part of, an argument.
    std::vector<std::string> arguments(__argv, __argv + __argc);

    SetFormsBackend(std::make_unique<TWin32Forms>());
    // Started from a console, a conversion interrupted there removes its temporary files.
    InstallInterruptCleanup();
    TApplication& application = Application();
    application.Initialize(arguments, exe);
    application.Title = "Zandrel";
    {
        TForm1 form;
        try {
            LoadLogo(form.imgZandrel);
        } catch (const std::exception&) {
            // A window without its logo still converts.
        }
        application.CreateForm(form);
        application.Run();
    }
    SetFormsBackend(nullptr);
    return application.ErrorShown() ? 1 : 0;
}
