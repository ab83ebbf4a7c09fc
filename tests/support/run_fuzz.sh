#!/bin/sh
# Runs one libFuzzer target for a bounded number of inputs, seeded from its corpus. New inputs
# go to a scratch directory so the corpus in the source tree changes only by hand.
set -eu
target=$1
corpus=$2
runs=${VX_FUZZ_RUNS:-4000}
if [ ! -x "$target" ]; then
    echo "fuzz target $target was not built (make test builds the clang configuration)" >&2
    exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/new" "$scratch/cwd"
prefix="$(pwd)/crash-$(basename "$target")-"
# Inputs may name files that the code under test writes (the IR file's diagnostics redirection,
# vxcgen's outputs): they go to the scratch directory.
cd "$scratch/cwd"
"$target" -runs="$runs" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -artifact_prefix="$prefix" "$scratch/new" "$corpus"
