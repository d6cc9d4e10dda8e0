#pragma once
// The preview pane of the open-picture dialog: the file selected in the dialog is loaded through the
// picture framework and shown beside the list.
#include <windows.h>

#include <commdlg.h>

class TPicturePreview {
public:
    // Sets the dialog up to show this preview; the object must outlive the dialog.
    void Prepare(OPENFILENAMEA& ofn) {}
};
