# The two commands of the README: `make test` and `make demo`. Both install what is missing first.
BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
DEMO_BUILD ?= build-opt
JOBS       ?= $(shell nproc)

.PHONY: test demo deps configure build fuzz clean

deps:
	@sh scripts/install-deps.sh

# The clang configuration that builds the libFuzzer targets; the test tree runs them.
fuzz: deps
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVX_FUZZ_BUILD=ON
	cmake --build $(FUZZ_BUILD) --target fuzzers -j $(JOBS)

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVX_SANITIZE=ON \
	    -DVX_FUZZ_DIR=$(abspath $(FUZZ_BUILD))
	cmake --build $(BUILD) -j $(JOBS)

test: fuzz build
	cd $(BUILD) && ASAN_OPTIONS=detect_leaks=1 ctest -j $(JOBS) --output-on-failure

demo: deps
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(DEMO_BUILD) -j $(JOBS)
	sh scripts/demo.sh $(DEMO_BUILD)

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(DEMO_BUILD)
