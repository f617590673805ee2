// The list of serial ports on Linux: fake system trees (tests/ports/fake_tree.py) read through the
// platform layer's root seam, and this machine's own.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "pdvkit/ports.h"
#include "platform/port_list.h"
#include "ports/listed_ports.h"
#include "support/as_nobody.h"

extern char **environ;

namespace {

using pdvkit::platform::set_ports_root_for_testing;

using pdvkit_test::list_ports;
using pdvkit_test::Port;

// Every PDVKIT_COM<n> of the environment removed, so that only a test's own count.
void clear_com_variables() {
  std::vector<std::string> names;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string text = *entry;
    if (text.rfind("PDVKIT_COM", 0) == 0) names.push_back(text.substr(0, text.find('=')));
  }
  for (const std::string &name : names) unsetenv(name.c_str());
}

class FakeTree : public ::testing::Test {
 protected:
  void SetUp() override {
    clear_com_variables();
    unsetenv("PDVKIT_PORTS_ROOT");
    root_ = ::testing::TempDir() + "pdvkit_ports_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  void TearDown() override {
    set_ports_root_for_testing(nullptr);
    clear_com_variables();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  // Makes the tree `kind` of fake_tree.py at the root and lists from it.
  void make(const char *kind) {
    const std::string command = std::string("'") + PDVKIT_PYTHON + "' '" + PDVKIT_FAKE_TREE + "' " +
                                kind + " '" + root_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    set_ports_root_for_testing(root_.c_str());
  }

  std::string root_;
};

const std::string kByIdA =
    "/dev/serial/by-id/usb-Example_Instruments_Till_Serial_Adapter_EX12345-if00-port0";
const std::string kByPathA = "/dev/serial/by-path/pci-0000:00:14.0-usb-0:2:1.0-port0";

TEST_F(FakeTree, EveryFieldOfEveryPortInOrder) {
  make("usual");
  setenv("PDVKIT_COM3", kByIdA.c_str(), 1);  // a link to the adapter, below its own name
  setenv("PDVKIT_COM7", "/dev/ttyUSB2", 1);
  setenv("PDVKIT_COM12", "/dev/ttyUSB10", 1);
  const std::vector<Port> expected = {
      {{"device", "/dev/ttyS0"}, {"com", "1"}, {"driver", "serial8250"}, {"accessible", "true"}},
      {{"device", "/dev/ttyUSB2"},
       {"com", "3"},
       {"description", "Till Serial Adapter"},
       {"by_id", kByIdA},
       {"by_path", kByPathA},
       {"vendor_id", "f00d"},
       {"product_id", "0b0e"},
       {"serial", "EX12345"},
       {"manufacturer", "Example Instruments"},
       {"product", "Till Serial Adapter"},
       {"usb_interface", "00"},
       {"driver", "exampleserial"},
       {"accessible", "true"}},
      {{"device", "/dev/ttyUSB10"},  // after ttyUSB2: the numbers in numeric order
       {"com", "12"},
       {"description", "Dual Port"},
       {"by_id", "/dev/serial/by-id/usb-Sample_Devices_Dual_Port-if01-port0"},
       {"vendor_id", "cafe"},  // CAFE in the tree
       {"product_id", "0001"},
       {"manufacturer", "Sample Devices"},
       {"product", "Dual Port"},
       {"usb_interface", "01"},
       {"driver", "sampleserial"},
       {"accessible", "true"}},
  };
  // The owner of the nodes (this user) may read and write them: 0660.
  EXPECT_EQ(list_ports(), expected);
}

TEST_F(FakeTree, TheComNumberIsTheLowestThatReachesThePort) {
  make("usual");
  const struct {
    std::vector<std::pair<const char *, std::string>> variables;
    std::vector<const char *> com;  // of ttyS0, ttyUSB2, ttyUSB10; null: none
  } rows[] = {
      {{}, {"1", nullptr, nullptr}},
      {{{"PDVKIT_COM1", "/dev/ttyUSB10"}}, {nullptr, nullptr, "1"}},  // COM1 no longer ttyS0
      {{{"PDVKIT_COM0", "/dev/ttyS0"}}, {"0", nullptr, nullptr}},
      {{{"PDVKIT_COM9", kByPathA}, {"PDVKIT_COM200", "/dev/ttyUSB2"}}, {"1", "9", nullptr}},
      {{{"PDVKIT_COM5", "/dev/ttyUSB"}, {"PDVKIT_COM6", "ttyUSB2"}}, {"1", nullptr, nullptr}},
  };
  for (const auto &row : rows) {
    clear_com_variables();
    for (const auto &variable : row.variables) {
      setenv(variable.first, variable.second.c_str(), 1);
    }
    const std::vector<Port> ports = list_ports();
    ASSERT_EQ(ports.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
      const auto com = ports[i].find("com");
      if (row.com[i] == nullptr) {
        EXPECT_EQ(com, ports[i].end()) << ports[i].at("device") << " is COM" << com->second;
      } else {
        ASSERT_NE(com, ports[i].end()) << ports[i].at("device") << " " << row.com[i];
        EXPECT_EQ(com->second, row.com[i]) << ports[i].at("device");
      }
    }
  }
}

TEST_F(FakeTree, OutOfRangeAndUnknownFieldsAreNull) {
  make("usual");
  pdvkit_port_list *list = pdvkit_ports();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(pdvkit_ports_count(list), 3u);
  EXPECT_STREQ(pdvkit_ports_field(list, 2, "device"), "/dev/ttyUSB10");
  EXPECT_EQ(pdvkit_ports_field(list, 3, "device"), nullptr);
  EXPECT_EQ(pdvkit_ports_field(list, 0xFFFFFFFFu, "device"), nullptr);
  for (const char *unknown : {"Device", "", "device ", "busy", "vendor"}) {
    EXPECT_EQ(pdvkit_ports_field(list, 1, unknown), nullptr) << unknown;
  }
  EXPECT_EQ(pdvkit_ports_field(list, 1, nullptr), nullptr);
  EXPECT_EQ(pdvkit_ports_field(list, 0, "serial"), nullptr);  // a field this port lacks
  EXPECT_EQ(pdvkit_ports_field(nullptr, 0, "device"), nullptr);
  EXPECT_EQ(pdvkit_ports_count(nullptr), 0u);
  pdvkit_ports_free(list);
  pdvkit_ports_free(nullptr);
}

TEST_F(FakeTree, ANodeThatIsMissingIsNotAccessible) {
  make("usual");
  ASSERT_EQ(unlink((root_ + "/dev/ttyUSB10").c_str()), 0);
  const std::vector<Port> ports = list_ports();
  ASSERT_EQ(ports.size(), 3u);
  EXPECT_EQ(ports[2].at("accessible"), "false");
  EXPECT_EQ(ports[2].at("reason"), "no device node /dev/ttyUSB10");
  EXPECT_EQ(ports[1].at("accessible"), "true");
  EXPECT_EQ(ports[1].count("reason"), 0u);
}

// What another user sees: the listing made in a child that has become nobody, outside every
// group of the nodes (root:root 0660).
TEST_F(FakeTree, AUserOutsideTheNodesGroupIsToldWhy) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to list as another user";
  make("usual");
  ASSERT_EQ(chmod(root_.c_str(), 0755), 0);
  std::string out;
  ASSERT_TRUE(pdvkit_test::run_as_nobody(
      [&] {
        std::string text;
        for (const Port &port : list_ports()) {
          text +=
              port.at("accessible") + "|" + (port.count("reason") ? port.at("reason") : "-") + "\n";
        }
        return text;
      },
      &out));
  std::vector<std::string> lines;
  for (size_t start = 0, end; (end = out.find('\n', start)) != std::string::npos; start = end + 1) {
    lines.push_back(out.substr(start, end - start));
  }
  ASSERT_EQ(lines.size(), 3u) << out;
  for (const std::string &line : lines) {
    EXPECT_EQ(line.rfind("false|", 0), 0u) << line;
    EXPECT_NE(line.find("group root"), std::string::npos) << line;  // names the group
  }
}

