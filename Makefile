# The commands of the README: `make test`, `make demo` and, by hand only, `make fuzz-long`.
# Each installs what is missing first.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
DEMO_BUILD ?= build-opt
JOBS       ?= $(shell nproc)
# fuzz-long: seconds per target, fork jobs per target, targets (empty: all), output directory,
# and MERGE=1 to keep coverage-increasing inputs in the seed corpora.
SECONDS    ?= 300
FORK       ?= 2
TARGETS    ?=
FUZZ_OUT   ?= fuzz-long
MERGE      ?= 0
# randprog: the generated programs' seeds and settings (codegen, optimizer, all, or names).
SEEDS      ?= 1-100
SETTINGS   ?= all
# The tests start Python scripts thousands of times. A version manager's launcher found first in
# PATH can cost a second per start, so the builds and tests find the interpreter itself first,
# through a link in .pybin/.
PYBIN      := $(CURDIR)/.pybin
WITH_PY    := PATH="$(PYBIN):$$PATH"

.PHONY: test test-opt demo deps configure build opt opt-configure fuzz fuzz-long randprog clean

deps:
	@sh scripts/install-deps.sh
	@mkdir -p $(PYBIN) && ln -sf "$$(python3 -c 'import sys; print(sys.executable)')" $(PYBIN)/python3

# The fuzz-only clang configuration of the long runs: the libFuzzer targets optimised, with the
# sanitizers. `make test` does not need it: the test tree builds and runs its own fuzz targets.
fuzz: deps
	$(WITH_PY) cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ_BUILD=ON
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)

# The main test tree: a debug build with the sanitizers, made by clang so that the same objects
# also make the libFuzzer targets, which its tests run briefly.
# A tree an earlier gcc configuration left is made again from nothing: when the compiler changes,
# CMake drops the cache and with it the options given here.
build: deps
	@if [ -f $(BUILD)/CMakeCache.txt ] && ! grep -q '^CMAKE_CXX_COMPILER:.*clang' $(BUILD)/CMakeCache.txt; then \
	    echo "removing $(BUILD): it was configured for another compiler"; rm -rf $(BUILD); fi
	$(WITH_PY) cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ_TARGETS=ON
	cmake --build $(BUILD) -j $(JOBS)

# The optimised tree of the demo, with the whole suite. The fuzz targets are built and run in the
# sanitizer tree only.
opt-configure: deps
	$(WITH_PY) cmake -S . -B $(DEMO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DVX_FUZZ_DIR=

opt: opt-configure
	cmake --build $(DEMO_BUILD) -j $(JOBS)

# make test: every test in the sanitizer tree, but for those that link and run programs under
# qemu-ppc (label opt-tree), which run in the optimised tree, where the compiler is fast; that tree
# builds just what they need. Big matrices carry the CTest label matrix and run only by hand
# (ctest -L matrix).
test: build opt-configure
	cmake --build $(DEMO_BUILD) --target opt-tree-tests -j $(JOBS)
	cd $(BUILD) && $(WITH_PY) ASAN_OPTIONS=detect_leaks=1 ctest -j $(JOBS) --output-on-failure -LE matrix
	cd $(DEMO_BUILD) && $(WITH_PY) ctest -j $(JOBS) --output-on-failure -L opt-tree -LE matrix

# The whole suite in the optimised tree, by hand: undefined behaviour that the optimiser turns into
# another result would show only here.
test-opt: opt
	cd $(DEMO_BUILD) && $(WITH_PY) ctest -j $(JOBS) --output-on-failure -LE matrix

demo: opt
	$(WITH_PY) sh scripts/demo.sh $(DEMO_BUILD)

# Long fuzzing runs, by hand only: see the README.
fuzz-long: fuzz
	sh scripts/fuzz-long.sh $(FUZZ_BUILD) $(SECONDS) $(FORK) $(FUZZ_OUT) $(MERGE) $(TARGETS)

# Generated programs judged against their C twins, by hand: see the README.
randprog: opt
	$(WITH_PY) python3 tests/support/randprog/randprog.py --build $(DEMO_BUILD) run --seeds $(SEEDS) \
	    --settings $(SETTINGS) -j $(JOBS) --keep randprog-failed --list

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(DEMO_BUILD) $(FUZZ_OUT) $(PYBIN)
