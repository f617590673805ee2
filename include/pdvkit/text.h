/* In-place string editing, tests, and fixed-length fields turned into texts and integers. */
#ifndef PDVKIT_TEXT_H_
#define PDVKIT_TEXT_H_

#include "pdvkit/export.h"

PDVKIT_EXTERN_C_BEGIN

PDVKIT_API void PDVKIT_CALL StrIns(char *text, unsigned char position, const char *insert);
PDVKIT_API void PDVKIT_CALL StrDel(char *text, unsigned char position, unsigned char count);
PDVKIT_API int PDVKIT_CALL StrPos(const char *text, char c);
PDVKIT_API void PDVKIT_CALL RTrim(char *text, char c);
PDVKIT_API void PDVKIT_CALL LTrim(char *text, char c);
PDVKIT_API void PDVKIT_CALL Trim(char *text, char c);
PDVKIT_API int PDVKIT_CALL StrBlank(const char *text);
PDVKIT_API void PDVKIT_CALL StrChange(char *text, char from, char to);
PDVKIT_API int PDVKIT_CALL StrNum(const char *text);
PDVKIT_API int PDVKIT_CALL StrPrintable(const char *text);
PDVKIT_API void PDVKIT_CALL Chr2Str(char *destination, const char *field, unsigned char len);
PDVKIT_API int PDVKIT_CALL Chr2Int(const char *field, unsigned char len);

PDVKIT_EXTERN_C_END

#endif /* PDVKIT_TEXT_H_ */
