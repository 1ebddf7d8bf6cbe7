/*
** stdcall_thunk.h - every call from the tests into a loaded DLL goes through
** one small assembly thunk that checks the callee kept the stdcall
** convention: on return esp lies exactly where a callee that pops `count`
** 32-bit arguments leaves it, ebx, esi, edi and ebp hold what they held
** at the call (the thunk loads marker values into them first), and the
** direction flag is clear.
**
** The thunk finds its own frame again from static storage, whatever the
** callee did to the stack pointer or ebp, so a faulty callee is reported,
** not followed into a crash.  It is not reentrant: the DLLs under test never
** call back into the tests through it.
*/
#ifndef ZELDB_TESTS_PE_STDCALL_THUNK_H
#define ZELDB_TESTS_PE_STDCALL_THUNK_H

#include <stdint.h>

#include <string>

namespace pe {

struct CallResult {
    uint32_t eax = 0;
    /* empty when the callee kept the convention; otherwise what it broke */
    std::string fault;
};

/* Calls fn(args[0], ..., args[count-1]) as stdcall. */
CallResult CallStdcall(const void* fn, const uint32_t* args, uint32_t count);

} // namespace pe

#endif
