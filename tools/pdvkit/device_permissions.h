// Whether this user may open a serial device, for `pdvkit ports`. Linux only, as the CLI is.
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

}  // namespace pdvkit_cli

#endif  // PDVKIT_TOOLS_PDVKIT_DEVICE_PERMISSIONS_H_
