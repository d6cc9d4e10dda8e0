#pragma once
// The registry store: keys with subkeys and named values under two roots. One backend per store: the
// real Win32 registry, or a file (the per-user store on Linux, a temporary file in tests).
#include <memory>
#include <string>
#include <vector>

namespace zandrel {

enum class TRegistryRoot { rkClassesRoot, rkCurrentUser };
enum class TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

// Key paths are relative to the root, components separated by '\'. Names compare without case.
class TRegistryBackend {
public:
    virtual ~TRegistryBackend() = default;
    virtual bool KeyExists(TRegistryRoot root, const std::string& path) = 0;
    // Creates the key and every missing key on the way; answers false when it cannot.
    virtual bool CreateKey(TRegistryRoot root, const std::string& path) = 0;
    // Deletes the key with all its subkeys; answers false when it does not exist or cannot be deleted.
    virtual bool DeleteKey(TRegistryRoot root, const std::string& path) = 0;
    virtual std::vector<std::string> KeyNames(TRegistryRoot root, const std::string& path) = 0;
    // Answers false when the key or the value does not exist. The empty name is the key's default value.
    virtual bool ReadValue(TRegistryRoot root, const std::string& path, const std::string& name, TRegDataType& type,
                           std::string& data) = 0;
    virtual bool WriteValue(TRegistryRoot root, const std::string& path, const std::string& name, TRegDataType type,
                            const std::string& data) = 0;
    virtual bool DeleteValue(TRegistryRoot root, const std::string& path, const std::string& name) = 0;
};

// A store kept in one file; every change is written through at once (beside the file, then moved over it).
std::unique_ptr<TRegistryBackend> CreateFileRegistry(const std::string& filePath);
// The real registry; only in the Windows build (nullptr elsewhere).
std::unique_ptr<TRegistryBackend> CreateWin32Registry();

// The store the program uses: the real registry on Windows; on Linux the file named by the environment
// variable ZANDREL_REGISTRY, else $XDG_CONFIG_HOME/zandrel/registry, else ~/.config/zandrel/registry.
TRegistryBackend& DefaultRegistry();
// Replaces the store the program uses (tests); nullptr goes back to the default.
void SetDefaultRegistry(std::unique_ptr<TRegistryBackend> backend);

// A registry access object with a current key, in the manner of the desktop class library.
class TRegistry {
public:
    explicit TRegistry(TRegistryBackend* backend = nullptr);

    TRegistryRoot RootKey = TRegistryRoot::rkCurrentUser;

    // Opens key (relative to the current key, or to the root when it starts with '\'). With canCreate
    // a missing key is created; answers false when the key cannot be opened or created.
    bool OpenKey(const std::string& key, bool canCreate);
    bool OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }
    void CloseKey() {
        FCurrentPath.clear();
        FHasCurrent = false;
    }
    const std::string& CurrentPath() const { return FCurrentPath; }

    // Fails with "Failed to create key %s".
    void CreateKey(const std::string& key);
    bool DeleteKey(const std::string& key);
    bool KeyExists(const std::string& key);
    bool ValueExists(const std::string& name);
    std::vector<std::string> GetKeyNames();

    // An absent value reads as ""; a value that is not a string fails with "Invalid data type for '%s'".
    std::string ReadString(const std::string& name);
    // Fails with "Failed to set data for '%s'".
    void WriteString(const std::string& name, const std::string& value);
    // An absent or non-integer value fails with "Invalid data type for '%s'".
    int ReadInteger(const std::string& name);
    void WriteInteger(const std::string& name, int value);

private:
    std::string Resolve(const std::string& key) const;
    TRegistryBackend& FBackend;
    std::string FCurrentPath;
    bool FHasCurrent = false;
};

}  // namespace zandrel
