// Whether this user may open a serial device.
#include "device_permissions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace pdvkit_cli {

// Decides from permission bits whether a user may both read and write a device node, without
// opening it. current_identity gathers the effective ids and the supplementary groups; access_for
// compares them with the node's owner, group and mode, and gives a reason when access is refused.
Identity current_identity() {
  Identity who{geteuid(), getegid(), {}};
  const int count = getgroups(0, nullptr);
  if (count > 0) {
    who.groups.resize(static_cast<size_t>(count));
    const int got = getgroups(count, who.groups.data());
    // Trims the list to what the second call returned; if that call fails, the list is left empty
    // and gid still counts in access_for.
    who.groups.resize(got > 0 ? static_cast<size_t>(got) : 0);
  }
  return who;
}

Access access_for(const NodeOwnership &node, const Identity &who) {
  Access result;
  const mode_t rw_user = S_IRUSR | S_IWUSR, rw_group = S_IRGRP | S_IWGRP,
               rw_other = S_IROTH | S_IWOTH;
  const bool in_group = who.gid == node.gid || std::find(who.groups.begin(), who.groups.end(),
                                                         node.gid) != who.groups.end();
  // The kernel looks at the first class that matches: owner, then group, then others.
  if (who.uid == 0) {
    result.accessible = true;
  } else if (who.uid == node.uid) {
    // No fall-through to the group: with mode 0060 the owner is refused even as a member of the
    // group.
    result.accessible = (node.mode & rw_user) == rw_user;
    if (!result.accessible) result.reason = "its owner may not read and write it";
  } else if (in_group) {
    result.accessible = (node.mode & rw_group) == rw_group;
    if (!result.accessible) result.reason = "its group may not read and write it";
  } else {
    result.accessible = (node.mode & rw_other) == rw_other;
    if (!result.accessible) {
      // The group is named only if joining it would help: mode 0660 gives "not in the dialout
      // group", mode 0600 "only its owner may open it".
      result.reason = node.group_name.empty() || (node.mode & rw_group) != rw_group
                          ? "only its owner may open it"
                          : "not in the " + node.group_name + " group";
    }
  }
  return result;
}

}  // namespace pdvkit_cli
