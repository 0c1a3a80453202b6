# The Debian packages that each command needs, by need. Sourced by the
# scripts beside it, which name the lists they need.

# Building the library and the examples natively (scripts/demo).
vexlo_build_packages=(cmake make ninja-build pkgconf g++)
# The benchmarks (scripts/bench), beside the build's.
vexlo_bench_packages=(libbenchmark-dev)
# The test command's gates, beside the build's and the benchmarks'
# (which the bench gate builds): the tests, the other toolchains, the
# Windows cross build and Wine, and the consumer tests' tools (and python3,
# which runs scripts/mutate's own tests). libdw1 names the trace's
# functions and lines (its header, libdw-dev, is never needed).
# libc6-dev-i386 puts glibc's headers in /usr/include itself, where a
# cross compiler that searches the host's headers finds them: with it
# there, the clang cross build shows that it keeps them out. The ARM gates
# cross-build with Debian's g++ and run the suite under qemu-user on
# Debian's runtime of each architecture (multiarch), with the trace's
# libdw1.
vexlo_test_packages=(
  gdb valgrind git meson python3 libdw1
  libgtest-dev libgmock-dev
  clang libclang-rt-14-dev clang-format-14 libc++-14-dev libc++abi-14-dev
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine32:i386 wine64
  libc6-dev-i386
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf qemu-user-static
  libc6:arm64 libstdc++6:arm64 libdw1:arm64 libc6:armhf libstdc++6:armhf libdw1:armhf
)
# The demangler's golden table and its exploring command
# (scripts/make-demangle-golden, scripts/explore-demangler): both
# compilers, libc++ and libFuzzer, beside the build's.
vexlo_demangle_packages=(clang libclang-rt-14-dev libc++-14-dev libc++abi-14-dev)
vexlo_packages=("${vexlo_build_packages[@]}" "${vexlo_bench_packages[@]}" "${vexlo_test_packages[@]}")

# Installs what is missing of the named lists (build, bench, test; all of
# them when none is named) when run as root; otherwise names it and fails.
ensure_packages() {
  local wanted=() missing=() p list
  if [ $# -eq 0 ]; then
    wanted=("${vexlo_packages[@]}")
  fi
  for list in "$@"; do
    local -n named="vexlo_${list}_packages"
    wanted+=("${named[@]}")
    unset -n named
  done
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "missing Debian packages: ${missing[*]}" >&2
    echo "install them (as root: this script does it itself) and run again" >&2
    return 1
  fi
  echo "installing: ${missing[*]}"
  local arch
  for arch in $(printf '%s\n' "${missing[@]}" | sed -n 's/^[^:]*:\(.*\)$/\1/p' | sort -u); do
    dpkg --add-architecture "$arch"
  done
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q && apt-get install -y -q --no-install-recommends "${missing[@]}"
}