// Names and strings as a hostile device or a broken tree gives them: the listing ends, every
// field is UTF-8, an attribute is read no further than 4 KB, a FIFO is not waited on.
TEST_F(FakeTree, HostileNamesAndAttributes) {
  make("hostile");
  const std::string replacement = "\xEF\xBF\xBD";
  const std::vector<Port> ports = list_ports();
  ASSERT_EQ(ports.size(), 1u);
  const Port &port = ports[0];
  EXPECT_EQ(port.at("device"), "/dev/ttyUSB" + replacement + "7");
  EXPECT_EQ(port.at("by_id"), "/dev/serial/by-id/usb-" + replacement + replacement);
  // b"Pad \xc3\x28 \xff\x1b[2J..." : a lead byte without its continuation, a byte that is never
  // UTF-8; the escapes stay (they are UTF-8), for the printer to deal with.
  const std::string product =
      "Pad " + replacement + "( " + replacement + "\x1b[2J\x1b]0;owned\x07\rfake";
  EXPECT_EQ(port.at("product"), product);
  EXPECT_EQ(port.at("manufacturer"), std::string(4096, 'M'));
  EXPECT_EQ(port.count("serial"), 0u);      // a FIFO
  EXPECT_EQ(port.count("product_id"), 0u);  // not four hex digits
  EXPECT_EQ(port.at("vendor_id"), "f00d");
}

