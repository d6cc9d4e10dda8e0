#include "platform/Graphics.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

#include "platform/Errors.h"

namespace zandrel {

uint8_t RoundedPercent(int64_t part, int64_t whole) {
    if (whole <= 0) return 0;
    // Adding half the divisor before dividing rounds to the nearest: 1 of 8 gives (200 + 8) / 16 =
    // 13, and 1 of 3 gives 203 / 6 = 33.
    const int64_t percent = (part * 200 + whole) / (2 * whole);
    return static_cast<uint8_t>(std::clamp<int64_t>(percent, 0, 100));
}

void TGraphic::SetTransparent(bool value) {
    if (value == FTransparent) return;
    FTransparent = value;
    Changed(this);
}

void TGraphic::LoadFromFile(const std::string& path) {
    TFileStream stream(path, TFileMode::fmOpenReadShareDenyWrite);
    LoadFromStream(stream);
}

void TGraphic::SaveToFile(const std::string& path) {
    TSafeFileStream stream(path);
    SaveToStream(stream);
    stream.Commit();
}

// Setting true goes through Changed, so OnChange fires even when the flag was already set;
// clearing is silent.
void TGraphic::SetModified(bool value) {
    if (value) {
        Changed(this);
    } else {
        FModified = false;
    }
}

void TGraphic::Changed(TObject* sender) {
    FModified = true;
    if (OnChange) OnChange(this);
}

void TGraphic::Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& rect,
                        const std::string& message) {
    if (OnProgress) OnProgress(sender, stage, percentDone, redrawNow, rect, message);
}

namespace {

std::string Lower(std::string text) {
    // tolower is undefined for negative values, hence the unsigned char parameter.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

struct TFormatRegistry {
    std::mutex Lock;
    std::vector<TFileFormat> Formats;
};

// Never destroyed: a thread still loading a picture while the process ends, and the registrations
// undone at its end, find the list whole.
TFormatRegistry& Registry() {
    static TFormatRegistry& registry = *new TFormatRegistry;
    return registry;
}

template <class F>
void ForEachOfClass(const std::function<bool(const TGraphic&)>& test, F&& action) {
    auto& registry = Registry();
    // The lock is held while the factories, test and action run, and std::mutex is not recursive,
    // so none of them may call back into the registry.
    std::lock_guard<std::mutex> guard(registry.Lock);
    for (auto& format : registry.Formats) {
        std::unique_ptr<TGraphic> sample = format.Factory();
        if (sample && test(*sample)) action(format);
    }
}

}  // namespace

void TPictureFormats::Register(const std::string& extension, const std::string& description, TGraphicFactory factory) {
    auto& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    // Only the case is normalised: Find strips a dot from its argument, not from the entries, so
    // the extension must come without one. Duplicates are kept, and Find returns the earliest.
    registry.Formats.push_back({Lower(extension), description, std::move(factory)});
}

void TPictureFormats::UnregisterIf(const TClassTest& test) {
    auto& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    std::erase_if(registry.Formats, [&](const TFileFormat& format) {
        std::unique_ptr<TGraphic> sample = format.Factory();
        return sample && test(*sample);
    });
}

const TFileFormat* TPictureFormats::Find(const std::string& extension) {
    auto& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    std::string wanted = Lower(extension);
    if (!wanted.empty() && wanted.front() == '.') wanted.erase(0, 1);
    for (auto& format : registry.Formats)
        if (format.Extension == wanted) return &format;
    return nullptr;
}

std::vector<TFileFormat> TPictureFormats::Formats() {
    auto& registry = Registry();
    std::lock_guard<std::mutex> guard(registry.Lock);
    return registry.Formats;
}

std::string TPictureFormats::FilterIf(const TClassTest& test) {
    std::string filter;
    ForEachOfClass(test, [&](const TFileFormat& format) {
        if (!filter.empty()) filter += '|';
        const std::string pattern = "*." + format.Extension;
        filter += format.Description + " (" + pattern + ")|" + pattern;
    });
    return filter;
}

std::string TPictureFormats::DefaultExtensionIf(const TClassTest& test) {
    std::string extension;
    ForEachOfClass(test, [&](const TFileFormat& format) {
        if (extension.empty()) extension = format.Extension;
    });
    return extension;
}

std::unique_ptr<TGraphic> TPictureFormats::CreateForFile(const std::string& path) {
    const auto dot = path.find_last_of('.');
    const auto slash = path.find_last_of("/\\");
    // A dot before the last slash belongs to a folder: "a.b/logo" has no extension, while
    // "a.b/logo.ICO" finds "ico".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return nullptr;
    const TFileFormat* format = Find(path.substr(dot + 1));
    return format ? format->Factory() : nullptr;
}

}  // namespace zandrel
