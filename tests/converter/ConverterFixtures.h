#pragma once
// Shared pieces of the converter's tests: a tiny BMP file writer, a stand-in for the codecs that
// records what the window asks of them, and a fixture with a fresh application, headless backend and
// registry store per test.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "converter/ImageFiles.h"
#include "platform/Errors.h"
#include "platform/Forms.h"
#include "platform/Registry.h"
#include "platform/Streams.h"
#include "platform/headless/FormsHeadless.h"
#include "tests/LittleEndian.h"
#include "tests/TempFolder.h"

namespace zandrel {

// A bottom-up 24-bit BMP with a BITMAPINFOHEADER; pixel(x, y) with y from the top gives the colour.
inline std::vector<uint8_t> MakeBmp24(int width, int height, TColor (*pixel)(int x, int y)) {
    const int stride = (width * 3 + 3) & ~3;
    const uint32_t imageSize = static_cast<uint32_t>(stride * height);
    std::vector<uint8_t> out;
    auto put16 = [&](uint32_t v) { PutU16(out, v); };
    auto put32 = [&](uint32_t v) { PutU32(out, v); };
    out.push_back('B');
    out.push_back('M');
    put32(54 + imageSize);
    put32(0);
    put32(54);  // file header
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(24);
    put32(0);
    put32(imageSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int row = height - 1; row >= 0; --row) {
        for (int x = 0; x < width; ++x) {
            const TColor c = pixel(x, row);
            out.push_back(BlueOf(c));
            out.push_back(GreenOf(c));
            out.push_back(RedOf(c));
        }
        out.resize(out.size() + static_cast<size_t>(stride - width * 3), 0);
    }
    return out;
}

// Bottom-left red, the rest a blue-green gradient.
inline TColor SamplePixel(int x, int y) { return y == 3 && x == 0 ? RGBColor(255, 0, 0) : RGBColor(0, x * 40, y * 60); }

inline void WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Loads any existing file as the bitmap registered for its path (a 5 x 4 24-bit picture with a red
// bottom-left pixel by default) and saves by writing a marker file, recording every call.
class TFakeImageFiles : public TImageFiles {
public:
    struct TSave {
        std::string Kind;  // "BMP" or "GIF"
        std::string Path;
        bool Transparent = false;
        TColor Color = clNone;
        bool Interlaced = false;
        bool BitmapTransparent = false;
        TTransparentMode BitmapMode = TTransparentMode::tmAuto;
    };
    std::vector<std::string> Loads;  // "BMP path" or "GIF path"
    std::vector<TSave> Saves;
    std::map<std::string, TGifLoadInfo> GifInfo;

    void LoadBitmap(const std::string& path, TBitmap& target) override { Load("BMP", path, target); }
    void LoadGif(const std::string& path, TBitmap& target, TGifLoadInfo& info) override {
        Load("GIF", path, target);
        if (auto it = GifInfo.find(path); it != GifInfo.end()) info = it->second;
    }
    void SaveBitmap(TBitmap& source, const std::string& path) override {
        Save({"BMP", path, false, clNone, false, source.Transparent(), source.TransparentMode()});
    }
    void SaveGif(TBitmap& source, const std::string& path, bool transparent, TColor color, bool interlaced) override {
        Save({"GIF", path, transparent, color, interlaced, source.Transparent(), source.TransparentMode()});
    }

private:
    void Load(const std::string& kind, const std::string& path, TBitmap& target) {
        Loads.push_back(kind + " " + path);
        if (!FileExists(path)) throw EFOpenError("Cannot open file \"" + path + "\". No such file");
        if (ReadFile(path) == std::vector<uint8_t>{'b', 'a', 'd'}) throw EInvalidGraphic("Bitmap image is not valid");
        target.SetPixelFormat(pf24bit);
        target.SetSize(5, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 5; ++x) target.SetPixel(x, y, SamplePixel(x, y));
    }
    void Save(const TSave& save) {
        if (!DirectoryExists(std::filesystem::path(save.Path).parent_path().string()))
            throw EFCreateError("Cannot create file \"" + save.Path + "\". No such folder");
        Saves.push_back(save);
        WriteFile(save.Path, {'s', 'a', 'v', 'e', 'd'});
    }
};

class TConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        // /setup writes desktop files into the data folder: the test's own, never the user's.
        if (const char* old = std::getenv("XDG_DATA_HOME")) FOldDataHome = old;
        setenv("XDG_DATA_HOME", Folder.Path("data home").c_str(), 1);
#endif
        SetDefaultRegistry(CreateFileRegistry(Folder.Path("registry")));
        auto backend = std::make_unique<THeadlessForms>();
        Forms = backend.get();
        SetFormsBackend(std::move(backend));
        ResetApplication();
    }
    void TearDown() override {
#ifndef _WIN32
        FOldDataHome ? setenv("XDG_DATA_HOME", FOldDataHome->c_str(), 1) : unsetenv("XDG_DATA_HOME");
#endif
        SetFormsBackend(nullptr);
        SetDefaultRegistry(nullptr);
        ResetApplication();
    }
    // Starts the application with these arguments after the program name.
    void StartWith(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "/opt/zandrel/zandrel");
        Application().Initialize(arguments, "/opt/zandrel/zandrel");
    }
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes = {'x'}) {
        const std::string path = Folder.Path(name);
        WriteFile(path, bytes);
        return path;
    }

    TTempFolder Folder;
    THeadlessForms* Forms = nullptr;
    TFakeImageFiles Files;

private:
    std::optional<std::string> FOldDataHome;
};

}  // namespace zandrel
