#!/usr/bin/env bash
# Installs what Quindle needs on Debian 12, builds it, and runs it or its tests.
#   ./build.sh run      build, analyse a bundled example measurement and probe the simulated bench
#   ./build.sh test     build and run every test
#   ./build.sh asan     build with AddressSanitizer + UndefinedBehaviorSanitizer and run every test
#   ./build.sh format   check that every C++ file follows .clang-format
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

install_packages() {
    local packages=(build-essential cmake libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev
        clang-format binutils)
    local missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() { # build folder, extra cmake options...
    local dir=$1
    shift
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
    cmake --build "$dir" -j "$jobs"
}

install_packages
case "$mode" in
run)
    build build
    echo "== A stored measurement: examples/eye-10G-rj1ps-dj10ps.txt"
    ./build/bin/quindle-cli analyze examples/eye-10G-rj1ps-dj10ps.txt
    echo
    echo "== The simulated bench: the QX460 at GPIB address 17"
    ./build/bin/quindle-cli probe --bus sim --model QX460 --address 17
    ;;
test)
    build build -DQUINDLE_WERROR=ON
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
asan)
    build build-asan -DQUINDLE_WERROR=ON -DQUINDLE_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
format)
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
    ;;
*)
    echo "usage: $0 [run|test|asan|format]" >&2
    exit 2
    ;;
esac
