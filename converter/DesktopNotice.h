#pragma once
// Telling the user through the desktop, for a converter started where no terminal shows what it says
// (from a file manager's menu): a notification where the desktop has a notifier, else a dialog.
#include <string>

namespace zandrel {

// A display is there, and neither standard input nor standard error is a terminal.
bool DesktopNoticeWanted();

// Shows text with the first of notify-send, zenity and kdialog that runs; answers whether one did.
bool ShowDesktopNotice(const std::string& text);

}  // namespace zandrel
