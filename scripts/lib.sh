# Shared by the scripts in this folder, which source it; not a program of its own.

# quietly COMMAND...: runs COMMAND with its output held back, and shows that output only when
# COMMAND fails (Ninja prints compiler errors on stdout). Returns COMMAND's status.
quietly() {
  local log status=0
  log=$(mktemp)
  "$@" >"$log" 2>&1 || status=$?
  if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "$(basename "$0"): failed with status $status: $*" >&2
  fi
  rm -f "$log"
  return "$status"
}

# junit_path PRESET: where a preset's test run leaves ctest's JUnit results.
junit_path() {
  echo "$PWD/build/$1/ctest-junit.xml"
}

# junit_counts FILE: prints "PASSED FAILED SKIPPED" from ctest's JUnit results; fails when FILE is
# missing or unreadable. Skipped are the disabled tests and those that skipped themselves
# (SKIP_RETURN_CODE, SKIP_REGULAR_EXPRESSION). The JUnit file marks a test whose program could not
# be run "notrun" as well, with another message: ctest counts that one as failed, and so does this.
junit_counts() {
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET

passed = failed = skipped = 0
for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status")
    skip = case.find("skipped")
    if status == "run" and case.find("failure") is None:
        passed += 1
    elif status == "disabled" or (skip is not None and skip.get("message", "").startswith("SKIP_")):
        skipped += 1
    else:
        failed += 1
print(passed, failed, skipped)
EOF
}

# junit_failures FILE: the names of the tests that failed in ctest's JUnit results, one a line, so
# that a summary says which ones without the whole log.
junit_failures() {
  python3 - "$1" <<'EOF'
import sys
import xml.etree.ElementTree as ET

for case in ET.parse(sys.argv[1]).getroot().iter("testcase"):
    status = case.get("status")
    skip = case.find("skipped")
    if status == "run" and case.find("failure") is None:
        continue
    if status == "disabled" or (skip is not None and skip.get("message", "").startswith("SKIP_")):
        continue
    print(case.get("name"))
EOF
}
