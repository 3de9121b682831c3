#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# in build-fuzz and runs each for the given number of seconds (default 60) from its seed corpus
# (tests/fuzz/corpus/<surface>/, read only; what the fuzzer finds new is kept in
# build-fuzz/corpus/<surface>/ for the next run) with its dictionary where it has one. Installs
# clang and libFuzzer when they are missing.
#
#   scripts/fuzz.sh [seconds] [surface...]
#
# A finding (a crash, a sanitizer's report, a leak, a timeout) fails the run; its reproducer is
# kept as tests/fuzz/findings/<surface>-<kind>-<hash>, to be run again with
# build-fuzz/tests/fuzz/fuzz_<surface> <file> and made a regression case of the ordinary tests
# once mended.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/.." && pwd)
all_surfaces=(command_line card compressed block_map kernel_tables json fat_paths card_values)
seconds=${1:-60}
shift || true
# libFuzzer reads a time it cannot parse as 0, which means no limit at all.
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz: the time must be a whole number of seconds, not '$seconds' (scripts/fuzz.sh [seconds] [surface...])" >&2
  exit 1
fi
surfaces=("$@")
if [[ ${#surfaces[@]} -eq 0 ]]; then
  surfaces=("${all_surfaces[@]}")
fi
for surface in "${surfaces[@]}"; do
  if ! [[ " ${all_surfaces[*]} " == *" $surface "* ]]; then
    echo "fuzz: no surface '$surface'; the surfaces are ${all_surfaces[*]}" >&2
    exit 1
  fi
done
build_dir=$source_dir/build-fuzz
jobs=${CARDPREP_JOBS:-$(nproc 2>/dev/null || echo 2)}

"$source_dir/scripts/install-missing.sh" clang libclang-rt-14-dev

CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DCARDPREP_FUZZ=ON -DCARDPREP_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for surface in "${surfaces[@]}"; do targets+=("fuzz_$surface"); done
cmake --build "$build_dir" -j "$jobs" --target "${targets[@]}"

findings=$source_dir/tests/fuzz/findings
mkdir -p "$findings"
status=0
for surface in "${surfaces[@]}"; do
  corpus=$build_dir/corpus/$surface
  mkdir -p "$corpus"
  dictionary=()
  [[ -f $source_dir/tests/fuzz/$surface.dict ]] && dictionary=(-dict="$source_dir/tests/fuzz/$surface.dict")
  log=$build_dir/fuzz_$surface.log
  echo "fuzz: $surface for $seconds s"
  if "$build_dir/tests/fuzz/fuzz_$surface" "$corpus" "$source_dir/tests/fuzz/corpus/$surface" \
    "${dictionary[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -max_len=65536 \
    -close_fd_mask=3 -print_final_stats=1 -artifact_prefix="$findings/$surface-" >"$log" 2>&1; then
    grep -E "^stat::number_of_executed_units|^stat::new_units_added" "$log" | tr '\n' ' ' | sed 's/^/fuzz:   /'
    echo
  else
    echo "fuzz: $surface found a fault; its reproducer is under $findings:"
    grep -E "ERROR|SUMMARY|Test unit written|^==" "$log" | head -20
    status=1
  fi
done
exit $status
