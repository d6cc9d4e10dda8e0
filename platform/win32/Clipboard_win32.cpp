// The system clipboard. Putting data there needs a window to own it, so the clipboard keeps a hidden
// message-only window of its own.
#include <windows.h>

#include <cstring>
#include <string>

#include "platform/Clipboard.h"
#include "platform/Graphics.h"

namespace zandrel {

namespace {

// Another program may hold the clipboard for a moment; it is asked again a few times.
bool OpenWithRetry(HWND owner) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (OpenClipboard(owner)) return true;
        Sleep(10);
    }
    return false;
}

class TWin32Clipboard : public TClipboard {
public:
    TWin32Clipboard() {
        FWindow = CreateWindowExA(0, "STATIC", "Zandrel clipboard", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    }
    ~TWin32Clipboard() override {
        if (FWindow) DestroyWindow(FWindow);
    }

    bool HasFormat(unsigned format) override { return IsClipboardFormatAvailable(format) != 0; }

    std::optional<std::vector<uint8_t>> Data(unsigned format) override {
        if (!OpenWithRetry(FWindow)) return std::nullopt;
        std::optional<std::vector<uint8_t>> data;
        if (HANDLE handle = GetClipboardData(format)) {
            const SIZE_T size = GlobalSize(handle);
            if (const void* bytes = GlobalLock(handle)) {
                const auto* first = static_cast<const uint8_t*>(bytes);
                data.emplace(first, first + size);
                GlobalUnlock(handle);
            }
        }
        CloseClipboard();
        return data;
    }

    std::vector<unsigned> Replace(std::vector<TClipboardItem> items) override {
        std::vector<unsigned> refused;
        if (!FWindow || !OpenWithRetry(FWindow)) {
            for (const TClipboardItem& item : items) refused.push_back(item.Format);
            return refused;
        }
        EmptyClipboard();
        for (const TClipboardItem& item : items) {
            HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, item.Data.empty() ? 1 : item.Data.size());
            void* bytes = memory ? GlobalLock(memory) : nullptr;
            if (bytes) {
                std::memcpy(bytes, item.Data.data(), item.Data.size());
                GlobalUnlock(memory);
            }
            // The system owns the memory only once it took it.
            if (!bytes || !SetClipboardData(item.Format, memory)) {
                if (memory) GlobalFree(memory);
                refused.push_back(item.Format);
            }
        }
        CloseClipboard();
        return refused;
    }

private:
    HWND FWindow = nullptr;
};

}  // namespace

std::unique_ptr<TClipboard> CreateSystemClipboard() { return std::make_unique<TWin32Clipboard>(); }

unsigned RegisterClipboardFormatName(const std::string& name) { return RegisterClipboardFormatA(name.c_str()); }

}  // namespace zandrel
