// The Windows front end of the converter.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    MessageBoxA(nullptr, "Usage: Zandrel [FILE | /a IN [OUT] | /t IN [OUT] | /setup | /uninstall]", "Zandrel 2.3", MB_OK);
    return 0;
}
