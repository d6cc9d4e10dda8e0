// A registry store kept in a text file: one line per key and per value, names and data percent-escaped.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/Errors.h"
#include "platform/Registry.h"
#include "platform/Streams.h"

namespace zandrel {

namespace {

// Orders names without regard to case, so "Software" and "SOFTWARE" find the same map entry. The
// characters go in as unsigned because tolower is undefined for negative values.
struct TNoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(
            a.begin(), a.end(), b.begin(), b.end(),
            [](unsigned char x, unsigned char y) { return std::tolower(x) < std::tolower(y); });
    }
};

struct TValue {
    std::string Name;  // as first written
    TRegDataType Type = TRegDataType::rdString;
    std::string Data;
};

// A key owns its children, so erasing one from the map frees the whole subtree. Name holds the
// spelling used when the key was made, while lookups ignore case.
struct TKey {
    std::string Name;
    std::map<std::string, std::unique_ptr<TKey>, TNoCase> Children;
    std::map<std::string, TValue, TNoCase> Values;
};

// Bytes outside 0x21 to 0x7E, and '%' itself, become % and two hex digits: "a b%" turns into
// "a%20b%25". No escaped text contains a blank or line break, which is what lets NextField split a
// line on blanks.
std::string Escape(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c > 0x20 && c < 0x7F && c != '%') {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out.empty() ? "%" : out;  // a lone '%' stands for the empty text
}

// The next field of a line and the position after it; fields are separated by runs of blanks (space,
// tab, line and page breaks, carriage returns), a missing one is empty. Parsed by hand rather than with
// string streams, whose first use sets up the whole C++ locale: most runs read this file and nothing
// else of the kind.
std::string NextField(std::string_view line, size_t& at) {
    const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (at < line.size() && blank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !blank(line[at])) ++at;
    return std::string(line.substr(start, at - start));
}

