// The open dialog's preview in this process: an animated GIF plays in it, and its painter thread is
// stopped and joined when another file is selected and when the dialog closes mid-animation.
#include <windows.h>
#include <gtest/gtest.h>

#include <commctrl.h>
#include <commdlg.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>

#include "frames/GIFImage.h"
#include "frames/GIFPainter.h"
#include "platform/Bitmap.h"
#include "platform/Streams.h"
#include "platform/win32/PicturePreview.h"
#include "tests/TempFolder.h"
#include "tests/frames/RenderTestFixtures.h"

namespace zandrel {

namespace {

// Tests the condition before looking at the clock, so it runs at least once, and once more after
// the last sleep before the wait gives up. Callers rely on that, since several conditions also
// store the handle they find.
bool WaitFor(const std::function<bool()>& condition, int limitMs = 15000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Searches depth first: each child is compared, then its whole subtree, before the next sibling.
// Gives nullptr when no window below has the identifier.
HWND FindDescendant(HWND window, int id) {
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if (GetDlgCtrlID(child) == id) return child;
        if (HWND found = FindDescendant(child, id)) return found;
    }
    return nullptr;
}

std::string TextOf(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

BOOL CALLBACK FindDialog(HWND window, LPARAM out) {
    char name[16] = {};
    GetClassNameA(window, name, sizeof name);
    // "#32770" is the window class of dialog boxes. A dialog not yet visible is passed over, so a
    // polling caller gets it only once it is shown.
    if (std::string(name) == "#32770" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(out) = window;
        // FALSE ends the enumeration, which keeps the first match from being overwritten by a
        // later one.
        return FALSE;
    }
    return TRUE;
}

// The dialog open on the given thread.
HWND DialogOfThread(DWORD thread) {
    HWND found = nullptr;
    EnumThreadWindows(thread, FindDialog, reinterpret_cast<LPARAM>(&found));
    return found;
}

// The control's picture as the screen shows it.
std::unique_ptr<TBitmap> Screenshot(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    POINT origin{0, 0};
    ClientToScreen(control, &origin);
    // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
    const int width = r.right, height = r.bottom;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP image = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, image);
    BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a device context, so the old one
    // goes back first.
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for rows from top to bottom, so row y starts at y * width below. At
    // 32 bits a pixel the rows need no padding.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    GetDIBits(memory, image, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(image);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    auto shot = std::make_unique<TBitmap>(width, height, pf24bit);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = pixels[static_cast<size_t>(y) * width + x];  // 0x00RRGGBB
            shot->SetPixel(
                x, y, RGBColor(static_cast<uint8_t>(p >> 16), static_cast<uint8_t>(p >> 8), static_cast<uint8_t>(p)));
        }
    return shot;
}

std::filesystem::path ArtifactFolder() {
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    // Goes up from the program's file to its folder and then to that folder's parent:
    // C:\out\tests\t.exe gives C:\out\artifacts.
    return std::filesystem::path(path).parent_path().parent_path() / "artifacts";
}

// Reads the screen rather than the control, so whatever covers the control's centre is what gets
// sampled. A failed GetPixel gives 0xFFFFFFFF, which the mask turns into 0xFFFFFF.
TColor CentreOf(HWND control) {
    RECT r;
    GetClientRect(control, &r);
    POINT at{r.right / 2, r.bottom / 2};
    ClientToScreen(control, &at);
    HDC screen = GetDC(nullptr);
    const COLORREF c = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return static_cast<TColor>(c) & 0xFFFFFF;
}

void SelectItem(HWND list, int index) {
    LVITEMA item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    // Index -1 addresses all items, so the old selection is cleared before the new one is set. The
    // state mask limits both messages to the selected and focused bits.
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
}

// Two frames filling a 40 x 30 screen, red then blue, 20 units each, looping without end.
void WriteAnimation(const std::string& path) {
    TGIFImage document;
    for (TColor colour : {Red, Blue}) {
        // All 1200 pixels have index 0 and the frame's palette holds just its own colour, so the
        // frame is one solid colour.
        TGIFSubImage* frame = AddTestFrame(document, 0, 0, 40, std::vector<uint8_t>(40 * 30, 0), {colour});
        auto control = std::make_unique<TGIFGraphicControlExtension>(frame);
        control->SetDelayTime(20);
        control->SetDisposalMethod(1);
        frame->Extensions().Add(std::move(control));
    }
    auto loop = std::make_unique<TGIFAppExtNSLoop>(document.Images().Frame(0));
    // Inserted at 0 to come before the graphic control extension that the loop above has already
    // added to the first frame.
    document.Images().Frame(0)->Extensions().Insert(0, std::move(loop));
    document.SaveToFile(path);
}

}  // namespace

