/*
 * Reads and writes registry keys and values through a backend: the one given to TRegistry, or a
 * process-wide default created at first use, the Win32 one if it can be had and otherwise a file.
 * Key arguments are resolved against the current path and passed on with RootKey. OpenKey sets
 * that current path, and writing a value needs an OpenKey that succeeded; reading does not check
 * for one.
 */
#include "platform/Registry.h"

#include <cstdlib>
#include <cstring>

#include "platform/Errors.h"

namespace zandrel {

namespace {

// A static inside the function is created on first use, so static initializers elsewhere can call
// it.
std::unique_ptr<TRegistryBackend>& Installed() {
    static std::unique_ptr<TRegistryBackend> backend;
    return backend;
}

std::string DefaultRegistryFile() {
    // A variable that is set but empty counts as unset, here and below.
    if (const char* explicitPath = std::getenv("ZANDREL_REGISTRY"); explicitPath && *explicitPath) return explicitPath;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/zandrel/registry";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.config/zandrel/registry";
    return "zandrel-registry";
}

std::string Join(const std::string& base, const std::string& key) {
    if (base.empty()) return key;
    if (key.empty()) return base;
    return base + "\\" + key;
}

std::string Trim(std::string path) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
    return path;
}

}  // namespace

TRegistryBackend& DefaultRegistry() {
    auto& backend = Installed();
    if (!backend) {
        backend = CreateWin32Registry();
        if (!backend) backend = CreateFileRegistry(DefaultRegistryFile());
    }
    return *backend;
}

// Destroys the backend it replaces; given null, the next DefaultRegistry call creates one afresh.
void SetDefaultRegistry(std::unique_ptr<TRegistryBackend> backend) { Installed() = std::move(backend); }

TRegistry::TRegistry(TRegistryBackend* backend) : FBackend(backend ? *backend : DefaultRegistry()) {}

std::string TRegistry::Resolve(const std::string& key) const {
    if (!key.empty() && key.front() == '\\') return Trim(key.substr(1));
    return Trim(Join(FCurrentPath, key));
}

bool TRegistry::OpenKey(const std::string& key, bool canCreate) {
    const std::string path = Resolve(key);
    const bool ok = canCreate ? FBackend.CreateKey(RootKey, path) : FBackend.KeyExists(RootKey, path);
    // On failure the earlier current path stays in force.
    if (ok) {
        FCurrentPath = path;
        FHasCurrent = true;
    }
    return ok;
}

void TRegistry::CreateKey(const std::string& key) {
    if (!FBackend.CreateKey(RootKey, Resolve(key)))
        throw ERegistryException(Format("Failed to create key %s", key.c_str()));
}

bool TRegistry::DeleteKey(const std::string& key) { return FBackend.DeleteKey(RootKey, Resolve(key)); }

bool TRegistry::KeyExists(const std::string& key) { return FBackend.KeyExists(RootKey, Resolve(key)); }

bool TRegistry::ValueExists(const std::string& name) {
    TRegDataType type;
    std::string data;
    return FBackend.ReadValue(RootKey, FCurrentPath, name, type, data);
}

std::vector<std::string> TRegistry::GetKeyNames() { return FBackend.KeyNames(RootKey, FCurrentPath); }

std::string TRegistry::ReadString(const std::string& name) {
    TRegDataType type = TRegDataType::rdUnknown;
    std::string data;
    // A missing value reads as empty, while one of another type throws.
    if (!FBackend.ReadValue(RootKey, FCurrentPath, name, type, data)) return {};
    if (type != TRegDataType::rdString && type != TRegDataType::rdExpandString)
        throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
    return data;
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
    if (!FHasCurrent || !FBackend.WriteValue(RootKey, FCurrentPath, name, TRegDataType::rdString, value))
        throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

int TRegistry::ReadInteger(const std::string& name) {
    TRegDataType type = TRegDataType::rdUnknown;
    std::string data;
    // Unlike in ReadString, a missing value throws too. The size test keeps the memcpy below from
    // reading past the data.
    if (!FBackend.ReadValue(RootKey, FCurrentPath, name, type, data) || type != TRegDataType::rdInteger ||
        data.size() != 4)
        throw ERegistryException(Format("Invalid data type for '%s'", name.c_str()));
    int32_t value;
    std::memcpy(&value, data.data(), 4);
    return value;
}

void TRegistry::WriteInteger(const std::string& name, int value) {
    const int32_t v = value;
    // The four bytes go out in the machine's own order, as ReadInteger takes them back.
    std::string data(reinterpret_cast<const char*>(&v), 4);
    if (!FHasCurrent || !FBackend.WriteValue(RootKey, FCurrentPath, name, TRegDataType::rdInteger, data))
        throw ERegistryException(Format("Failed to set data for '%s'", name.c_str()));
}

}  // namespace zandrel
