/* Reads the version resource of a Windows binary back as Windows does (GetFileVersionInfoA,
 * VerQueryValueA) and compares it with what the build gave it:
 *   version_reader.exe FILE X.Y.Z ORIGINAL_FILENAME
 * Prints each field; exits 1 when a field is missing or differs: the fixed FILEVERSION and
 * PRODUCTVERSION must be X.Y.Z.0, the FileVersion and ProductVersion strings X.Y.Z, the
 * OriginalFilename the one given, and FileDescription, ProductName, InternalName and
 * LegalCopyright (which names the MIT licence) present. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

/* Loads the resource into one heap buffer, compares its numeric version block, then looks up each
   string through field, whose results point into that buffer. Mismatches go through fail, which
   adds to the shared failures counter, so one run can report several differences. A missing
   resource or translation ends the run at once, because the later lookups need it. The exit code
   is 2 for bad usage, 1 for a failure and 0 for a match. */
static int failures = 0;

static void fail(const char *what) {
  printf("FAIL %s\n", what);
  ++failures;
}

/* The string of the first translation's block, or null. */
static const char *field(void *data, const char *block, const char *name) {
  char path[128];
  char *value = NULL;
  UINT length = 0;
  snprintf(path, sizeof path, "\\StringFileInfo\\%s\\%s", block, name);
  /* A zero length counts as missing. The returned pointer refers to memory inside data and dies
     with it. */
  if (!VerQueryValueA(data, path, (void **)&value, &length) || length == 0) return NULL;
  return value;
}

int main(int argc, char **argv) {
  DWORD ignored = 0;
  DWORD size;
  void *data;
  VS_FIXEDFILEINFO *fixed = NULL;
  UINT fixed_length = 0;
  struct {
    WORD language, code_page;
  } *translation = NULL;
  UINT translation_length = 0;
  char block[16], want_fixed[64], got_fixed[64], got_product[64];
  static const char *const names[] = {"FileDescription", "FileVersion",      "ProductName",
                                      "ProductVersion",  "OriginalFilename", "InternalName",
                                      "LegalCopyright"};
  size_t i;
  unsigned major = 0, minor = 0, patch = 0;

  /* The three numbers are for the fixed block; the string fields are compared later with argv[2]
     as typed. */
  if (argc != 4 || sscanf(argv[2], "%u.%u.%u", &major, &minor, &patch) != 3) {
    printf("usage: version_reader FILE X.Y.Z ORIGINAL_FILENAME\n");
    return 2;
  }
  size = GetFileVersionInfoSizeA(argv[1], &ignored);
  if (size == 0) {
    printf("FAIL %s has no version resource (error %lu)\n", argv[1], GetLastError());
    return 1;
  }
  data = malloc(size);
  if (data == NULL || !GetFileVersionInfoA(argv[1], 0, size, data)) {
    printf("FAIL GetFileVersionInfoA (error %lu)\n", GetLastError());
    return 1;
  }
  /* The root block "\\" is the fixed structure. The tests run left to right, so fixed is read only
     once it is known to be non-null. */
  if (!VerQueryValueA(data, "\\", (void **)&fixed, &fixed_length) || fixed == NULL ||
      fixed->dwSignature != 0xFEEF04BD) {
    /* The run goes on after this failure, because the strings can still be checked without the
       fixed block. */
    fail("no VS_FIXEDFILEINFO");
  } else {
    snprintf(want_fixed, sizeof want_fixed, "%u.%u.%u.0", major, minor, patch);
    snprintf(got_fixed, sizeof got_fixed, "%u.%u.%u.%u", (unsigned)HIWORD(fixed->dwFileVersionMS),
             (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
             (unsigned)LOWORD(fixed->dwFileVersionLS));
    snprintf(
        got_product, sizeof got_product, "%u.%u.%u.%u", (unsigned)HIWORD(fixed->dwProductVersionMS),
        (unsigned)LOWORD(fixed->dwProductVersionMS), (unsigned)HIWORD(fixed->dwProductVersionLS),
        (unsigned)LOWORD(fixed->dwProductVersionLS));
    printf("FILEVERSION %s\nPRODUCTVERSION %s\n", got_fixed, got_product);
    if (strcmp(got_fixed, want_fixed) != 0) fail("FILEVERSION");
    if (strcmp(got_product, want_fixed) != 0) fail("PRODUCTVERSION");
  }
  if (!VerQueryValueA(data, "\\VarFileInfo\\Translation", (void **)&translation,
                      &translation_length) ||
      translation_length < sizeof *translation) {
    fail("no translation");
    return 1;
  }
  /* The string block is named by language and code page as eight hex digits: 0x0409 and 0x04B0
     give "040904b0". */
  snprintf(block, sizeof block, "%04x%04x", translation->language, translation->code_page);
  for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
    const char *value = field(data, block, names[i]);
    printf("%s %s\n", names[i], value ? value : "(missing)");
    if (value == NULL) fail(names[i]);
  }
  {
    const char *file_version = field(data, block, "FileVersion");
    const char *product_version = field(data, block, "ProductVersion");
    const char *original = field(data, block, "OriginalFilename");
    const char *copyright = field(data, block, "LegalCopyright");
    /* A null string was already counted in the loop above, so it is skipped here, which also keeps
       null away from strcmp. */
    if (file_version && strcmp(file_version, argv[2]) != 0) fail("FileVersion string");
    if (product_version && strcmp(product_version, argv[2]) != 0) fail("ProductVersion string");
    /* Case is ignored, as it is in Windows file names. */
    if (original && _stricmp(original, argv[3]) != 0) fail("OriginalFilename");
    if (copyright && strstr(copyright, "MIT") == NULL) fail("LegalCopyright names no licence");
  }
  /* The strings compared above lie in this buffer, so it can be freed only after the last
     comparison. */
  free(data);
  printf("%s\n", failures ? "version resource differs" : "version resource matches");
  return failures ? 1 : 0;
}
