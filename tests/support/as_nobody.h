// Work done as another user of the machine would do it: in a child process that has become the
// user nobody, outside every group. POSIX only; the switch needs root.
#ifndef PDVKIT_TESTS_SUPPORT_AS_NOBODY_H_
#define PDVKIT_TESTS_SUPPORT_AS_NOBODY_H_

#include <functional>
#include <string>

namespace pdvkit_test {

// Runs `work` in a forked child that has dropped every supplementary group and set its real,
// effective and saved user and group ids to nobody's (65534), and stores in *output the text it
// returned. False when the child could not become nobody or hand the text over, or did not end
// with status 0.
bool run_as_nobody(const std::function<std::string()> &work, std::string *output);

}  // namespace pdvkit_test

#endif  // PDVKIT_TESTS_SUPPORT_AS_NOBODY_H_
