#pragma once
// Where an export leaves its result text. The host copies or uses a result before its next call
// into the same library, so one buffer per library, reused from its start, is enough.
#include <array>
#include <cstdint>
#include <string_view>

namespace zandrel {

namespace plugin {

class TResultBuffer {
public:
    static constexpr size_t Capacity = 64000;

    // Each answers the address of the text now held. A text longer than Capacity - 1 characters
    // keeps its first Capacity - 1 characters; results of the libraries are never that long.
    const char* Put(std::string_view text);
    const char* Put(int32_t value);
    const char* Empty();
    const char* Text() const { return FData.data(); }

private:
    std::array<char, Capacity> FData{};
};

// Runs an export's body so that no exception ever reaches the host: any failure, an allocation
// failure included, gives the export's fallback result instead ("" or "0").
template <class Body>
const char* Guarded(const char* fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

}  // namespace plugin

}  // namespace zandrel
