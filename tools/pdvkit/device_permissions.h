// Whether this user may open a serial device, and why a device did not open: shared by
// `pdvkit ports` and `pdvkit pinpad`. Linux only.
#ifndef PDVKIT_TOOLS_PDVKIT_DEVICE_PERMISSIONS_H_
#define PDVKIT_TOOLS_PDVKIT_DEVICE_PERMISSIONS_H_

#include <sys/types.h>

#include <string>
#include <vector>

namespace pdvkit_cli {

// Who asks: the effective user and all its groups.
struct Identity {
  uid_t uid;
  gid_t gid;
  std::vector<gid_t> groups;
};
Identity current_identity();

// The device's owner and permission bits, as stat gives them.
struct NodeOwnership {
  mode_t mode;
  uid_t uid;
  gid_t gid;
  std::string group_name;  // "" when the group has no name
};

struct Access {
  bool accessible = false;
  std::string reason;  // why not, when not: "not in the dialout group"
};

// Whether `who` may open the node for reading and writing, from its permission bits alone.
Access access_for(const NodeOwnership &node, const Identity &who);

// open_failure_reason (platform.h) is this file's on Linux: it probes the path (opened and closed
// at once, without becoming the controlling terminal) and says why a pad on it cannot be opened,
// for example "Permission denied (is the user in the dialout group?)".

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_DEVICE_PERMISSIONS_H_
