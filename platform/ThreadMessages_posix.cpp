#include "platform/ThreadMessages.h"

#include "platform/Threads.h"

namespace zandrel {

// Without a window system the only messages are the synchronised calls, and nothing asks to quit.
bool ProcessThreadMessages() {
    if (TThread::IsMainThread()) TThread::CheckSynchronize();
    return true;
}

}  // namespace zandrel
