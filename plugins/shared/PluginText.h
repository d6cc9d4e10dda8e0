#pragma once
// The text call convention of the plug-in libraries: every argument and every result is a
// NUL-terminated 8-bit text, and one argument may pack several values as fields cut at "|".
// Nothing here calls the operating system, so the rules are built and tested on every build.
#include <cstdint>
#include <string>
#include <string_view>

namespace zandrel {

namespace plugin {

// The caller's text as a copy of our own; a null pointer reads as the empty text. Exports work on
// the copy so that a host which reuses or frees its buffer during the call cannot change what we read.
std::string CopyArgument(const char* text);

// Field n of a field list, numbered from 1 (a smaller n counts as 1). A missing field, the field
// between two bars in a row and the field after a closing bar are empty. The view points into text.
std::string_view Field(std::string_view text, int n);

// The integer value of a text: leading spaces (code 32 only) skipped, one optional sign, then the
// run of decimal digits, read in 32-bit unsigned arithmetic that wraps and negated for "-". No digits
// give 0; there is no hexadecimal form, no exponent and no grouping.
int32_t Number(std::string_view text);

// Field n read as a number.
inline int32_t NumberField(std::string_view text, int n) { return Number(Field(text, n)); }

// A signed value in decimal, as "%ld" writes it: "-" before negative values, no padding. The buffer
// must hold 12 characters; answers the number of characters written (no NUL).
int NumberToText(int32_t value, char* out);
std::string NumberText(int32_t value);

}  // namespace plugin

}  // namespace zandrel
