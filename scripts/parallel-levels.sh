# Sourced by the scripts that build or run tests. A level the caller has set
# is kept, so a shared machine can ask for fewer jobs; an unset one becomes
# every processor. `cmake --build` and `ctest` read these when given no -j.
: "${CMAKE_BUILD_PARALLEL_LEVEL:=$(nproc)}"
: "${CTEST_PARALLEL_LEVEL:=$(nproc)}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