// Reverses Escape. A lone "%" can only mean the empty text, because Escape writes a real percent
// sign as "%25". A '%' without two hex digits after it is kept as it stands, so "5%x" comes back
// unchanged.
std::string Unescape(const std::string& text) {
    if (text == "%") return {};
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Splits at backslashes: "A\B" gives "A" and "B". The empty path is valid and gives no parts,
// which stands for the root itself. "A\" and "A\\B" fail on their empty part; after a failure
// parts may hold the names found so far, so use it only on true.
bool SplitPath(const std::string& path, std::vector<std::string>& parts) {
    parts.clear();
    if (path.empty()) return true;
    size_t start = 0;
    for (;;) {
        const size_t end = path.find('\\', start);
        std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // The same limits as the Windows registry: no empty names, at most 255 characters.
        if (part.empty() || part.size() > 255) return false;
        parts.push_back(std::move(part));
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

// Operations work on two key trees in memory. Load brings them up to date with the file first, and
// an operation that changed something ends with Save, which writes both trees out whole and whose
// result becomes the answer.
class TFileRegistry : public TRegistryBackend {
public:
    explicit TFileRegistry(std::string path) : FPath(std::move(path)) {}

    bool KeyExists(TRegistryRoot root, const std::string& path) override {
        Load();
        return Find(root, path) != nullptr;
    }

    bool CreateKey(TRegistryRoot root, const std::string& path) override {
        std::vector<std::string> parts;
        if (!SplitPath(path, parts)) return false;
        Load();
        TKey* key = &Root(root);
        bool changed = false;
        for (const auto& part : parts) {
            // operator[] adds an empty slot for an unknown name, so a null pointer here means the
            // key is new and has to be made.
            auto& child = key->Children[part];
            if (!child) {
                child = std::make_unique<TKey>();
                child->Name = part;
                changed = true;
            }
            key = child.get();
        }
        // A path that already existed counts as success and costs no write.
        return !changed || Save();
    }

    bool DeleteKey(TRegistryRoot root, const std::string& path) override {
        std::vector<std::string> parts;
        // An empty path names the root, which cannot be deleted.
        if (!SplitPath(path, parts) || parts.empty()) return false;
        Load();
        const std::string last = parts.back();
        parts.pop_back();
        TKey* parent = Walk(Root(root), parts);
        // The last name is erased from its parent's map, taking all keys and values below it
        // along. A missing parent or key gives false without a write.
        if (!parent || !parent->Children.erase(last)) return false;
        return Save();
    }

    std::vector<std::string> KeyNames(TRegistryRoot root, const std::string& path) override {
        Load();
        std::vector<std::string> names;
        if (TKey* key = Find(root, path))
            for (auto& [name, child] : key->Children) names.push_back(child->Name);
        return names;
    }

    bool ReadValue(TRegistryRoot root, const std::string& path, const std::string& name, TRegDataType& type,
                   std::string& data) override {
        Load();
        TKey* key = Find(root, path);
        if (!key) return false;
        auto it = key->Values.find(name);
        if (it == key->Values.end()) return false;
        type = it->second.Type;
        data = it->second.Data;
        return true;
    }

    bool WriteValue(TRegistryRoot root, const std::string& path, const std::string& name, TRegDataType type,
                    const std::string& data) override {
        Load();
        TKey* key = Find(root, path);
        // Writing a value does not create its key; callers use CreateKey first.
        if (!key) return false;
        auto& value = key->Values[name];
        // The first spelling stays: writing "size" over "Size" changes the data but keeps the name
        // "Size".
        if (value.Name.empty()) value.Name = name;
        value.Type = type;
        value.Data = data;
        return Save();
    }

    bool DeleteValue(TRegistryRoot root, const std::string& path, const std::string& name) override {
        Load();
        TKey* key = Find(root, path);
        if (!key || !key->Values.erase(name)) return false;
        return Save();
    }

private:
    TKey& Root(TRegistryRoot root) { return root == TRegistryRoot::rkClassesRoot ? FClasses : FUser; }

    // Follows the parts downwards without creating anything and gives null at the first missing
    // name. With no parts it returns the starting key.
    static TKey* Walk(TKey& from, const std::vector<std::string>& parts) {
        TKey* key = &from;
        for (const auto& part : parts) {
            auto it = key->Children.find(part);
            if (it == key->Children.end()) return nullptr;
            key = it->second.get();
        }
        return key;
    }

    TKey* Find(TRegistryRoot root, const std::string& path) {
        std::vector<std::string> parts;
        if (!SplitPath(path, parts)) return nullptr;
        return Walk(Root(root), parts);
    }

    // The file is read again whenever it changed since it was last read, so separate processes see
    // each other's changes; a file as it was read is not parsed again for each operation.
    void Load() {
        // The version is taken before the file is read. If the file changes during the read, the
        // stored version is already old and the next call reads again. An empty version, as for a
        // missing file, never counts as up to date.
        const std::string version = FileVersion(FPath);
        if (FLoaded && !version.empty() && version == FVersion) return;
        FLoaded = true;
        FVersion = version;
        // Both trees are emptied before parsing, so keys that have gone from the file do not
        // linger in memory.
        FClasses = TKey{};
        FUser = TKey{};
        std::string text;
        try {
            TMemoryStream file;
            file.LoadFromFile(FPath);
            text.assign(file.Data().begin(), file.Data().end());
        } catch (const EStreamError&) {
            return;  // no store yet: everything is absent
        }
        // The key that V lines belong to, set by the latest K line. It goes back to null when a K
        // line has a bad path, so the values under that line are skipped instead of landing in the
        // previous key. The heading line is neither kind and is passed over.
        TKey* current = nullptr;
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            const std::string_view line(text.data() + start, end - start);
            start = end + 1;
            size_t at = 0;
            // The three fields are initialised from left to right, each call moving at past the
            // field it took.
            const std::string kind = NextField(line, at), a = NextField(line, at), b = NextField(line, at);
            if (kind == "K") {
                std::vector<std::string> parts;
                current = nullptr;
                if (!SplitPath(Unescape(b), parts)) continue;
                TKey* key = &(a == "C" ? FClasses : FUser);
                for (const auto& part : parts) {
                    auto& child = key->Children[part];
                    if (!child) {
                        child = std::make_unique<TKey>();
                        child->Name = part;
                    }
                    key = child.get();
                }
                current = key;
            } else if (kind == "V" && current) {
                const std::string c = NextField(line, at);
                TValue value;
                // atoi gives 0 for text that is no number, and the clamp keeps the cast within 0
                // to 4: a stored 9 is read as 4.
                value.Type = static_cast<TRegDataType>(std::clamp(std::atoi(a.c_str()), 0, 4));
                value.Name = Unescape(b);
                value.Data = Unescape(c);
                current->Values[value.Name] = value;
            }
        }
    }

    // Writes a key before its values and then its children, the order Load relies on to attach V
    // lines. Each K line carries the full path, so B under A in the user tree becomes "K U A\B".
    static void Write(std::string& out, const char* root, const std::string& path, const TKey& key) {
        if (!path.empty()) {
            out += "K ";
            out += root;
            out += ' ' + Escape(path) + '\n';
            for (const auto& [name, value] : key.Values)
                out += "V " + std::to_string(static_cast<int>(value.Type)) + ' ' + Escape(value.Name) + ' ' +
                       Escape(value.Data) + '\n';
        }
        for (const auto& [name, child] : key.Children)
            Write(out, root, path.empty() ? child->Name : path + "\\" + child->Name, *child);
    }

    bool Save() {
        // Read afresh next time: a failed write leaves changes in memory that the file does not hold.
        FLoaded = false;
        std::string out = "ZANDREL-REGISTRY 1\n";
        Write(out, "C", "", FClasses);
        Write(out, "U", "", FUser);
        // Stream errors turn into false for the caller; other exceptions pass through.
        try {
            const auto slash = FPath.find_last_of("/\\");
            if (slash != std::string::npos) EnsureFolder(FPath.substr(0, slash));
            TSafeFileStream file(FPath);
            file.WriteBuffer(out.data(), static_cast<int64_t>(out.size()));
            file.Commit();
            return true;
        } catch (const EStreamError&) {
            return false;
        }
    }

    static void EnsureFolder(const std::string& folder);

    std::string FPath;
    bool FLoaded = false;
    std::string FVersion;  // of the file as it was last read
    TKey FClasses;
    TKey FUser;
};

}  // namespace

std::unique_ptr<TRegistryBackend> CreateFileRegistry(const std::string& filePath) {
    return std::make_unique<TFileRegistry>(filePath);
}

// Makes missing parents first: with only "a" present, "a/b/c" makes "a/b" and then "a/b/c". The
// test for slash > 0 ends the recursion below the root folder.
void TFileRegistry::EnsureFolder(const std::string& folder) {
    if (folder.empty() || DirectoryExists(folder)) return;
    const auto slash = folder.find_last_of("/\\");
    if (slash != std::string::npos && slash > 0) EnsureFolder(folder.substr(0, slash));
    MakeFolder(folder);
}

}  // namespace zandrel
