#include <windows.h>

#include "platform/ThreadMessages.h"
#include "platform/Threads.h"

namespace zandrel {

bool ProcessThreadMessages() {
    if (TThread::IsMainThread()) TThread::CheckSynchronize();
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Taken out of the queue to be seen, so it goes back in for the thread's own loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

}  // namespace zandrel
