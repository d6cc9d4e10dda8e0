// The in-process clipboard of the headless builds, and their clipboard format numbers.
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>

#include "platform/Clipboard.h"
#include "platform/Graphics.h"

namespace zandrel {

namespace {

// Every method holds FLock while it touches FItems, and Data hands out a copy, so a later Replace
// cannot change bytes a caller already has.
class TInProcessClipboard : public TClipboard {
public:
    bool HasFormat(unsigned format) override {
        std::lock_guard<std::mutex> guard(FLock);
        return FItems.count(format) != 0;
    }
    std::optional<std::vector<uint8_t>> Data(unsigned format) override {
        std::lock_guard<std::mutex> guard(FLock);
        const auto it = FItems.find(format);
        if (it == FItems.end()) return std::nullopt;
        return it->second;
    }
    std::vector<unsigned> Replace(std::vector<TClipboardItem> items) override {
        std::lock_guard<std::mutex> guard(FLock);
        FItems.clear();
        // When two items share a format, the later one wins. Storing in the map has no refusal to
        // report, so the returned list is empty.
        for (TClipboardItem& item : items) FItems[item.Format] = std::move(item.Data);
        return {};
    }

private:
    std::mutex FLock;
    std::map<unsigned, std::vector<uint8_t>> FItems;
};

}  // namespace

std::unique_ptr<TClipboard> CreateSystemClipboard() { return std::make_unique<TInProcessClipboard>(); }

// The name is lowered before the lookup, so "Picture" and "PICTURE" share a number. The first name
// gets 0xC000 and the second 0xC001. emplace leaves a known name's number alone, and as no name is
// removed, the map's size gives an unused number.
unsigned RegisterClipboardFormatName(const std::string& name) {
    static std::mutex lock;
    static std::map<std::string, unsigned> formats;
    std::lock_guard<std::mutex> guard(lock);
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Registered formats live above the predefined ones, as on the desktop.
    auto [it, added] = formats.emplace(key, 0xC000u + static_cast<unsigned>(formats.size()));
    return it->second;
}

}  // namespace zandrel
