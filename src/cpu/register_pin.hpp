#pragma once

// The hot loops' one register pin. PRIMELIST_KEEP_IN_REGISTER(value) hides a vector from the
// compiler behind an empty asm, so that from there on the compiler must take it as held in a
// register and unknown. It then makes the value once, before the loop, and keeps it there.
// Without the pin, the compiler may fold a constant into each instruction that uses it (a load
// from memory, or shifts and additions in place of a multiplication), make a zero again where it
// is used, or spread a pointer stepped by a constant over several registers and spill others.
// PRIMELIST_KEEP_IN_GENERAL_REGISTER does the same for an integer or a pointer.
//
// They are macros, not functions: the asm must be checked in the level's own function, whose
// target allows the register (clang rejects a 512-bit "+v" in a helper built without AVX-512).

#if defined(__x86_64__)
#define PRIMELIST_KEEP_IN_REGISTER(value) asm("" : "+v"(value))
#elif defined(__aarch64__)
#define PRIMELIST_KEEP_IN_REGISTER(value) asm("" : "+w"(value))
#else
// Elsewhere (32-bit ARM's hard-float ABI has no NEON to count on) the compiler has its way.
#define PRIMELIST_KEEP_IN_REGISTER(value)
#endif
#define PRIMELIST_KEEP_IN_GENERAL_REGISTER(value) asm("" : "+r"(value))
