// The magnifier inside a window of ctlbridge: its mouse reports come out of ctlbridge's Event as
// control events of identifier 0. Built only where ctlbridge is part of the tree.
#ifdef ZANDREL_HAVE_CTLBRIDGE
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/win32/smallplugins/SmallPlugins.h"

namespace zandrel {

namespace {

using namespace smallplugins;
using Proc0 = const char*(__stdcall*)();
using Proc2 = const char*(__stdcall*)(const char*, const char*);

constexpr UINT Sentinel = WM_APP + 17;

TEST(ZoomerInCtlbridge, MouseReportsBecomeControlEventsOfIdentifierZero) {
    TLibrary bridge("ctlbridge.dll");
    TLibrary zoomer("zoomer.dll");
    ASSERT_TRUE(bridge.Module() && zoomer.Module());
    auto window = bridge.Find<Proc2>("Window_");
    auto event = bridge.Find<Proc0>("Event");
    auto imageGadget = zoomer.Find<Proc2>("ImageGadget_");
    ASSERT_TRUE(window && event && imageGadget);

    std::string handle = window("0", "50|400|200|120|zoomer in ctlbridge");
    HWND host = reinterpret_cast<HWND>(static_cast<intptr_t>(std::stol(handle)));
    ASSERT_TRUE(IsWindow(host)) << handle;
    imageGadget(handle.c_str(), "10|10|40|40");
    HWND magnifier = FindWindowExA(host, nullptr, "Static", nullptr);
    ASSERT_NE(magnifier, nullptr);

    // What Event reports while it works through one posted mouse message; the sentinel behind it
    // guarantees that every Event call here returns.
    auto steps = [&](UINT message) {
        if (message) PostMessageA(magnifier, message, 0, MAKELPARAM(5, 5));
        PostMessageA(host, Sentinel, 0, 0);
        std::vector<std::string> results;
        const std::string end = std::to_string(Sentinel) + "|";
        for (int i = 0; i < 100; ++i) {
            std::string result = event();
            if (result == end) break;
            results.push_back(result);
        }
        return results;
    };
    using Results = std::vector<std::string>;
    steps(0);  // what creating the window left in the queue
    EXPECT_EQ(steps(WM_RBUTTONDBLCLK), Results{"13100|0"});
    EXPECT_EQ(steps(WM_RBUTTONUP), Results{std::to_string(WM_RBUTTONUP) + "|"}) << "the release after a double click";
    EXPECT_EQ(steps(WM_RBUTTONUP), Results{"13100|0"}) << "a release of its own";
    EXPECT_EQ(steps(WM_LBUTTONDBLCLK), Results{"13100|0"});
    DestroyWindow(host);
}

}  // namespace

}  // namespace zandrel

#endif
