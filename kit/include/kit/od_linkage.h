// What every public kit header shares so that it compiles as C (C11 and later) and as C++: the
// operations and the control block have C linkage, and the attributes are spelt for each language.
// A public header includes this one, puts its declarations between OD_BEGIN_DECLS and
// OD_END_DECLS, and uses only C types in them (stdint.h, stdbool.h, typedef, plain enums).
#pragma once

#ifdef __cplusplus
#define OD_BEGIN_DECLS extern "C" {
#define OD_END_DECLS }
#else
#define OD_BEGIN_DECLS
#define OD_END_DECLS
#endif

// An operation that never returns.
#if defined(__cplusplus) || (defined(__STDC_VERSION__) && __STDC_VERSION__ >= 202311L)
#define OD_NORETURN [[noreturn]]
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define OD_NORETURN _Noreturn
#else
#define OD_NORETURN __attribute__((noreturn))
#endif

// An operation whose arguments are checked as printf's are (format string, first argument).
#define OD_PRINTF_FORMAT(format_arg, first_arg) __attribute__((format(printf, format_arg, first_arg)))
