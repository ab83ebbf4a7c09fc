#!/bin/sh
# Installs what the build and the tests need, only where it is missing, so a fresh machine
# gets everything and a prepared one is not touched.
set -eu
need=""
want() {  # want COMMAND-OR-FILE PACKAGE
    case "$1" in
        /*) [ -e "$1" ] || need="$need $2" ;;
        *) command -v "$1" >/dev/null 2>&1 || need="$need $2" ;;
    esac
}
want cmake cmake
want ninja ninja-build
want g++ g++
want /usr/include/gtest/gtest.h libgtest-dev
want /usr/include/gmock/gmock.h libgmock-dev
want powerpc-linux-gnu-as binutils-powerpc-linux-gnu
want powerpc-linux-gnu-gcc gcc-powerpc-linux-gnu
want qemu-ppc qemu-user
want llvm-dwarfdump llvm
want gdb-multiarch gdb-multiarch
want python3 python3
want xxd xxd
want clang clang
want ld.lld lld
want /usr/lib/llvm-14/lib/clang/14.0.6/lib/linux/libclang_rt.fuzzer-x86_64.a libclang-rt-14-dev
if [ -n "$need" ]; then
    echo "installing:$need"
    SUDO=""
    [ "$(id -u)" = 0 ] || SUDO=sudo
    $SUDO apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $need
fi
