#!/usr/bin/env bash
# Installs the Debian packages the project builds and tests with; only those that are missing.
#
#   install-deps.sh          everything: the build, the tests, the fuzz build and the packages
#   install-deps.sh --demo   only what scripts/demo.sh needs to build and run vrx-client and
#                            vrx-sim (the compiler, CMake and the libraries they build with)
set -euo pipefail

# What the two programs build with. CMake finds the compiler cache and Ninja when they are
# there, and each makes a build faster.
demo_packages=(
  g++ cmake make ninja-build pkg-config ccache
  libcurl4-openssl-dev libssl-dev
  nlohmann-json3-dev libyaml-cpp-dev libtomlplusplus-dev libcpp-httplib-dev
)
# What the tests and the rest of the tooling need besides.
test_packages=(
  python3 openssl
  libgtest-dev libgmock-dev
  iso-codes
  clang libclang-rt-14-dev  # the fuzz build: clang++ and its libFuzzer and sanitizer runtimes
  # shell completion and man page tests, and the Debian packages (dpkg-shlibdeps, and lintian,
  # Debian's package checker, which the package test runs)
  bash-completion zsh fish man-db dpkg-dev lintian
  acl  # setfacl, for the tests that a change keeps a file's access control list
  # the configuration format tests read written files back with Python's configparser and PyYAML
  python3-yaml
)

packages=("${demo_packages[@]}")
case "${1:-}" in
  --demo) ;;
  "") packages+=("${test_packages[@]}") ;;
  *)
    echo "usage: $0 [--demo]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
