// The portable library's stand-in for _dl_find_object against glibc's own, for addresses in this
// program, in the C library, in a library loaded later, and in no object at all.
#include "exports/portable/loaded_object.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

int in_this_program() {
  return 1;
}

struct Case {
  const char *what;
  void *address;
};

TEST(LoadedObject, AgreesWithTheLoader) {
  void *loaded = dlopen("libm.so.6", RTLD_NOW);
  ASSERT_NE(loaded, nullptr);
  int on_stack = 0;
  static int in_data = 0;
  const std::vector<Case> cases = {
      {"a function of this program", reinterpret_cast<void *>(&in_this_program)},
      {"data of this program", &in_data},
      {"a function of the C library", reinterpret_cast<void *>(&std::snprintf)},
      {"a function of libm", dlsym(loaded, "cos")},
      {"the stack", &on_stack},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    dl_find_object expected;
    dl_find_object found;
    std::memset(&expected, 0, sizeof expected);
    const int expected_status = _dl_find_object(c.address, &expected);
    ASSERT_EQ(pdvkit::portable::find_loaded_object(c.address, &found), expected_status);
    if (expected_status != 0) continue;
    EXPECT_EQ(found.dlfo_eh_frame, expected.dlfo_eh_frame);
    EXPECT_EQ(found.dlfo_link_map, expected.dlfo_link_map);
    EXPECT_EQ(found.dlfo_map_start, expected.dlfo_map_start);
    EXPECT_EQ(found.dlfo_map_end, expected.dlfo_map_end);
  }
  dlclose(loaded);
}

}  // namespace