TEST_F(FakeTree, TheSeamComesBeforeTheEnvironment) {
  make("usual");
  setenv("PDVKIT_PORTS_ROOT", root_.c_str(), 1);
  const std::string empty = root_ + "/empty";
  ASSERT_EQ(mkdir(empty.c_str(), 0755), 0);
  set_ports_root_for_testing(empty.c_str());
  EXPECT_EQ(list_ports().size(), 0u);
  set_ports_root_for_testing(nullptr);  // back to the variable
  EXPECT_EQ(list_ports().size(), 3u);
  unsetenv("PDVKIT_PORTS_ROOT");
}

// This machine's own ports, whatever they are: each is a tty of /sys/class/tty with a device,
// each field is there as the interface says, and the order holds.
TEST(ThisMachine, ListsItsOwnTtys) {
  unsetenv("PDVKIT_PORTS_ROOT");
  set_ports_root_for_testing(nullptr);
  const std::vector<Port> ports = list_ports();
  for (size_t i = 0; i < ports.size(); ++i) {
    const Port &port = ports[i];
    const std::string device = port.at("device");
    ASSERT_EQ(device.rfind("/dev/", 0), 0u) << device;
    struct stat st;
    EXPECT_EQ(stat(("/sys/class/tty/" + device.substr(5) + "/device").c_str(), &st), 0) << device;
    const std::string accessible = port.at("accessible");
    EXPECT_TRUE(accessible == "true" || accessible == "false") << device;
    EXPECT_EQ(port.count("reason"), accessible == "false" ? 1u : 0u) << device;
    if (i > 0) {
      EXPECT_TRUE(pdvkit::platform::port_name_before(ports[i - 1].at("device"), device))
          << ports[i - 1].at("device") << " before " << device;
    }
  }
  EXPECT_EQ(list_ports(), ports);  // nothing was opened, nothing changed
}

