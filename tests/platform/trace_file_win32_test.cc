// The trace file's Windows rules: a path to a network share, a pipe or a device is refused before
// anything is opened, so no pipe server ever has this process as its client.
#include <string>

#include <gtest/gtest.h>

#include "platform/trace_file.h"
#include "platform/trace_file_test_support.h"
#include "platform/win32/win32.h"

namespace pdvkit {
namespace platform {
namespace {

TEST(TraceFileWin32, RefusesNetworkAndDevicePaths) {
  const char *const paths[] = {
      "\\\\server\\share\\trace.log",
      "//server/share/trace.log",
      "\\/server/share/trace.log",
      "\\\\.\\pipe\\pdvkit-trace",
      "\\\\.\\COM1",
      "\\\\?\\C:\\trace.log",
      "\\??\\C:\\trace.log",
  };
  for (const char *path : paths) {
    const TraceFileOpen opened = open_trace_file_checked(path);
    EXPECT_EQ(opened.file, nullptr) << path;
    EXPECT_EQ(opened.refusal, TraceFileRefusal::kNetworkOrDevicePath) << path;
    close_trace_file(opened.file);
  }
}

TEST(TraceFileWin32, RefusesADeviceName) {
  const TraceFileOpen opened = open_trace_file_checked("NUL");
  EXPECT_EQ(opened.file, nullptr);
  EXPECT_EQ(opened.refusal, TraceFileRefusal::kNotRegularFile);
  close_trace_file(opened.file);
}

// A pipe server waits for a client at the trace path; the trace's open never connects to it. A
// client that does connect afterwards shows that the wait would have seen one.
TEST(TraceFileWin32, APipeServerAtTheTracePathGetsNoClient) {
  const std::string name =
      "\\\\.\\pipe\\pdvkit-trace-test-" + std::to_string(::GetCurrentProcessId());
  HANDLE server = ::CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                     PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr);
  ASSERT_NE(server, INVALID_HANDLE_VALUE);
  HANDLE connected = ::CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(connected, nullptr);
  OVERLAPPED wait = {};
  wait.hEvent = connected;
  const BOOL at_once = ::ConnectNamedPipe(server, &wait);
  ASSERT_TRUE(!at_once && ::GetLastError() == ERROR_IO_PENDING);

  const TraceFileOpen opened = open_trace_file_checked(name.c_str());
  EXPECT_EQ(opened.file, nullptr);
  EXPECT_EQ(opened.refusal, TraceFileRefusal::kNetworkOrDevicePath);
  close_trace_file(opened.file);
  EXPECT_EQ(::WaitForSingleObject(connected, 500), static_cast<DWORD>(WAIT_TIMEOUT))
      << "the trace's open connected to the pipe";

  HANDLE client =
      ::CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION, nullptr);
  EXPECT_NE(client, INVALID_HANDLE_VALUE);
  EXPECT_EQ(::WaitForSingleObject(connected, 10000), static_cast<DWORD>(WAIT_OBJECT_0));
  if (client != INVALID_HANDLE_VALUE) ::CloseHandle(client);
  ::CancelIo(server);
  ::CloseHandle(server);
  ::CloseHandle(connected);
}

}  // namespace
}  // namespace platform
}  // namespace pdvkit
