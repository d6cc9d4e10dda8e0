/*
 * Writes and checks the two-byte header of extension blocks, converts sub-blocks to and from text
 * lines, and maps labels and application identifiers to class descriptors. The list reader looks a
 * label up here, steps back over introducer and label, and the created extension can then check
 * both again through ReadHeader. Both registries sit in one object behind one mutex, held just for
 * the registration or lookup itself.
 */
#include "gif/GIFExtension.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "gif/GIFApplicationExtension.h"
#include "gif/GIFBytes.h"
#include "gif/GIFCommentExtension.h"
#include "gif/GIFException.h"
#include "gif/GIFFrame.h"
#include "gif/GIFGraphicControlExtension.h"
#include "gif/GIFHeader.h"
#include "gif/GIFTextExtension.h"

namespace zandrel {

TGIFExtension::TGIFExtension(TGIFFrame* frame) : TGIFItem(frame ? frame->Document() : nullptr), FOwnerFrame(frame) {}

TGIFExtension::~TGIFExtension() {
    // The owner is a plain pointer, so a frame given to the constructor must still be alive here.
    if (FOwnerFrame) FOwnerFrame->Extensions().Remove(this);
}

void TGIFExtension::WriteHeader(TStream& stream) const {
    const uint8_t header[2] = {GIFExtensionIntroducer, ExtensionLabel()};
    stream.WriteBuffer(header, 2);
}

void TGIFExtension::ReadHeader(TStream& stream) {
    uint8_t header[2];
    ReadExact(stream, header, 2);
    if (header[0] != GIFExtensionIntroducer) throw GIFException("Invalid extension introducer");
    if (header[1] != ExtensionLabel())
        throw GIFException("Internal error: Extension Instance does not match Extension Label");
}

void ReadTextBlocks(TStream& stream, std::vector<std::string>& lines) {
    lines.clear();
    uint8_t size;
    // A stream that ends where a size byte is due ends the text like a terminator; one that ends
    // inside a sub-block goes through ReadExact instead.
    while (TryReadByte(stream, size) && size != 0) {
        char block[255];
        ReadExact(stream, block, size);
        lines.emplace_back(block, strnlen(block, size));
    }
}

void WriteTextBlocks(TStream& stream, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        // A line of 600 bytes goes out as pieces of 255, 255 and 90, which read back as three
        // lines. An empty line writes nothing, since a size of 0 would end the block early.
        for (size_t done = 0; done < line.size();) {
            const size_t piece = std::min<size_t>(line.size() - done, 255);
            stream.WriteByte(static_cast<uint8_t>(piece));
            stream.WriteBuffer(line.data() + done, static_cast<int64_t>(piece));
            done += piece;
        }
    }
    stream.WriteByte(0);
}

namespace {

struct TExtensionEntry {
    uint8_t Label;
    const TGIFExtensionClass* Class;
};
struct TAppExtensionEntry {
    std::string Ident;
    const TGIFExtensionClass* Class;
};

using TExtensionList = std::vector<TExtensionEntry>;
using TAppExtensionList = std::vector<TAppExtensionEntry>;

struct TRegistries {
    std::mutex Lock;
    TExtensionList Extensions;
    TAppExtensionList AppExtensions;

    TRegistries() {
        Extensions = {{GIFPlainTextLabel, &TGIFTextExtension::Class},
                      {GIFGraphicControlLabel, &TGIFGraphicControlExtension::Class},
                      {GIFCommentLabel, &TGIFCommentExtension::Class},
                      {GIFApplicationLabel, &TGIFApplicationExtension::Class}};
        AppExtensions = {{"NETSCAPE2.0", &TGIFAppExtNSLoop::Class}, {"ANIMEXTS1.0", &TGIFAppExtNSLoop::Class}};
    }
};

// Never destroyed: a thread still reading a file while the process ends finds the lists whole.
TRegistries& Registries() {
    static TRegistries& registries = *new TRegistries;
    return registries;
}

}  // namespace

void RegisterExtensionClass(uint8_t label, const TGIFExtensionClass& extensionClass) {
    auto& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    // Only the address is stored, so the descriptor must outlive every later lookup.
    r.Extensions.push_back({label, &extensionClass});
}

const TGIFExtensionClass* FindExtensionClass(uint8_t label) {
    auto& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    // Searched from the back, so that the newest registration of a label is found before the
    // built-in one.
    for (auto it = r.Extensions.rbegin(); it != r.Extensions.rend(); ++it)
        if (it->Label == label) return it->Class;
    return nullptr;
}

void RegisterAppExtensionClass(const std::string& ident, const TGIFExtensionClass& extensionClass) {
    auto& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    r.AppExtensions.push_back({ident.substr(0, 11), &extensionClass});
}

const TGIFExtensionClass* FindAppExtensionClass(const uint8_t* ident) {
    auto& r = Registries();
    std::lock_guard<std::mutex> guard(r.Lock);
    // The size test keeps memcmp inside shorter identifiers, which therefore never match; ident
    // must have 11 readable bytes and needs no terminating zero.
    for (auto it = r.AppExtensions.rbegin(); it != r.AppExtensions.rend(); ++it)
        if (it->Ident.size() == 11 && std::memcmp(it->Ident.data(), ident, 11) == 0) return it->Class;
    return nullptr;
}

}  // namespace zandrel
