// A test program that faults, on any of its threads, ends at once with a failing status and a line on
// standard error that names the fault, instead of starting the system's debugger, which under Wine
// waits until the test's time limit runs out and hides what happened.
#include <windows.h>

#include <cstdio>

namespace zandrel {

namespace {

LONG WINAPI ReportAndExit(EXCEPTION_POINTERS* info) {
    const EXCEPTION_RECORD* record = info->ExceptionRecord;
    char text[200];
    int n = std::snprintf(text, sizeof text, "crash: exception 0x%08lX at address %p on thread %lu",
                          static_cast<unsigned long>(record->ExceptionCode), record->ExceptionAddress,
                          static_cast<unsigned long>(GetCurrentThreadId()));
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 && n > 0 &&
        n < static_cast<int>(sizeof text)) {
        const ULONG_PTR kind = record->ExceptionInformation[0];
        n += std::snprintf(text + n, sizeof text - n, " (%s address 0x%08lX)",
                           kind == 0   ? "reading"
                           : kind == 8 ? "executing"
                                       : "writing",
                           static_cast<unsigned long>(record->ExceptionInformation[1]));
    }
    if (n < 0 || n >= static_cast<int>(sizeof text) - 1) n = static_cast<int>(sizeof text) - 2;
    text[n++] = '\n';
    // Straight to the handle: the C runtime's stream locks may be held by the thread that faulted.
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(n), &written, nullptr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Set before any test runs; the C runtime's own filter, set at start-up, is replaced.
const struct TCrashExit {
    TCrashExit() {
        SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
        SetUnhandledExceptionFilter(ReportAndExit);
    }
} CrashExit;

}  // namespace

}  // namespace zandrel
