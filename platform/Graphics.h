#pragma once
// The graphic base class with its change and progress notifications, and the picture framework's
// registry of file formats.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Palette.h"
#include "platform/Streams.h"
#include "platform/Types.h"

namespace zandrel {

class TCanvas;

enum class TProgressStage { psStarting, psRunning, psEnding };

// part x 100 / whole for progress events, rounded to the nearest (halves up) and kept within 0 to 100.
uint8_t RoundedPercent(int64_t part, int64_t whole);

using TProgressEvent = std::function<void(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow,
                                          const TRect& rect, const std::string& message)>;

class TGraphic : public TPersistent {
public:
    const char* ClassName() const override { return "TGraphic"; }

    virtual void Draw(TCanvas& canvas, const TRect& rect) = 0;
    virtual bool Empty() const = 0;
    virtual int Width() const = 0;
    virtual int Height() const = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
    virtual TPaletteHandle Palette() { return nullptr; }
    virtual void SetPalette(TPaletteHandle) {}
    virtual bool Transparent() const { return FTransparent; }
    virtual void SetTransparent(bool value);
    virtual bool Equals(const TGraphic* other) const { return other == this; }

    virtual void LoadFromStream(TStream& stream) = 0;
    virtual void SaveToStream(TStream& stream) = 0;
    // Opens the file for reading while denying other writers.
    virtual void LoadFromFile(const std::string& path);
    // Writes beside the target and replaces it only when the whole save succeeded.
    virtual void SaveToFile(const std::string& path);

    bool Modified() const { return FModified; }
    void SetModified(bool value);
    bool PaletteModified = false;

    TNotifyEvent OnChange;
    TProgressEvent OnProgress;

protected:
    virtual void Changed(TObject* sender);
    virtual void Progress(TObject* sender, TProgressStage stage, uint8_t percentDone, bool redrawNow, const TRect& rect,
                          const std::string& message);

private:
    bool FModified = false;
    bool FTransparent = false;
};

using TGraphicFactory = std::function<std::unique_ptr<TGraphic>()>;

struct TFileFormat {
    std::string Extension;  // lower case, without the dot
    std::string Description;
    TGraphicFactory Factory;
};

// The picture framework's registry of graphic file formats.
class TPictureFormats {
public:
    static void Register(const std::string& extension, const std::string& description, TGraphicFactory factory);
    // Removes every format whose graphics are of the class the factory makes (or derive from it).
    template <class T>
    static void Unregister() {
        UnregisterIf([](const TGraphic& g) { return dynamic_cast<const T*>(&g) != nullptr; });
    }
    static const TFileFormat* Find(const std::string& extension);
    static std::vector<TFileFormat> Formats();
    // "Description (*.ext)|*.ext" for each format whose class is T or derives from it, joined with "|".
    template <class T>
    static std::string Filter() {
        return FilterIf([](const TGraphic& g) { return dynamic_cast<const T*>(&g) != nullptr; });
    }
    // The extension registered first for class T, empty when none.
    template <class T>
    static std::string DefaultExtension() {
        return DefaultExtensionIf([](const TGraphic& g) { return dynamic_cast<const T*>(&g) != nullptr; });
    }
    // Makes a graphic for a file by its extension; nullptr when the extension is not registered.
    static std::unique_ptr<TGraphic> CreateForFile(const std::string& path);

private:
    using TClassTest = std::function<bool(const TGraphic&)>;
    static void UnregisterIf(const TClassTest& test);
    static std::string FilterIf(const TClassTest& test);
    static std::string DefaultExtensionIf(const TClassTest& test);
};

// The process's clipboard formats: a name registered once answers the same number every time (on
// Windows the system's number, shared with other programs). Defined with the clipboard backends.
unsigned RegisterClipboardFormatName(const std::string& name);

}  // namespace zandrel
