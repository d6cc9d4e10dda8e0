#include "tools/plughost/StackCall.h"

namespace zandrel {

// ebx, esi and edi are preserved by every callee on this platform, so they hold what we need after
// the call: esi the argument array, edi the stack before the arguments, ebx the stack after them.
// Below the arguments lie null words, which a callee that takes more arguments reads as null texts.
asm(R"(
    .text
    .globl _zandrel_CallTextExport
_zandrel_CallTextExport:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
    movl $16, %edx
0:
    pushl $0
    decl %edx
    jnz 0b
1:
    testl %ecx, %ecx
    jle 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:
    movl %esp, %ebx
    call *8(%ebp)
    movl %esp, %ecx
    subl %ebx, %ecx
    movl %edi, %esp
    movl 20(%ebp), %edx
    testl %edx, %edx
    jz 3f
    movl %ecx, (%edx)
3:
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
)");

}  // namespace zandrel
