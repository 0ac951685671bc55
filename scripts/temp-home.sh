# Sourced by the scripts that start the programs or their libraries outside the test suite
# (the benchmarks' scripts, the fuzzers). vemra_temp_home <folder> points HOME, the XDG
# folders, the temporary folder, the registry store and the machine-wide folders below the
# folder, as the test programs' homes are (PointHomeAt in tests/support/TestUtils.h), so that a
# run as root writes nothing of the user's or the machine's own. The caller makes the folder
# and removes it.
vemra_temp_home() {
  local root=${1:?usage: vemra_temp_home <folder>}
  mkdir -p "$root/run" "$root/tmp" && chmod 700 "$root/run" "$root/tmp" || return 1
  export HOME="$root" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" XDG_CACHE_HOME="$root/cache" \
    XDG_RUNTIME_DIR="$root/run" TMPDIR="$root/tmp" VEMRA_REGISTRY_DIR="$root/registry" \
    VEMRA_SYSTEM_ROOT="$root/machine"
}
