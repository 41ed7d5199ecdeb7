// Function multi-versioning for the block loops where wider vectors pay.
#pragma once

// A function marked MG_VECTOR_CLONES is compiled three times: for the
// x86-64 baseline (SSE2), for AVX2 and for AVX-512; when the program starts,
// the dynamic loader asks the processor and binds the widest version it runs.
// The program therefore starts on every x86-64 processor. The versions do
// the same IEEE operations in the same order (no fused multiply-adds, no
// reassociation), so they give identical results; only the vector width
// differs. Mark only functions defined in a source file (the choice is made
// once per symbol), and keep their hot loops in them: a clone cannot be
// inlined into its callers.
//
// The macro is empty elsewhere: off x86-64; with Clang, whose version 14
// names the chosen function so that other source files cannot call it;
// and under ThreadSanitizer, whose runtime is not yet up when the loader
// runs the choosing code. Configuring with -DULMATRA_VECTOR_CLONES=OFF
// builds the baseline alone.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(ULMATRA_NO_VECTOR_CLONES)
#if !defined(__SANITIZE_THREAD__)
#define MG_VECTOR_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif
#endif
#ifndef MG_VECTOR_CLONES
#define MG_VECTOR_CLONES
#endif
