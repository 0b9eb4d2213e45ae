#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the test suites need and this
# machine lacks; installs nothing when all is there.  The one list of the
# packages the tests use.  Runs apt-get as root, or through sudo.
set -euo pipefail

missing=()
need() { # package, then a file or command that shows it is there
  if [[ $2 == /* ]]; then [ -e "$2" ] || missing+=("$1"); else command -v "$2" >/dev/null || missing+=("$1"); fi
}
need cmake cmake
need g++ g++
need ninja-build ninja
need libgtest-dev /usr/include/gtest/gtest.h
need googletest /usr/src/googletest/CMakeLists.txt
need valgrind valgrind
need clang clang++
need libclang-rt-14-dev /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a
need g++-mingw-w64-x86-64-posix /usr/bin/x86_64-w64-mingw32-g++-posix
need gcc-mingw-w64-x86-64-posix /usr/bin/x86_64-w64-mingw32-gcc-posix
need wine64 /usr/lib/wine/wine64
need g++-aarch64-linux-gnu /usr/bin/aarch64-linux-gnu-g++
need g++-s390x-linux-gnu /usr/bin/s390x-linux-gnu-g++
need g++-i686-linux-gnu /usr/bin/i686-linux-gnu-g++
need g++-arm-linux-gnueabihf /usr/bin/arm-linux-gnueabihf-g++
need qemu-user /usr/bin/qemu-aarch64
need groff-base groff
need mandoc mandoc
need dpkg-dev dpkg-shlibdeps
need file file
need lintian lintian
need man-db man
need zip zip
need unzip unzip
need git git
need fiu-utils fiu-run
need parallel parallel
need time /usr/bin/time
need openssh-server /usr/sbin/sshd
need openssh-client ssh

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
echo "tests/setup.sh: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo)
else
  echo "tests/setup.sh: these Debian packages are missing: ${missing[*]}" >&2
  echo "tests/setup.sh: run as root, or with sudo rights, to install them" >&2
  exit 1
fi
"${as_root[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
