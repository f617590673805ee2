// Whether a user may open a device node, and the reason given when not.
#include "platform/posix/node_access.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "support/as_nobody.h"

namespace {

using pdvkit::platform::judge_node_access;
using pdvkit::platform::NodeAccess;
using pdvkit::platform::NodeFacts;
using pdvkit::platform::UserFacts;

// Checks the verdict on whether a user may open a device node, and the exact text that explains a
// refusal. The first tests hand judge_node_access made-up facts about node and user, so they need
// no special rights and no real device. The later ones create a file and let node_access_at gather
// the facts itself, once in a child running as nobody and once in this process. In both halves an
// accessible node goes with an empty reason.
constexpr uid_t kRoot = 0;
constexpr uid_t kClerk = 1000;
constexpr gid_t kClerkGroup = 1000;
constexpr gid_t kDialout = 20;

// One class of mode bits decides: the owner's for the owner, else the group's for a member, else
// the others'. The advice must be of use: with mode 0640 the group cannot write, so joining it
// would not help and the reason names only the owner.
TEST(NodeAccess, FollowsTheKernelsClassesAndSaysWhatWouldHelp) {
  const gid_t with_dialout[] = {kClerkGroup, kDialout};
  const gid_t without_dialout[] = {kClerkGroup};
  const struct {
    const char *label;
    mode_t mode;
    uid_t owner;
    const char *group_name;  // of kDialout; null: no name
    uid_t uid;
    const gid_t *groups;
    size_t group_count;
    // Whether the user is on record as a member of the group, apart from the groups this session
    // holds. Listed but not held means the user was added after logging in, so the advice is only
    // to log in again.
    bool listed;
    bool accessible;
    const char *reason;  // the whole reason, when not accessible
  } rows[] = {
      {"member", 0660, kRoot, "dialout", kClerk, with_dialout, 2, true, true, ""},
      {"superuser", 0600, kClerk, "dialout", kRoot, without_dialout, 1, false, true, ""},
      {"open to all", 0666, kRoot, "dialout", kClerk, without_dialout, 1, false, true, ""},
      {"owner", 0600, kClerk, "dialout", kClerk, without_dialout, 1, false, true, ""},
      {"never added", 0660, kRoot, "dialout", kClerk, without_dialout, 1, false, false,
       "it belongs to group dialout (mode 0660) and user clerk is not in it: add the user to "
       "dialout, then log out and in again"},
      {"added, same session", 0660, kRoot, "dialout", kClerk, without_dialout, 1, true, false,
       "it belongs to group dialout (mode 0660); user clerk is a member, but this session started "
       "before that and is not in it: log out and in again"},
      {"group without a name", 0660, kRoot, nullptr, kClerk, without_dialout, 1, false, false,
       "it belongs to group 20 (mode 0660) and user clerk is not in it: add the user to group "
       "20, then log out and in again"},
      {"owner only, outsider", 0600, kRoot, "dialout", kClerk, without_dialout, 1, false, false,
       "only its owner root may open it (mode 0600)"},
      {"owner only, member", 0600, kRoot, "dialout", kClerk, with_dialout, 2, true, false,
       "only its owner root may open it (mode 0600)"},
      {"group read-only", 0640, kRoot, "dialout", kClerk, without_dialout, 1, true, false,
       "only its owner root may open it (mode 0640)"},
      // The group's bits rule a member even where the others' would let it in.
      {"member shut out", 0606, kRoot, "dialout", kClerk, with_dialout, 2, true, false,
       "it belongs to group dialout (mode 0606), which user clerk is in, and that group may not "
       "read and write it"},
      {"owner shut out", 0466, kClerk, "dialout", kClerk, with_dialout, 2, true, false,
       "its mode 0466 does not let even its owner (user clerk) read and write it"},
  };
  for (const auto &row : rows) {
    NodeFacts node{row.mode | S_IFCHR, row.owner, kDialout, row.owner == kRoot ? "root" : "clerk",
                   row.group_name};
    // The primary group is kClerkGroup in every row, the superuser's too, so that row gets in by
    // uid 0 alone: the node is the clerk's with mode 0600.
    UserFacts user{row.uid, kClerkGroup, row.groups, row.group_count, "clerk", row.listed};
    const NodeAccess access = judge_node_access(node, user);
    EXPECT_EQ(access.accessible, row.accessible) << row.label;
    EXPECT_STREQ(access.reason, row.reason) << row.label;
  }
}

TEST(NodeAccess, NamesTheOwnerByNumberWhenItHasNoName) {
  NodeFacts node{S_IFCHR | 0600, 4242, kDialout, nullptr, "dialout"};
  // A null group list goes with a count of 0, and the missing user name does no harm because an
  // owner-only reason does not mention the user.
  UserFacts user{kClerk, kClerkGroup, nullptr, 0, nullptr, false};
  EXPECT_STREQ(judge_node_access(node, user).reason,
               "only its owner (uid 4242) may open it (mode 0600)");
}

TEST(NodeAccess, CutsALongGroupNameToTheBuffer) {
  const std::string long_name(1000, 'g');
  NodeFacts node{S_IFCHR | 0660, kRoot, kDialout, "root", long_name.c_str()};
  UserFacts user{kClerk, kClerkGroup, nullptr, 0, "clerk", false};
  const NodeAccess access = judge_node_access(node, user);
  EXPECT_FALSE(access.accessible);
  // The cut text fills the buffer up to the terminating null, hence the size less one.
  EXPECT_EQ(std::string(access.reason).size(), pdvkit::platform::kNodeAccessReasonSize - 1);
}

// The live lookup, in a child that has become nobody with no groups: a node of root's in a
// group nobody is not in is refused, naming both; the 0600 one only its owner may open.
TEST(NodeAccess, JudgesARealNodeForAnotherUser) {
  // Giving the file to root and group 20, and switching to another user, both need root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  const std::string name = testing::TempDir() + "node_access_" + std::to_string(getpid());
  const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  const struct {
    mode_t mode;
    const char *reason_part;
  } rows[] = {
      {0660, "(mode 0660) and user nobody is not in it"},
      {0600, "only its owner root may open it (mode 0600)"},
      {0666, ""},
  };
  for (const auto &row : rows) {
    ASSERT_EQ(chown(name.c_str(), 0, kDialout), 0);
    // Set with chmod because the mode passed to open is narrowed by the umask, and the reasons
    // quote the exact bits.
    ASSERT_EQ(chmod(name.c_str(), row.mode), 0);
    std::string bytes;
    ASSERT_TRUE(pdvkit_test::run_as_nobody(
        [&] {
          NodeAccess access{};
          // An empty string stands for a failed lookup; a real result is always sizeof(NodeAccess)
          // bytes, so the parent can tell the two apart.
          if (!pdvkit::platform::node_access_at(name.c_str(), &access)) return std::string();
          return std::string(reinterpret_cast<const char *>(&access), sizeof access);
        },
        &bytes))
        << row.mode;
    NodeAccess access{};
    // Must come before the memcpy, which would read past the end of a shorter string.
    ASSERT_EQ(bytes.size(), sizeof access) << row.mode << ": the lookup failed";
    std::memcpy(&access, bytes.data(), sizeof access);
    // Ends the text inside the array whatever bytes came back, since the checks below read it as a
    // C string.
    access.reason[sizeof access.reason - 1] = '\0';
    EXPECT_EQ(access.accessible, row.reason_part[0] == '\0') << row.mode;
    // Only part of the text is compared, because the name of group 20 differs between systems. For
    // the 0666 row the part is empty and is found in any text, so the check above carries that
    // row.
    EXPECT_NE(std::string(access.reason).find(row.reason_part), std::string::npos)
        << row.mode << ": " << access.reason;
  }
  unlink(name.c_str());
}

// The same lookup for this process on a node it owns; a path that is not there is an error.
TEST(NodeAccess, JudgesARealNodeForThisProcess) {
  const std::string name = testing::TempDir() + "node_access_own_" + std::to_string(getpid());
  const int fd = open(name.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  close(fd);
  NodeAccess access{};
  ASSERT_TRUE(pdvkit::platform::node_access_at(name.c_str(), &access));
  EXPECT_TRUE(access.accessible) << access.reason;
  EXPECT_STREQ(access.reason, "");
  unlink(name.c_str());
  // False means that the lookup itself failed. A node that exists but is refused gives true, with
  // accessible set to false.
  EXPECT_FALSE(pdvkit::platform::node_access_at(name.c_str(), &access));
}

}  // namespace
