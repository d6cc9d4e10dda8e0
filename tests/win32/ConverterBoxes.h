#pragma once
// Answers the message boxes of a process as a user would: finds each box by its window class, reads
// its text and presses one of its buttons. Everything waits with a time limit.
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zandrel {

struct TBox {
    std::string Title;
    std::string Text;
};

// Picks the button to press (IDOK, IDYES, IDNO...) for a box.
using TBoxChoice = std::function<int(const TBox&)>;

class TBoxAnswerer {
public:
    TBoxAnswerer(DWORD processId, TBoxChoice choose) : FProcessId(processId), FChoose(std::move(choose)) {
        FThread = std::thread([this] { Loop(); });
    }
    ~TBoxAnswerer() {
        FStop = true;
        FThread.join();
    }
    std::vector<TBox> Boxes() {
        std::lock_guard<std::mutex> guard(FLock);
        return FBoxes;
    }

private:
    struct TSearch {
        DWORD ProcessId;
        std::vector<HWND> Found;
    };
    static BOOL CALLBACK Collect(HWND window, LPARAM data) {
        auto* search = reinterpret_cast<TSearch*>(data);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        char className[64] = {};
        GetClassNameA(window, className, sizeof className);
        if (owner == search->ProcessId && std::string(className) == "#32770" && IsWindowVisible(window))
            search->Found.push_back(window);
        return TRUE;
    }
    void Loop() {
        std::vector<HWND> answered;
        while (!FStop) {
            TSearch search{FProcessId, {}};
            EnumWindows(Collect, reinterpret_cast<LPARAM>(&search));
            for (HWND box : search.Found) {
                if (std::find(answered.begin(), answered.end(), box) != answered.end()) continue;
                char title[256] = {}, text[2048] = {};
                GetWindowTextA(box, title, sizeof title);
                GetDlgItemTextA(box, 0xFFFF, text, sizeof text);  // a message box's text control
                const TBox found{title, text};
                {
                    std::lock_guard<std::mutex> guard(FLock);
                    FBoxes.push_back(found);
                }
                const int id = FChoose(found);
                // What a click on the button sends to its box.
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, id)));
                answered.push_back(box);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    DWORD FProcessId;
    TBoxChoice FChoose;
    std::atomic<bool> FStop{false};
    std::mutex FLock;
    std::vector<TBox> FBoxes;
    std::thread FThread;
};

}  // namespace zandrel
