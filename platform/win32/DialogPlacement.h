#pragma once
// Keeping the file dialogs on the screen: the system places them at their owner's corner, and the
// open dialog with its preview pane is wide enough to run off a small screen from there.
#include <windows.h>

namespace zandrel {

// Moves a top-level window, keeping its size, so that all of it lies in the work area of the monitor
// nearest to it; a window larger than the area starts at the area's left or top edge.
void KeepOnScreen(HWND window);

// For explorer-style file dialogs: call with each message of the dialog's hook (the hook's window is
// the child dialog). Once the dialog is set up it is moved onto the screen.
void KeepFileDialogOnScreen(HWND hookDialog, UINT message, LPARAM lParam);

// A hook procedure that does only that, for dialogs without a hook of their own.
UINT_PTR CALLBACK KeepOnScreenHook(HWND hookDialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace zandrel
