// The registry store on the real Windows registry (advapi32).
#include <windows.h>

#include "platform/Registry.h"

namespace zandrel {

namespace {

// Any root other than rkClassesRoot maps to the current user's hive.
HKEY RootHandle(TRegistryRoot root) {
    return root == TRegistryRoot::rkClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
}

// Closes the key when it leaves scope, which covers the early returns below. Out does not close a
// key already held, so each object should receive just one.
class TKeyHandle {
public:
    TKeyHandle() = default;
    ~TKeyHandle() {
        if (FKey) RegCloseKey(FKey);
    }
    HKEY* Out() { return &FKey; }
    HKEY Get() const { return FKey; }

private:
    HKEY FKey = nullptr;
};

bool Open(TRegistryRoot root, const std::string& path, REGSAM access, TKeyHandle& key) {
    return RegOpenKeyExA(RootHandle(root), path.c_str(), 0, access, key.Out()) == ERROR_SUCCESS;
}

// RegDeleteKeyA refuses a key that still has subkeys, so the children are deleted first, depth
// first. A failure part way returns false, but children already deleted stay deleted.
bool DeleteTree(HKEY parent, const std::string& name) {
    {
        HKEY key = nullptr;
        if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ | KEY_WRITE, &key) != ERROR_SUCCESS) return false;
        for (;;) {
            // Room for the longest key name, 255 characters, and its terminator.
            char child[256];
            DWORD length = sizeof child;
            // The index stays 0 because each deletion moves the remaining children down: with A, B
            // and C, deleting A puts B at 0. Counting up would skip keys.
            if (RegEnumKeyExA(key, 0, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (!DeleteTree(key, child)) {
                RegCloseKey(key);
                return false;
            }
        }
        RegCloseKey(key);
    }
    return RegDeleteKeyA(parent, name.c_str()) == ERROR_SUCCESS;
}

DWORD TypeCode(TRegDataType type) {
    switch (type) {
        case TRegDataType::rdString: return REG_SZ;
        case TRegDataType::rdExpandString: return REG_EXPAND_SZ;
        case TRegDataType::rdInteger: return REG_DWORD;
        case TRegDataType::rdBinary: return REG_BINARY;
        default: return REG_NONE;
    }
}

// Each method opens the key it needs and closes it on return, so no handle is kept between calls.
// Registry errors are reported as false or as an empty list.
class TWin32Registry : public TRegistryBackend {
public:
    bool KeyExists(TRegistryRoot root, const std::string& path) override {
        TKeyHandle key;
        // A key that exists but may not be read also gives false.
        return Open(root, path, KEY_READ, key);
    }

    bool CreateKey(TRegistryRoot root, const std::string& path) override {
        TKeyHandle key;
        // Also succeeds when the key already exists, and creates missing parent keys along the
        // path.
        return RegCreateKeyExA(RootHandle(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_READ | KEY_WRITE, nullptr, key.Out(), nullptr) == ERROR_SUCCESS;
    }

    bool DeleteKey(TRegistryRoot root, const std::string& path) override {
        // An empty path would name the root itself, so it is refused.
        if (path.empty()) return false;
        // Deletion needs the parent's handle and the last name: "Software\A\B" opens "Software\A"
        // and deletes "B" beneath it.
        const auto slash = path.find_last_of('\\');
        if (slash == std::string::npos) return DeleteTree(RootHandle(root), path);
        TKeyHandle parent;
        if (!Open(root, path.substr(0, slash), KEY_READ | KEY_WRITE, parent)) return false;
        return DeleteTree(parent.Get(), path.substr(slash + 1));
    }

    std::vector<std::string> KeyNames(TRegistryRoot root, const std::string& path) override {
        std::vector<std::string> names;
        TKeyHandle key;
        if (!Open(root, path, KEY_READ, key)) return names;
        for (DWORD i = 0;; ++i) {
            char child[256];
            // On input this is the buffer's capacity, on output the name's length without its
            // terminator, so it must be reset for each key.
            DWORD length = sizeof child;
            if (RegEnumKeyExA(key.Get(), i, child, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            names.emplace_back(child, length);
        }
        return names;
    }

    bool ReadValue(TRegistryRoot root, const std::string& path, const std::string& name, TRegDataType& type,
                   std::string& data) override {
        TKeyHandle key;
        if (!Open(root, path, KEY_READ, key)) return false;
        DWORD code = 0;
        DWORD size = 0;
        // The first call only asks for the size; the second fetches the bytes. An empty value
        // skips the second call and still counts as read. The caller's type and data are assigned
        // only after the reads have succeeded.
        if (RegQueryValueExA(key.Get(), name.c_str(), nullptr, &code, nullptr, &size) != ERROR_SUCCESS) return false;
        std::string buffer(size, '\0');
        if (size && RegQueryValueExA(key.Get(), name.c_str(), nullptr, &code, reinterpret_cast<BYTE*>(buffer.data()),
                                     &size) != ERROR_SUCCESS)
            return false;
        buffer.resize(size);
        switch (code) {
            case REG_SZ:
            case REG_EXPAND_SZ:
                // Stored strings usually carry their terminator, so the four bytes of "abc" come
                // back as three characters. Other types keep their raw bytes, trailing zeros
                // included.
                type = code == REG_SZ ? TRegDataType::rdString : TRegDataType::rdExpandString;
                while (!buffer.empty() && buffer.back() == '\0') buffer.pop_back();
                break;
            case REG_DWORD: type = TRegDataType::rdInteger; break;
            case REG_BINARY: type = TRegDataType::rdBinary; break;
            default: type = TRegDataType::rdUnknown; break;
        }
        data = std::move(buffer);
        return true;
    }

    bool WriteValue(TRegistryRoot root, const std::string& path, const std::string& name, TRegDataType type,
                    const std::string& data) override {
        TKeyHandle key;
        // The key must already exist; writing a value does not create it.
        if (!Open(root, path, KEY_WRITE, key)) return false;
        const bool text = type == TRegDataType::rdString || type == TRegDataType::rdExpandString;
        // Text is stored with its terminator, which c_str() supplies: "abc" is written as 4 bytes.
        // ReadValue strips it again.
        const DWORD size = static_cast<DWORD>(data.size() + (text ? 1 : 0));
        return RegSetValueExA(key.Get(), name.c_str(), 0, TypeCode(type), reinterpret_cast<const BYTE*>(data.c_str()),
                              size) == ERROR_SUCCESS;
    }

    bool DeleteValue(TRegistryRoot root, const std::string& path, const std::string& name) override {
        TKeyHandle key;
        if (!Open(root, path, KEY_WRITE, key)) return false;
        // A value that does not exist gives false as well.
        return RegDeleteValueA(key.Get(), name.c_str()) == ERROR_SUCCESS;
    }
};

}  // namespace

std::unique_ptr<TRegistryBackend> CreateWin32Registry() { return std::make_unique<TWin32Registry>(); }

}  // namespace zandrel
