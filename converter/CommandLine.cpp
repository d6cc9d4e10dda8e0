#include "converter/CommandLine.h"

#include <cstdio>

#include "converter/FormReport.h"
#include "converter/MainForm.h"
#include "platform/headless/FormsHeadless.h"

namespace zandrel {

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
           "  /uninstall    remove them\n"
           "  --help, -h    show this text\n"
           "  --version     show the version\n";
}

int RunHeadless(const std::vector<std::string>& arguments, const std::string& exeName) {
    // A lone switch that asks about the program, in the spellings users of other tools type; no
    // picture file is named so.
    const std::string only = arguments.size() == 2 ? arguments[1] : std::string();
    if (arguments.size() <= 1 || only == "--help" || only == "-h" || only == "/?") {
        std::fputs(UsageText().c_str(), stdout);
        return 0;
    }
    if (only == "--version") {
        std::printf("zandrel %s\n", ZandrelTitle + sizeof "Zandrel");
        return 0;
    }
    ResetApplication();
    TApplication& application = Application();
    application.Initialize(arguments, exeName);
    TForm1 form;
    application.CreateForm(form);
    if (application.ErrorShown()) return 1;
    if (!application.Terminated()) {
        // No window to keep open: show what it would show, and end.
        std::fputs(DescribeForm(form).c_str(), stdout);
    } else if (!form.LastSaved().empty()) {
        std::printf("%s\n", form.Caption().c_str());
    }
    std::fflush(stdout);
    // A conversion that could not ask whether to replace its target did not convert.
    if (const auto* console = dynamic_cast<const TConsoleForms*>(&FormsBackend()); console && console->Unanswered())
        return 1;
    return 0;
}

}  // namespace zandrel
