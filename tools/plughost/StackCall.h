#pragma once
// Calls a plug-in export with any number of text arguments, pushed right to left as stdcall and
// cdecl both expect. Whatever the callee's convention or the number of arguments it really takes,
// the caller's stack is put back as it was, so a script that passes the wrong number of arguments
// cannot corrupt the program that runs it. A callee that takes more arguments than it is given
// finds null texts for the missing ones, up to CallTextExportSpareArguments of them. 32-bit x86 only.
#include <cstdint>

namespace zandrel {

constexpr int32_t CallTextExportSpareArguments = 16;

// Written in assembly under the name below: a plain C name, so it carries the namespace as a prefix.
const char* CallTextExport(const void* function, const char* const* arguments, int32_t count,
                           int32_t* bytesRemoved) __asm__("_zandrel_CallTextExport");
// bytesRemoved (may be null) receives how many bytes of arguments the callee took off the stack:
// 4 * count for a stdcall export that takes count arguments, 0 for a cdecl function.

}  // namespace zandrel
