#pragma once
// Runs a piece of work in a child process and measures its peak resident memory there (through
// getrusage), so each measurement starts from a small process and no earlier work hides in the peak.
// Under Wine there is no fork: the work runs in-process and nothing is measured. Under
// AddressSanitizer the peak is not ours to judge (its shadow memory grows with every allocation's
// size, touched or not), so the work runs in the child all the same but its peak is not reported.
#include <cstdio>
#include <functional>
#include <string>

#include "tests/TempFolder.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define ZANDREL_PEAK_MEANINGFUL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZANDREL_PEAK_MEANINGFUL 0
#endif
#endif
#ifndef ZANDREL_PEAK_MEANINGFUL
#define ZANDREL_PEAK_MEANINGFUL 1
#endif

namespace zandrel {

struct TPeak {
    std::string Result;  // what the work answered
    bool Measured = false;
    double Megabytes = 0;  // peak resident size of the child
};

inline TPeak RunMeasured(const std::function<std::string()>& work) {
    TPeak peak;
#ifdef _WIN32
    peak.Result = work();
#else
    int ends[2];
    if (pipe(ends) != 0) return {"pipe failed"};
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string result = work();
        struct rusage usage {};
        getrusage(RUSAGE_SELF, &usage);
        const std::string message = std::to_string(usage.ru_maxrss) + "\n" + result;
        (void)!write(ends[1], message.data(), message.size());
        _exit(0);
    }
    close(ends[1]);
    std::string message;
    char buffer[4096];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) message.append(buffer, static_cast<size_t>(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    const size_t newline = message.find('\n');
    if (!WIFEXITED(status) || newline == std::string::npos) return {"the child process died"};
    peak.Measured = ZANDREL_PEAK_MEANINGFUL;
    peak.Megabytes = std::stod(message.substr(0, newline)) / 1024.0;
    peak.Result = message.substr(newline + 1);
#endif
    return peak;
}

}  // namespace zandrel
