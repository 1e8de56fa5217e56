# Sourced by the scripts: one ccache for every checkout of the project, so a fresh clone reuses builds.
# BRIGADE_JOBS sets how many jobs builds and test runs use (default: every processor), for a small or
# shared machine; CMake and CTest take it through their own variables, so presets honour it too.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$top"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/brigade-ccache}"
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"
export CCACHE_NOHASHDIR=1
jobs="${BRIGADE_JOBS:-$(nproc 2>/dev/null || echo 2)}"
case "$jobs" in
  '' | *[!0-9]* | 0) echo "BRIGADE_JOBS must be a positive number, not '$jobs'" >&2; jobs=$(nproc 2>/dev/null || echo 2) ;;
esac
export BRIGADE_JOBS="$jobs"
export CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
export CTEST_PARALLEL_LEVEL="$jobs"
