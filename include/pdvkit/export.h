/* Export and calling-convention markers of the pdvkit public headers. */
#ifndef PDVKIT_EXPORT_H_
#define PDVKIT_EXPORT_H_

/* PDVKIT_API marks what the library exports. On ELF platforms the library is built with hidden
 * visibility and a version script; on Windows a .def file names the exports, so nothing extra is
 * needed on the declarations. */
#if defined(_WIN32)
#define PDVKIT_API
#elif defined(__GNUC__)
#define PDVKIT_API __attribute__((visibility("default")))
#else
#define PDVKIT_API
#endif

/* Plain functions use the C calling convention (cdecl on 32-bit Windows). */
#if defined(_WIN32) && !defined(_WIN64)
#define PDVKIT_CALL __cdecl
#else
#define PDVKIT_CALL
#endif

#ifdef __cplusplus
#define PDVKIT_EXTERN_C_BEGIN extern "C" {
#define PDVKIT_EXTERN_C_END }
#else
#define PDVKIT_EXTERN_C_BEGIN
#define PDVKIT_EXTERN_C_END
#endif

#endif /* PDVKIT_EXPORT_H_ */
