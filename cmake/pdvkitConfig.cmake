# find_package(pdvkit) support: the imported target pdvkit::pdvkit, the shared library with its
# include folder. Works in a project that enables only C. Everything is found relative to this
# file, so an installed tree can be moved.
include("${CMAKE_CURRENT_LIST_DIR}/pdvkitTargets.cmake")
