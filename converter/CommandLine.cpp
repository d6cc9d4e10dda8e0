/*
 * Runs the converter once without a window. The arguments go to the application object, the form
 * is created through it, and the state both are left in decides the output and the exit status.
 */
#include "converter/CommandLine.h"

#include <cstdio>

#include "converter/FormReport.h"
#include "converter/MainForm.h"

std::string UsageText() {
    return "Usage: zandrel [FILE]\n"
           "       zandrel SWITCH INPUT [OUTPUT]\n"
           "       zandrel /setup | /uninstall\n"
           "\n"
           "  FILE          open a BMP or GIF file and describe it\n"
           "  INPUT         a .bmp file becomes a GIF, any other file is read as a GIF and becomes a BMP;\n"
           "                OUTPUT (.bmp for BMP, anything else for GIF) defaults to INPUT with the other extension\n"
           "  /a            convert, asking before an existing output is replaced\n"
           "  /t            convert to a transparent GIF (the bottom-left pixel's colour), asking first\n"
           "  /ay           convert, replacing an existing output without asking\n"
           "  /ty           as /t, without asking\n"
           "  /setup        add the context-menu verbs of .bmp and .gif files\n"
           "  /uninstall    remove them\n";
}

int RunHeadless(const std::vector<std::string>& arguments, const std::string& exeName) {
    // An empty list counts as no arguments too. "--help" is recognised only as the sole argument;
    // beside others it is passed to the application.
    if (arguments.size() <= 1 || (arguments.size() == 2 && arguments[1] == "--help")) {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    ResetApplication();
    TApplication& application = Application();
    application.Initialize(arguments, exeName);
    TForm1 form;
    application.CreateForm(form);
    // Tested first, so a reported error gives status 1 whether or not the application has
    // terminated.
    if (application.ErrorShown()) return 1;
    if (!application.Terminated()) {
        // No window to keep open: show what it would show, and end.
        std::fputs(DescribeForm(form).c_str(), stdout);
    } else if (!form.LastSaved().empty()) {
        // Reached only when something was saved; a run that terminated without saving prints
        // nothing and still answers 0.
        std::printf("%s\n", form.Caption().c_str());
    }
    std::fflush(stdout);
    return 0;
}
