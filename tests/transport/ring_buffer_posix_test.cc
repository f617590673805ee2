// The ring buffer when its storage cannot be obtained (needs fork and an address-space limit).
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "pdvkit/transport.hpp"

namespace {

// Storage that cannot be obtained: a child process with a small address-space limit builds a
// buffer larger than the limit.
TEST(RingBuffer, UnusableWhenTheStorageCannotBeObtained) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the sanitizers' allocators do not return null under an address-space limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  GTEST_SKIP() << "the sanitizers' allocators do not return null under an address-space limit";
#endif
#endif
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rlimit limit = {512u << 20, 512u << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(10);
    RingBuffer ring(0xF0000000u, 0);
    uint8_t byte = 1;
    const uint32_t one = 1;
    int failures = 0;
    failures += ring.Write(one, &byte) != 0;
    failures += ring.Read(one, &byte) != 0;
    failures += ring.Purge() != 0;
    failures += ring.GetSize() != 0;
    failures += ring.GetFree() != 0;
    failures += ring.GetUsed() != 0;
    ring.Set();  // the inherited event still works
    failures += ring.Wait(0) != 1;
    _exit(failures);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
