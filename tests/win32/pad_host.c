/* A Windows host program of the kind that uses the library: it loads pdvkit.dll at run time,
 * resolves what it calls by name, and reports every result on a line of its own for the test
 * that drives it.
 *
 * usage: pad_host DLL PORT STEP...
 *   open            VerifoneOpen(PORT)
 *   cmd:TEXT:MS     VerifoneComando(TEXT, answer, MS, &length)
 *   close           VerifoneClose()
 *   pause           prints "paused" and waits for a line on standard input
 *   resources       the process's threads and the value its next handle gets
 *   text            a few text routines, each result on its own line
 */
#define WIN32_LEAN_AND_MEAN
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <windows.h>
#include "resources.h"

typedef void *(__cdecl *VerifoneOpenFn)(int);
typedef unsigned short(__cdecl *VerifoneComandoFn)(char *, char *, unsigned long, unsigned char *);
typedef void(__cdecl *VerifoneCloseFn)(void);
typedef int(__cdecl *IsNTFn)(void);
typedef char(__cdecl *LRCFn)(unsigned long, char *);
typedef void(__cdecl *TrimFn)(char *, char);
typedef void(__cdecl *StrInsFn)(char *, unsigned char, const char *);
typedef int(__cdecl *ChkCpfFn)(const char *);

static HMODULE library;

/* A routine of any type: casts through it are how GetProcAddress's result is meant to be used. */
typedef void (*AnyRoutine)(void);

static AnyRoutine need(const char *name) {
  FARPROC proc = GetProcAddress(library, name);
  if (proc == NULL) {
    printf("missing %s\n", name);
    fflush(stdout);
    exit(3);
  }
  return (AnyRoutine)proc;
}

/* The answer buffer is filled with this byte first, so that an answer left untouched shows. */
#define UNTOUCHED 0x5A

static void run_command(VerifoneComandoFn comando, const char *step) {
  char command[600];
  const char *text = step + 4;
  const char *colon = strrchr(text, ':');
  size_t n = colon != NULL ? (size_t)(colon - text) : strlen(text);
  unsigned long timeout = colon != NULL ? strtoul(colon + 1, NULL, 10) : 0;
  char answer[256];
  unsigned char length = 0xEE;
  DWORD start, elapsed;
  unsigned short status;
  size_t i;

  if (n >= sizeof command) n = sizeof command - 1;
  memcpy(command, text, n);
  command[n] = '\0';
  memset(answer, UNTOUCHED, sizeof answer);
  start = GetTickCount();
  status = comando(command, answer, timeout, &length);
  elapsed = GetTickCount() - start;
  printf("cmd %s status=0x%04X length=%u ms=%lu answer=", command, status, length,
         (unsigned long)elapsed);
  for (i = 0; i < sizeof answer && (unsigned char)answer[i] == UNTOUCHED; ++i) {
  }
  if (i == sizeof answer) {
    printf("untouched\n");
  } else {
    /* The answer's bytes and the NUL after them. */
    for (i = 0; i <= length && i < sizeof answer; ++i) printf("%02X", (unsigned char)answer[i]);
    printf("\n");
  }
}

int main(int argc, char **argv) {
  VerifoneOpenFn open_pad;
  VerifoneComandoFn comando;
  VerifoneCloseFn close_pad;
  int port, i;

  if (argc < 3) {
    fprintf(stderr, "usage: pad_host DLL PORT STEP...\n");
    return 2;
  }
  library = LoadLibraryA(argv[1]);
  if (library == NULL) {
    printf("LoadLibraryA failed %lu\n", (unsigned long)GetLastError());
    return 3;
  }
  open_pad = (VerifoneOpenFn)need("VerifoneOpen");
  comando = (VerifoneComandoFn)need("VerifoneComando");
  close_pad = (VerifoneCloseFn)need("VerifoneClose");
  port = atoi(argv[2]);

  for (i = 3; i < argc; ++i) {
    const char *step = argv[i];
    if (strcmp(step, "open") == 0) {
      printf("open %s\n", open_pad(port) != NULL ? "pad" : "null");
    } else if (strncmp(step, "cmd:", 4) == 0) {
      run_command(comando, step);
    } else if (strcmp(step, "close") == 0) {
      close_pad();
      printf("closed\n");
    } else if (strcmp(step, "pause") == 0) {
      char line[16];
      printf("paused\n");
      fflush(stdout);
      if (fgets(line, sizeof line, stdin) == NULL) return 4;
    } else if (strcmp(step, "resources") == 0) {
      printf("threads %lu next_handle %lu\n", process_thread_count(), next_handle_value());
    } else if (strcmp(step, "text") == 0) {
      char buffer[32];
      char abc[] = "abc";
      IsNTFn is_nt = (IsNTFn)need("IsNT");
      LRCFn lrc = (LRCFn)need("LRC");
      TrimFn trim = (TrimFn)need("Trim");
      StrInsFn str_ins = (StrInsFn)need("StrIns");
      ChkCpfFn chk_cpf = (ChkCpfFn)need("chk_cpf");
      printf("IsNT %d\n", is_nt());
      printf("LRC abc %02X\n", (unsigned char)lrc(3, abc));
      strcpy(buffer, "  A1  ");
      trim(buffer, ' ');
      printf("Trim [%s]\n", buffer);
      strcpy(buffer, "PDV");
      str_ins(buffer, 1, "-KIT-");
      printf("StrIns [%s]\n", buffer);
      printf("chk_cpf valid %d invalid %d\n", chk_cpf("11144477735"), chk_cpf("11144477736"));
    } else {
      printf("unknown step %s\n", step);
      return 2;
    }
    fflush(stdout);
  }
  FreeLibrary(library);
  printf("done\n");
  return 0;
}
