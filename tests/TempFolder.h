#pragma once
// A folder of the test's own, removed with everything in it when the test ends.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace zandrel {

class TTempFolder {
public:
    TTempFolder() {
        std::random_device seed;
        std::mt19937_64 random(seed());
        FPath = std::filesystem::temp_directory_path() / ("zandrel-test-" + std::to_string(random()));
        std::filesystem::create_directories(FPath);
    }
    // A folder of a fixed place, for tests whose screenshots show its path; emptied first. A relative
    // place is taken in the temporary folder.
    explicit TTempFolder(const std::filesystem::path& place)
        : FPath(place.is_absolute() ? place : std::filesystem::temp_directory_path() / place) {
        std::filesystem::remove_all(FPath);
        std::filesystem::create_directories(FPath);
    }
    ~TTempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FPath, ignored);
    }
    TTempFolder(const TTempFolder&) = delete;
    TTempFolder& operator=(const TTempFolder&) = delete;

    std::string Path() const { return FPath.string(); }
    std::string Path(const std::string& name) const { return (FPath / name).string(); }
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(FPath))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

private:
    std::filesystem::path FPath;
};

}  // namespace zandrel