TEST(PortNames, NumbersInNumericOrder) {
  const struct {
    const char *a, *b;
    bool before;
  } rows[] = {
      {"COM2", "COM10", true},
      {"COM10", "COM2", false},
      {"COM9", "COM9", false},
      {"/dev/ttyS2", "/dev/ttyS10", true},
      {"/dev/ttyS10", "/dev/ttyUSB0", true},  // S before U
      {"/dev/ttyACM0", "/dev/ttyS0", true},
      {"COM2", "COM02", true},  // the same number: fewer zeros first
      {"COM02", "COM2", false},
      {"COM", "COM1", true},
      {"COM1", "COM", false},
      {"COM1a", "COM1b", true},
      {"COM12345678901234567890", "COM99", false},  // longer than any integer type
  };
  for (const auto &row : rows) {
    EXPECT_EQ(pdvkit::platform::port_name_before(row.a, row.b), row.before)
        << row.a << " before " << row.b;
  }
}

TEST(Utf8, BytesThatAreNotUtf8BecomeTheReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  const struct {
    std::string in, out;
  } rows[] = {
      {"plain", "plain"},
      {"S\xC3\xA3o Paulo", "S\xC3\xA3o Paulo"},
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // U+1F600
      {"\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF"},  // U+10FFFF
      {"\xC0\xAF", r + r},                       // overlong '/'
      {"\xE0\x80\xAF", r + r + r},               // overlong, three bytes
      {"\xED\xA0\x80", r + r + r},               // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},       // above U+10FFFF
      {"\xE2\x82", r + r},                       // cut short
      {"\x80x", r + "x"},                        // a lone continuation byte
      {"\xFFok\xFE", r + "ok" + r},
      {std::string("a\0b", 3), std::string("a\0b", 3)},  // NUL is UTF-8
  };
  for (const auto &row : rows) {
    EXPECT_EQ(pdvkit::platform::valid_utf8(row.in), row.out) << row.in;
  }
}

// An independent reading of UTF-8: decodes by the bit patterns and checks the code point's range
// and shortest form afterwards.
bool is_utf8(const std::string &text) {
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t extra;
    if (lead < 0x80) {
      extra = 0;
    } else if ((lead >> 5) == 6) {
      extra = 1;
    } else if ((lead >> 4) == 14) {
      extra = 2;
    } else if ((lead >> 3) == 30) {
      extra = 3;
    } else {
      return false;
    }
    if (text.size() - i <= extra) return false;
    uint32_t code = extra == 0 ? lead : lead & (0x3Fu >> extra);
    for (size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next >> 6) != 2) return false;
      code = (code << 6) | (next & 0x3Fu);
    }
    const uint32_t smallest[] = {0, 0x80, 0x800, 0x10000};
    if (code < smallest[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += extra + 1;
  }
  return true;
}

TEST(Utf8, AnyBytesComeOutAsUtf8AndUtf8ComesOutAsItWent) {
  std::mt19937 random(20261225);
  std::uniform_int_distribution<int> length(0, 24), byte(0, 255);
  std::uniform_int_distribution<uint32_t> code_point(0, 0x10FFFF);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    for (int n = length(random); n > 0; --n) bytes.push_back(static_cast<char>(byte(random)));
    const std::string out = pdvkit::platform::valid_utf8(bytes);
    ASSERT_TRUE(is_utf8(out)) << testing::PrintToString(bytes);
    if (is_utf8(bytes)) {
      ASSERT_EQ(out, bytes);
    }
    // Text that is UTF-8 from the start: code points encoded by hand.
    std::string text;
    for (int n = length(random); n > 0; --n) {
      uint32_t c = code_point(random);
      if (c >= 0xD800 && c <= 0xDFFF) c -= 0x800;
      if (c < 0x80) {
        text.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        text.push_back(static_cast<char>(0xC0 | (c >> 6)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        text.push_back(static_cast<char>(0xE0 | (c >> 12)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        text.push_back(static_cast<char>(0xF0 | (c >> 18)));
        text.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    ASSERT_EQ(pdvkit::platform::valid_utf8(text), text);
  }
}

}  // namespace
