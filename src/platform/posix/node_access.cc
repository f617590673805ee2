// Who may open a device node, from its permission bits, the process's groups and the group
// database.
#include "platform/posix/node_access.h"

#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <new>

#include "platform/bounded_format.h"

namespace pdvkit {
namespace platform {
namespace {

constexpr mode_t kOwnerReadWrite = S_IRUSR | S_IWUSR;
constexpr mode_t kGroupReadWrite = S_IRGRP | S_IWGRP;
constexpr mode_t kOthersReadWrite = S_IROTH | S_IWOTH;

// The database entries are read into a buffer that starts here and doubles on ERANGE up to the
// cap: a group with thousands of members (a directory service's "users") needs a large one.
constexpr size_t kFirstEntryBuffer = 4096;
constexpr size_t kEntryBufferCap = size_t{1} << 20;

unsigned permission_bits(mode_t mode) {
  return static_cast<unsigned>(mode & 07777);
}

bool named(const char *name) {
  return name != nullptr && name[0] != '\0';
}

// "group dialout", or "group 20" when it has no name.
void group_words(const NodeFacts &node, char *out, size_t size) {
  if (named(node.group_name)) {
    format_cut(out, size, "group %s", node.group_name);
  } else {
    format_cut(out, size, "group %u", static_cast<unsigned>(node.group));
  }
}

// "user nobody", or "user 65534".
void user_words(const UserFacts &user, char *out, size_t size) {
  if (named(user.name)) {
    format_cut(out, size, "user %s", user.name);
  } else {
    format_cut(out, size, "user %u", static_cast<unsigned>(user.uid));
  }
}

void only_owner(const NodeFacts &node, NodeAccess *result) {
  if (named(node.owner_name)) {
    format_cut(result->reason, sizeof result->reason, "only its owner %s may open it (mode %04o)",
               node.owner_name, permission_bits(node.mode));
  } else {
    format_cut(result->reason, sizeof result->reason,
               "only its owner (uid %u) may open it (mode %04o)", static_cast<unsigned>(node.owner),
               permission_bits(node.mode));
  }
}

// Calls `lookup(buffer, size, &found)` with a growing buffer until it stops asking for more.
// The buffer holding the entry, or null when there is no entry or it could not be read.
template <typename Lookup>
std::unique_ptr<char[]> read_entry(Lookup lookup) {
  for (size_t size = kFirstEntryBuffer; size <= kEntryBufferCap; size *= 2) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (buffer == nullptr) return nullptr;
    bool found = false;
    const int error = lookup(buffer.get(), size, &found);
    if (error == ERANGE) continue;
    if (error != 0 || !found) return nullptr;
    return buffer;
  }
  return nullptr;
}

// The user database's entry of `uid` into `entry`; the buffer its texts live in, or null.
std::unique_ptr<char[]> read_user(uid_t uid, passwd *entry) {
  return read_entry([&](char *buffer, size_t size, bool *found) {
    passwd *out = nullptr;
    const int error = getpwuid_r(uid, entry, buffer, size, &out);
    *found = out != nullptr;
    return error;
  });
}

bool name_in_list(char *const *members, const char *name) {
  for (char *const *member = members; member != nullptr && *member != nullptr; ++member) {
    if (strcmp(*member, name) == 0) return true;
  }
  return false;
}

}  // namespace

NodeAccess judge_node_access(const NodeFacts &node, const UserFacts &user) {
  NodeAccess result{};
  bool in_group = user.gid == node.group;
  for (size_t i = 0; !in_group && i < user.group_count; ++i)
    in_group = user.groups[i] == node.group;
  const bool group_may = (node.mode & kGroupReadWrite) == kGroupReadWrite;
  const bool others_may = (node.mode & kOthersReadWrite) == kOthersReadWrite;
  char group[96];
  group_words(node, group, sizeof group);
  char who[96];
  user_words(user, who, sizeof who);

  // The kernel looks at the first class that matches: owner, then group, then others.
  if (user.uid == 0) {
    result.accessible = true;
  } else if (user.uid == node.owner) {
    result.accessible = (node.mode & kOwnerReadWrite) == kOwnerReadWrite;
    if (!result.accessible) {
      format_cut(result.reason, sizeof result.reason,
                 "its mode %04o does not let even its owner (%s) read and write it",
                 permission_bits(node.mode), who);
    }
  } else if (in_group) {
    result.accessible = group_may;
    if (result.accessible) {
    } else if (!others_may) {
      only_owner(node, &result);
    } else {
      format_cut(result.reason, sizeof result.reason,
                 "it belongs to %s (mode %04o), which %s is in, and that group may not read and "
                 "write it",
                 group, permission_bits(node.mode), who);
    }
  } else {
    result.accessible = others_may;
    if (result.accessible) {
    } else if (!group_may) {
      only_owner(node, &result);
    } else if (user.listed_in_node_group) {
      format_cut(result.reason, sizeof result.reason,
                 "it belongs to %s (mode %04o); %s is a member, but this session started before "
                 "that and is not in it: log out and in again",
                 group, permission_bits(node.mode), who);
    } else {
      const char *name = named(node.group_name) ? node.group_name : group;
      format_cut(result.reason, sizeof result.reason,
                 "it belongs to %s (mode %04o) and %s is not in it: add the user to %s, then log "
                 "out and in again",
                 group, permission_bits(node.mode), who, name);
    }
  }
  return result;
}

NodeAccess node_access(const struct stat &st) {
  UserFacts user{};
  user.uid = geteuid();
  user.gid = getegid();
  // getgroups may return more groups than asked for between the two calls if they change; what
  // the second call fills is what counts.
  std::unique_ptr<gid_t[]> groups;
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    groups.reset(new (std::nothrow) gid_t[static_cast<size_t>(count)]);
    if (groups != nullptr) {
      const int got = getgroups(count, groups.get());
      user.group_count = got > 0 ? static_cast<size_t>(got) : 0;
      user.groups = groups.get();
    }
  }

  passwd user_entry{};
  const std::unique_ptr<char[]> user_buffer = read_user(user.uid, &user_entry);
  if (user_buffer != nullptr) user.name = user_entry.pw_name;

  passwd owner_entry{};
  const std::unique_ptr<char[]> owner_buffer = read_user(st.st_uid, &owner_entry);

  group group_entry{};
  const std::unique_ptr<char[]> group_buffer =
      read_entry([&](char *buffer, size_t size, bool *found) {
        group *out = nullptr;
        const int error = getgrgid_r(st.st_gid, &group_entry, buffer, size, &out);
        *found = out != nullptr;
        return error;
      });

  NodeFacts node{};
  node.mode = st.st_mode;
  node.owner = st.st_uid;
  node.group = st.st_gid;
  node.owner_name = owner_buffer != nullptr ? owner_entry.pw_name : nullptr;
  node.group_name = group_buffer != nullptr ? group_entry.gr_name : nullptr;
  if (user_buffer != nullptr) {
    user.listed_in_node_group =
        user_entry.pw_gid == st.st_gid ||
        (group_buffer != nullptr && name_in_list(group_entry.gr_mem, user_entry.pw_name));
  }
  return judge_node_access(node, user);
}

bool node_access_at(const char *path, NodeAccess *access) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) {
    if (path == nullptr) errno = EINVAL;
    return false;
  }
  *access = node_access(st);
  return true;
}

}  // namespace platform
}  // namespace pdvkit
