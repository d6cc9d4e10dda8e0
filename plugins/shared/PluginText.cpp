/*
 * Cuts fields and decimal numbers out of text and turns numbers back into digits, keeping no state
 * between calls.
 */
#include "plugins/shared/PluginText.h"

namespace zandrel {

namespace plugin {

std::string CopyArgument(const char* text) { return text ? std::string(text) : std::string(); }

std::string_view Field(std::string_view text, int n) {
    if (n < 1) n = 1;
    size_t start = 0;
    // Each pass moves start just behind the next bar: for "a|b|c" and n = 3 it goes 0, 2, 4.
    for (int k = 1; k < n; ++k) {
        size_t bar = text.find('|', start);
        if (bar == std::string_view::npos) return {};
        start = bar + 1;
    }
    size_t end = text.find('|', start);
    // After a closing bar start equals text.size(), which substr still accepts and answers with an
    // empty view.
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

int32_t Number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<uint32_t>(text[i] - '0');
    // Negating while still unsigned avoids signed overflow: "-2147483648" reads as 0x80000000,
    // which negates to itself.
    if (negative) value = 0u - value;
    return static_cast<int32_t>(value);
}

int NumberToText(int32_t value, char* out) {
    // Work on the magnitude as unsigned so that INT32_MIN has a magnitude too.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int count = 0;
    // Testing after the first pass lets 0 give one digit; digits gather lowest first and are
    // copied out backwards.
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10u);
        magnitude /= 10u;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0) out[length++] = '-';
    while (count > 0) out[length++] = digits[--count];
    return length;
}

std::string NumberText(int32_t value) {
    char text[12];
    return std::string(text, static_cast<size_t>(NumberToText(value, text)));
}

}  // namespace plugin

}  // namespace zandrel