// GetOpenFileNameA blocks this thread until the dialog closes, so a second thread selects the
// files, samples the screen and cancels. The checks on what it gathered wait until it has been
// joined.
TEST(PicturePreview, PlaysAnAnimatedGifAndJoinsItsPainterOnReselectAndClose) {
    TTempFolder folder;
    WriteAnimation(folder.Path("a-anim.gif"));
    // The driver selects by position, so the names must sort with the animation at 0 and the still
    // picture at 1.
    FilledBitmap(8, 6, Green)->SaveToFile(folder.Path("b-still.bmp"));
    const std::filesystem::path artifacts = ArtifactFolder();

    // Taken here because the dialog belongs to this thread; inside the driver the call would give
    // the driver's own id.
    const DWORD dialogThread = GetCurrentThreadId();
    std::set<TColor> seen;
    // -1 can't be a real count, so a driver that never reaches its samples fails both checks.
    std::atomic<int> paintersWhileStill{-1}, paintersPlaying{-1};
    std::string sizeAnimated, sizeStill;
    std::unique_ptr<TBitmap> first, later;
    std::thread driver([&] {
        HWND dialog = nullptr;
        if (!WaitFor([&] { return (dialog = DialogOfThread(dialogThread)) != nullptr; })) return;
        // Brought to the front at the screen's corner because the colours are read from the
        // screen, where another window could hide the picture.
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE);
        HWND size = FindDescendant(dialog, TPicturePreview::SizeId);
        HWND picture = FindDescendant(dialog, TPicturePreview::PictureId);
        HWND list = nullptr;
        // The list fills after the dialog appears, so both files must be in it before an index is
        // used.
        WaitFor([&] {
            list = FindWindowExA(FindWindowExA(dialog, nullptr, "SHELLDLL_DefView", nullptr), nullptr, "SysListView32",
                                 nullptr);
            return list && SendMessageA(list, LVM_GETITEMCOUNT, 0, 0) >= 2;
        });
        if (size && picture && list) {
            SelectItem(list, 0);
            WaitFor([&] { return TextOf(size) != "(None)"; }, 5000);
            sizeAnimated = TextOf(size);
            // Sampled over several delays (240 ms each): both frames must show.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            // Ends as soon as both frames are captured, or after three seconds. Other colours stay
            // in the set and are printed if the check fails.
            while (std::chrono::steady_clock::now() < until && !(first && later)) {
                const TColor c = CentreOf(picture);
                seen.insert(c);
                if (c == Red && !first) first = Screenshot(picture);
                if (c == Blue && !later) later = Screenshot(picture);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            paintersPlaying = TGIFPainter::LiveCount();
            SelectItem(list, 1);
            WaitFor([&] { return TextOf(size) == "(8 x 6)"; }, 5000);
            sizeStill = TextOf(size);
            // Read once without polling: the old painter must already be gone when the new size is
            // shown.
            paintersWhileStill = TGIFPainter::LiveCount();
            SelectItem(list, 0);
            // The animation is started again so that the dialog closes while a painter is alive.
            WaitFor([&] { return TGIFPainter::LiveCount() == 1; }, 5000);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Closed mid-animation.
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });

    // Zeroed because the dialog takes the buffer's initial text as the proposed file name.
    std::vector<char> name(MAX_PATH * 4, '\0');
    const std::string initialDir = folder.Path();
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFilter = "All Files (*.*)\0*.*\0";
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = initialDir.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_NOCHANGEDIR | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    {
        TPicturePreview preview;
        preview.Prepare(ofn);
        EXPECT_FALSE(GetOpenFileNameA(&ofn));
        // Checked while the preview object still exists, so its destructor can't be what brought
        // the count to 0.
        EXPECT_EQ(TGIFPainter::LiveCount(), 0) << "closing the dialog joined the painter";
    }
    // The strings, the set and the bitmaps have no lock; joining first is what makes reading them
    // here valid.
    driver.join();
    EXPECT_EQ(sizeAnimated, "(40 x 30)");
    std::string colours;
    for (TColor c : seen) colours += std::to_string(c) + " ";
    EXPECT_TRUE(seen.count(Red) && seen.count(Blue)) << "colours seen: " << colours;
    EXPECT_EQ(paintersPlaying, 1);
    EXPECT_EQ(sizeStill, "(8 x 6)");
    EXPECT_EQ(paintersWhileStill, 0) << "selecting another file joined the painter";
    // Stops the test here, since both pointers are dereferenced below.
    ASSERT_TRUE(first && later) << "both frames on the screen";
    std::filesystem::create_directories(artifacts);
    first->SaveToFile((artifacts / "preview-frame-a.bmp").string());
    later->SaveToFile((artifacts / "preview-frame-b.bmp").string());
}

}  // namespace zandrel
