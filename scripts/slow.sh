#!/usr/bin/env bash
# Slow checks: every test (including those labelled "slow") under
# AddressSanitizer and UndefinedBehaviorSanitizer, then each libFuzzer harness
# for a while. Installs what is missing and can be run again.
#
# Environment:
#   SANITIZE_BUILD_DIR  sanitizer build folder (default: build-asan)
#   FUZZ_BUILD_DIR      fuzzing build folder (default: build-fuzz)
#   FUZZ_SECONDS        time per fuzz harness (default: 180)
#   JOBS                parallel build jobs (default: 2)
#   SKIP_SANITIZE=1 / SKIP_FUZZ=1   leave out one half
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
asan=${SANITIZE_BUILD_DIR:-$root/build-asan}
fuzz=${FUZZ_BUILD_DIR:-$root/build-fuzz}
seconds=${FUZZ_SECONDS:-180}
jobs=${JOBS:-2}
failed=()

"$root/scripts/deps.sh" || exit 1
missing=()
for p in clang libclang-rt-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" || exit 1
fi

if [ "${SKIP_SANITIZE:-0}" != 1 ]; then
  echo "== sanitizer build and every test, slow ones included"
  if cmake -S "$root" -B "$asan" -G Ninja -DKOREL_SANITIZE=ON -DKOREL_BUILD_APP=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null &&
     cmake --build "$asan" -j "$jobs"; then
    (cd "$asan" && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
       ctest --output-on-failure -j "$jobs" --no-tests=error) || failed+=("sanitizer tests")
  else
    failed+=("sanitizer build")
  fi
fi

if [ "${SKIP_FUZZ:-0}" != 1 ]; then
  echo "== fuzz build"
  flags="-fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer"
  if CC=clang CXX=clang++ cmake -S "$root" -B "$fuzz" -G Ninja -DKOREL_BUILD_FUZZ=ON -DKOREL_BUILD_APP=OFF \
       -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" >/dev/null &&
     cmake --build "$fuzz" -j "$jobs" --target file_bytes_fuzz operations_fuzz genuine_fuzz; then
    mkdir -p "$fuzz/crashes" "$fuzz/corpus/file_bytes_fuzz" "$fuzz/corpus/operations_fuzz" "$fuzz/corpus/genuine_fuzz"
    # Seeds: the valid template unchanged, and each sample file as raw bytes.
    printf '\0' >"$fuzz/corpus/file_bytes_fuzz/template"
    if [ -d "$root/../shared/data/genuine" ]; then
      find "$root/../shared/data/genuine" -type f -size -64k | head -40 | while read -r f; do
        { printf '\1'; cat "$f"; } >"$fuzz/corpus/file_bytes_fuzz/sample-$(basename "$f")"
        cp "$f" "$fuzz/corpus/genuine_fuzz/$(basename "$(dirname "$f")")-$(basename "$f")"
      done
    fi
    reproducers=()
    if [ -d "$root/tests/fuzz/crashes" ]; then reproducers=("$root/tests/fuzz/crashes"); fi
    for harness in file_bytes_fuzz operations_fuzz genuine_fuzz; do
      echo "== fuzzing $harness for ${seconds}s"
      (cd "$fuzz" && "./bin/$harness" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
         -artifact_prefix="$fuzz/crashes/$harness-" "$fuzz/corpus/$harness" "${reproducers[@]}") ||
        failed+=("$harness (reproducers in $fuzz/crashes)")
    done
  else
    failed+=("fuzz build")
  fi
fi

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "slow checks passed"
