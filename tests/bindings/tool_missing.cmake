# Fails with what is missing: a binding's toolchain was not found when the build was configured.
message(FATAL_ERROR "not found: ${WHAT}. Install it (scripts/install-deps does) and configure again.")
