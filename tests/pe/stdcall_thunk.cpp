/*
** stdcall_thunk.cpp - see stdcall_thunk.h.  The thunk is written in
** assembly because only there can the registers be set before the call and
** read right after it.  The program is linked without PIE, so the thunk
** addresses its static state directly.
*/
#include "tests/pe/stdcall_thunk.h"

#include <stdio.h>

#if !defined(__i386__)
#error "the stdcall thunk is 32-bit x86 code"
#endif

/* Filled by the thunk: [0] the caller's ebp, [1] the esp a stdcall callee
** returns to, [2] esp after the call, [3..6] ebx, esi, edi, ebp after it,
** [7] the flags after it. */
extern "C" uint32_t zeldb_pe_thunk_state[8];
uint32_t zeldb_pe_thunk_state[8];

extern "C" uint32_t zeldb_pe_stdcall_thunk(const void* fn, const uint32_t* args, uint32_t count);

namespace {

const uint32_t kMarkEbx = 0x0B0B0B0Bu, kMarkEsi = 0x51515151u, kMarkEdi = 0xD1D1D1D1u,
               kMarkEbp = 0xEBEBEBEBu;

} // namespace

asm(R"(
    .text
    .globl zeldb_pe_stdcall_thunk
    .type zeldb_pe_stdcall_thunk, @function
zeldb_pe_stdcall_thunk:
    pushl %ebp
    movl %esp, %ebp
    pushl %ebx
    pushl %esi
    pushl %edi
    movl %ebp, zeldb_pe_thunk_state
    movl %esp, zeldb_pe_thunk_state+4
    movl 16(%ebp), %ecx
    movl 12(%ebp), %edx
1:  testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%edx,%ecx,4)
    jmp 1b
2:  movl 8(%ebp), %eax
    movl $0x0B0B0B0B, %ebx
    movl $0x51515151, %esi
    movl $0xD1D1D1D1, %edi
    movl $0xEBEBEBEB, %ebp
    call *%eax
    movl %esp, zeldb_pe_thunk_state+8
    movl %ebx, zeldb_pe_thunk_state+12
    movl %esi, zeldb_pe_thunk_state+16
    movl %edi, zeldb_pe_thunk_state+20
    movl %ebp, zeldb_pe_thunk_state+24
    pushfl
    popl zeldb_pe_thunk_state+28
    cld
    movl zeldb_pe_thunk_state, %ebp
    leal -12(%ebp), %esp
    popl %edi
    popl %esi
    popl %ebx
    popl %ebp
    ret
    .size zeldb_pe_stdcall_thunk, .-zeldb_pe_stdcall_thunk
)");

namespace pe {

CallResult CallStdcall(const void* fn, const uint32_t* args, uint32_t count) {
    CallResult r;
    r.eax = zeldb_pe_stdcall_thunk(fn, args, count);
    const uint32_t* s = zeldb_pe_thunk_state;
    char text[160];
    if (s[2] != s[1]) {
        const int32_t popped = static_cast<int32_t>(s[2] - (s[1] - 4 * count));
        snprintf(text, sizeof text,
                 "calling convention: the callee popped %d bytes of arguments, stdcall pops %u",
                 static_cast<int>(popped), 4 * count);
        r.fault += text;
    }
    const struct {
        const char* name;
        uint32_t mark, after;
    } regs[] = {{"ebx", kMarkEbx, s[3]},
                {"esi", kMarkEsi, s[4]},
                {"edi", kMarkEdi, s[5]},
                {"ebp", kMarkEbp, s[6]}};
    for (const auto& reg : regs) {
        if (reg.after == reg.mark) continue;
        snprintf(text, sizeof text, "%scalling convention: %s changed from 0x%08X to 0x%08X",
                 r.fault.empty() ? "" : "; ", reg.name, reg.mark, reg.after);
        r.fault += text;
    }
    const uint32_t kDirectionFlag = 0x400;
    if (s[7] & kDirectionFlag) {
        r.fault += r.fault.empty() ? "" : "; ";
        r.fault += "calling convention: the direction flag is left set";
    }
    return r;
}

} // namespace pe
