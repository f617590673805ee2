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
 *   open_device:NAME    pdvkit_pad_open_device(NAME), and why it did not open
 *   open_port:N         pdvkit_pad_open(N), and why it did not open
 *   pad_cmd:TEXT:MS     pdvkit_pad_command on the last pad that opened
 *   pad_close           pdvkit_pad_close of every pad that opened
 *   held_elsewhere:NAME another process (this program again) opens NAME with CreateFileA, as
 *                       a program of its own would, and holds it; then open_device:NAME
 *   hold:NAME           what that process does: opens NAME, prints "held", waits for its input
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
typedef void *(__cdecl *PadOpenDeviceFn)(const char *);
typedef void *(__cdecl *PadOpenFn)(int);
typedef unsigned short(__cdecl *PadCommandFn)(void *, const char *, char *, unsigned long,
                                              unsigned char *);
typedef void(__cdecl *PadCloseFn)(void *);
typedef int(__cdecl *OpenErrorFn)(char *, unsigned long);
typedef int(__cdecl *OpenSystemErrorFn)(void);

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

/* The pads of the handle steps. */
static void *pads[8];
static int pad_count;

/* How an open by handle went: "pad", or "null" with the library's reason, code and message. */
static void report_open(const char *what, void *pad) {
  char message[512];
  int reason;
  if (pad != NULL) {
    if (pad_count < (int)(sizeof pads / sizeof pads[0])) pads[pad_count++] = pad;
    printf("%s pad\n", what);
    return;
  }
  reason = ((OpenErrorFn)need("pdvkit_open_error"))(message, sizeof message);
  printf("%s null reason=%d system=%d message=%s\n", what, reason,
         ((OpenSystemErrorFn)need("pdvkit_open_system_error"))(), message);
}

/* Runs this program again as `hold:NAME`, waits for it to hold NAME, opens NAME, and ends it. */
static void held_elsewhere(const char *dll, const char *name) {
  char self[MAX_PATH];
  char line[1024];
  char got[64];
  SECURITY_ATTRIBUTES inherit;
  HANDLE out_read, out_write, in_read, in_write;
  STARTUPINFOA startup;
  PROCESS_INFORMATION child;
  DWORD n = 0;

  GetModuleFileNameA(NULL, self, sizeof self);
  inherit.nLength = sizeof inherit;
  inherit.lpSecurityDescriptor = NULL;
  inherit.bInheritHandle = TRUE;
  CreatePipe(&out_read, &out_write, &inherit, 0);
  CreatePipe(&in_read, &in_write, &inherit, 0);
  SetHandleInformation(out_read, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(in_write, HANDLE_FLAG_INHERIT, 0);
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in_read;
  startup.hStdOutput = out_write;
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  snprintf(line, sizeof line, "\"%s\" \"%s\" 0 hold:%s", self, dll, name);
  if (!CreateProcessA(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &child)) {
    printf("no holder %lu\n", (unsigned long)GetLastError());
    return;
  }
  CloseHandle(out_write);
  CloseHandle(in_read);
  memset(got, 0, sizeof got);
  ReadFile(out_read, got, sizeof got - 1, &n, NULL);
  printf("holder %s", got); /* "held\r\n", or why not */
  report_open("open_device", ((PadOpenDeviceFn)need("pdvkit_pad_open_device"))(name));
  WriteFile(in_write, "x", 1, &n, NULL);
  WaitForSingleObject(child.hProcess, 10000);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
  CloseHandle(out_read);
  CloseHandle(in_write);
}

/* The holder: NAME opened as the library opens a COM port, kept until a byte comes in. */
static int hold(const char *name) {
  char device[600];
  char byte;
  DWORD n = 0;
  HANDLE handle;
  snprintf(device, sizeof device, "\\\\.\\%s", name);
  handle = CreateFileA(device, GENERIC_READ | GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
  if (handle == INVALID_HANDLE_VALUE) {
    printf("not held %lu\n", (unsigned long)GetLastError());
    fflush(stdout);
    return 5;
  }
  printf("held\n");
  fflush(stdout);
  ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &n, NULL);
  CloseHandle(handle);
  return 0;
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
  if (argc == 4 && strncmp(argv[3], "hold:", 5) == 0) return hold(argv[3] + 5);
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
    } else if (strncmp(step, "open_device:", 12) == 0) {
      report_open("open_device", ((PadOpenDeviceFn)need("pdvkit_pad_open_device"))(step + 12));
    } else if (strncmp(step, "open_port:", 10) == 0) {
      report_open("open_port", ((PadOpenFn)need("pdvkit_pad_open"))(atoi(step + 10)));
    } else if (strncmp(step, "pad_cmd:", 8) == 0) {
      char command[600];
      char answer[256];
      unsigned char length = 0;
      const char *text = step + 8;
      const char *colon = strrchr(text, ':');
      size_t n = colon != NULL ? (size_t)(colon - text) : strlen(text);
      unsigned short status;
      if (n >= sizeof command) n = sizeof command - 1;
      memcpy(command, text, n);
      command[n] = '\0';
      if (pad_count == 0) {
        printf("pad_cmd without a pad\n");
        return 2;
      }
      status = ((PadCommandFn)need("pdvkit_pad_command"))(
          pads[pad_count - 1], command, answer, colon != NULL ? strtoul(colon + 1, NULL, 10) : 0,
          &length);
      answer[length] = '\0'; /* 256 bytes hold any 8-bit length and the NUL */
      printf("pad_cmd %s status=0x%04X answer=%s\n", command, status, status == 0 ? answer : "");
    } else if (strcmp(step, "pad_close") == 0) {
      while (pad_count > 0) ((PadCloseFn)need("pdvkit_pad_close"))(pads[--pad_count]);
      printf("pads closed\n");
    } else if (strncmp(step, "held_elsewhere:", 15) == 0) {
      held_elsewhere(argv[1], step + 15);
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
