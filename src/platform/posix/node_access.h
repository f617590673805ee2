// Whether the current user may open a device node for reading and writing, and if not, why, in
// one line of English: the node's group and whether the user is in it, or that only its owner may
// open it. Used by the pad's open to explain a refusal, and by the tools that list ports.
#ifndef PDVKIT_PLATFORM_POSIX_NODE_ACCESS_H_
#define PDVKIT_PLATFORM_POSIX_NODE_ACCESS_H_

#include <stddef.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace pdvkit {
namespace platform {

// The reason's buffer, the NUL included; longer reasons (very long user or group names) are cut.
constexpr size_t kNodeAccessReasonSize = 256;

struct NodeAccess {
  bool accessible;
  // "" when accessible; else, for example, "it belongs to group dialout (mode 0660) and user
  // nobody is not in it: add the user to dialout, then log out and in again".
  char reason[kNodeAccessReasonSize];
};

// What the judgement needs to know of the node.
struct NodeFacts {
  mode_t mode;             // st_mode
  uid_t owner;             // st_uid
  gid_t group;             // st_gid
  const char *owner_name;  // null or "" when the owner has no name
  const char *group_name;  // null or "" when the group has no name
};

// What the judgement needs to know of the user.
struct UserFacts {
  uid_t uid;            // the effective user
  gid_t gid;            // the effective group
  const gid_t *groups;  // getgroups(): the groups this process has now
  size_t group_count;
  const char *name;  // null or "" when the user has no name
  // The group database names the user as a member of the node's group (or gives it as the user's
  // own group). A user added to a group gets it in a session started after that; a process whose
  // groups lack it while the database has it must log out and in again.
  bool listed_in_node_group;
};

// Whether `user` may open `node` for reading and writing from the permission bits alone, as the
// kernel decides: the owner's bits for the owner, else the group's bits for a member (by the
// process's groups), else the others' bits. The superuser may. Pure; no system call.
NodeAccess judge_node_access(const NodeFacts &node, const UserFacts &user);

// The judgement for the current process (effective ids, getgroups()) on the node that `st`
// describes, with the owner's and group's names and the group membership looked up in the
// user and group databases. Thread-safe.
NodeAccess node_access(const struct stat &st);

// The same for the node at `path`, links followed. False when `path` cannot be stat'ed (errno
// says why); `access` is then untouched.
bool node_access_at(const char *path, NodeAccess *access);

}  // namespace platform
}  // namespace pdvkit

#endif  // PDVKIT_PLATFORM_POSIX_NODE_ACCESS_H_
