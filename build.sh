#!/usr/bin/env bash
# Installs what Quindle needs on Debian 12, builds it, and runs it or its tests.
#   ./build.sh run      build and start the desktop program on the simulated bench; without a display,
#                       measure on the simulated bench from the command line and analyse the log
#   ./build.sh screenshots   build and render the documentation's screenshots into docs/images
#   ./build.sh test     build and run every test
#   ./build.sh asan     build with AddressSanitizer + UndefinedBehaviorSanitizer and run every test
#   ./build.sh format   check that every C++ file follows .clang-format
#   ./build.sh fuzz [SECONDS]   build the fuzz targets with clang and run each for SECONDS (default 60)
set -euo pipefail
cd "$(dirname "$0")"

mode=${1:-run}
jobs=$(nproc 2>/dev/null || echo 2)

install_packages() { # extra packages...
    local packages=(build-essential cmake libgtest-dev libgmock-dev libcli11-dev nlohmann-json3-dev
        clang-format binutils qt6-base-dev libqcustomplot-dev fonts-liberation2 poppler-utils
        liblxi-dev rpcsvc-proto libtirpc-dev pkg-config libsqlite3-dev libpq-dev libtomlplusplus-dev libboost-dev libssl-dev "$@")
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

build() { # build folder, optimisation, extra cmake options...
    local dir=$1 optimise=$2
    shift 2
    # Line tables only: stack traces keep their file and line, and the build takes less time.
    cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$optimise -g1 -DNDEBUG" \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="$optimise -g1 -DNDEBUG" "$@"
    cmake --build "$dir" -j "$jobs"
}

case "$mode" in
fuzz) install_packages clang libclang-rt-14-dev ;;
test | asan) install_packages postgresql-15 ;; # the results store's tests start a throwaway server
*) install_packages ;;
esac
case "$mode" in
run)
    build build -O2
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
        echo "== Quindle on the simulated bench: a QX460 at GPIB address 17, a QX318 at 18, a QX316 at 19"
        exec ./build/bin/quindle --bus sim "${@:2}"
    fi
    echo "== No display here to open the window on; a whole measurement from the command line instead:"
    echo "== the simulated QX460 at GPIB address 17"
    logs=$(mktemp -d)
    ./build/bin/quindle-cli measure --bus sim --model QX460 --address 17 --log "$logs/JitterLog.txt"
    echo
    echo "== The same log read back and analysed"
    ./build/bin/quindle-cli analyze "$logs/JitterLog.txt"
    ;;
screenshots)
    build build -O2
    QT_QPA_PLATFORM=offscreen ./build/bin/render_screenshots examples/eye-10G-rj2ps-dj15ps.txt docs/images
    ;;
test)
    build build -O2 -DQUINDLE_WERROR=ON
    ctest --test-dir build --output-on-failure -j "$jobs"
    ;;
asan)
    # -O1, as the sanitizers advise: a third less to compile than -O2, and the tests run about as fast.
    # The tools that no test runs are left out.
    build build-asan -O1 -DQUINDLE_WERROR=ON -DQUINDLE_SANITIZE=ON -DQUINDLE_TOOLS=OFF
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ;;
format)
    git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror
    ;;
fuzz)
    seconds=${2:-60}
    cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
        -DCMAKE_CXX_COMPILER=clang++ -DQUINDLE_FUZZ=ON -DQUINDLE_TESTS=OFF
    cmake --build build-fuzz -j "$jobs" --target fuzz_log_file fuzz_instrument_replies fuzz_run fuzz_plan \
        fuzz_model_description fuzz_terminal_text Kelvane
    for target in log-file instrument-replies run plan model-description terminal-text; do
        # New inputs go to a scratch folder; the committed seeds are only read.
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        echo "== fuzz_${target//-/_} for ${seconds} s"
        ./build-fuzz/bin/fuzz_${target//-/_} -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
            -print_final_stats=1 "$work" "tests/fuzz/corpus/$target"
        rm -rf "$work"
    done
    ;;
*)
    echo "usage: $0 [run [LOGFILE]|test|asan|format|fuzz [SECONDS]|screenshots]" >&2
    exit 2
    ;;
esac
