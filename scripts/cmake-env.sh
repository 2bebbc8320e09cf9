# Sourced by the build scripts after install-deps.sh. New build folders are generated for Ninja
# when it is installed (install-deps.sh installs it): Ninja starts compiling a library's files
# before the libraries it links with are finished, so both cores stay busy, and it decides what
# to rebuild faster than make. A folder configured before keeps its generator; CMAKE_GENERATOR
# set in the environment wins.
if [ -z "${CMAKE_GENERATOR:-}" ] && command -v ninja >/dev/null; then
  export CMAKE_GENERATOR=Ninja
fi
