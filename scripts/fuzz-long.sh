#!/bin/sh
# Long fuzzing by hand (`make fuzz-long`), never part of CI: every libFuzzer target of the fuzz
# tree runs with -fork from a scratch copy of its seed corpus for a given time, the crash inputs
# are kept, and one line per target gives its runs, coverage and crashes. With merge=1 the
# inputs that add coverage go back into the seed corpus, as long as it stays within its bound.
# Usage: fuzz-long.sh FUZZ_BUILD SECONDS FORK_JOBS OUT_DIR MERGE [TARGET...]
set -eu
fuzz_build=$1
seconds=$2
jobs=$3
out=$4
merge=$5
shift 5
src=$(cd "$(dirname "$0")/.." && pwd)
# A seed corpus stays small enough to replay in the short CI runs.
max_seeds=40
max_seed_kb=256

case "$seconds" in '' | *[!0-9]*) echo "fuzz-long: SECONDS must be a number of seconds, not '$seconds'" >&2; exit 2 ;; esac
case "$jobs" in '' | *[!0-9]* | 0) echo "fuzz-long: FORK must be a number of jobs above 0, not '$jobs'" >&2; exit 2 ;; esac
if [ $# -eq 0 ]; then
    for t in "$fuzz_build"/fuzz/*; do
        [ -x "$t" ] && set -- "$@" "$(basename "$t")"
    done
fi
if [ $# -eq 0 ]; then
    echo "fuzz-long: no fuzz targets in $fuzz_build/fuzz (make fuzz builds them)" >&2
    exit 1
fi

mkdir -p "$out"
out=$(cd "$out" && pwd)
# The fork jobs are started by the target's own path, after targets that change directory
# have done so: the path must be absolute.
fuzz_build=$(cd "$fuzz_build" && pwd)
summary="$out/summary.txt"
: >"$summary"
failed=0
for name in "$@"; do
    bin="$fuzz_build/fuzz/$name"
    seeds=$(find "$src/tests" -type d -name "${name}_corpus" | head -n 1)
    if [ ! -x "$bin" ] || [ -z "$seeds" ]; then
        echo "$name: no target or no seed corpus" | tee -a "$summary"
        failed=1
        continue
    fi
    work="$out/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/crashes"
    cp "$seeds"/* "$work/corpus/"
    # -ignore_crashes keeps the fork jobs going after a crash; each crash input is written to
    # crashes/ and counted on libFuzzer's status lines.
    # Inputs may name files that the code under test writes (the IR file's diagnostics
    # redirection, vxcgen's outputs): the target runs in a directory of its own.
    mkdir -p "$work/cwd"
    (cd "$work/cwd" && "$bin" -fork="$jobs" -ignore_crashes=1 -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -artifact_prefix="$work/crashes/" "$work/corpus" >"$work/log" 2>&1) || true
    # Status lines of the fork mode: "#RUNS: cov: C ft: F corp: ... oom/timeout/crash: O/T/K ...".
    last=$(grep -E '^#[0-9]+: cov: ' "$work/log" | tail -n 1)
    runs=$(printf '%s\n' "$last" | sed -n 's/^#\([0-9]*\):.*/\1/p')
    cov=$(printf '%s\n' "$last" | sed -n 's/.* cov: \([0-9]*\) .*/\1/p')
    ooms_timeouts_crashes=$(printf '%s\n' "$last" | sed -n 's/.*oom\/timeout\/crash: \([0-9]*\/[0-9]*\/[0-9]*\).*/\1/p')
    kept=$(find "$work/crashes" -type f | wc -l)
    line="$name: runs ${runs:-0}, coverage ${cov:-0}, oom/timeout/crash ${ooms_timeouts_crashes:-0/0/0}, inputs kept $kept (${seconds} s, fork $jobs)"
    echo "$line" | tee -a "$summary"
    # A run that found anything, or never reached a status line, is a failure.
    found=$(printf '%s\n' "${ooms_timeouts_crashes:-0/0/0}" | tr '/' '+')
    clean=0
    [ "$kept" -eq 0 ] && [ "$(($found))" -eq 0 ] && [ -n "$last" ] && [ "${runs:-0}" -gt 0 ] && clean=1
    [ "$clean" = 1 ] || failed=1
    if [ "$merge" = 1 ] && [ "$clean" = 1 ]; then
        mkdir -p "$work/merged"
        cp "$seeds"/* "$work/merged/"
        (cd "$work/cwd" && "$bin" -merge=1 -max_len=4096 -timeout=10 "$work/merged" "$work/corpus" >"$work/merge.log" 2>&1) || true
        n=$(find "$work/merged" -type f | wc -l)
        kb=$(du -sk "$work/merged" | cut -f1)
        if [ "$n" -le "$max_seeds" ] && [ "$kb" -le "$max_seed_kb" ]; then
            added=0
            for f in "$work/merged"/*; do
                b=$(basename "$f")
                [ -e "$seeds/$b" ] || { cp "$f" "$seeds/$b"; added=$((added + 1)); }
            done
            echo "$name: $added inputs merged into $seeds" | tee -a "$summary"
        else
            echo "$name: merge skipped, $n inputs and $kb KB exceed $max_seeds inputs or $max_seed_kb KB" | tee -a "$summary"
        fi
    fi
done
echo "summary in $summary; crash inputs under $out/*/crashes"
exit $failed
