# Thin wrapper over the CMake presets.
JOBS ?= $(shell nproc)

.PHONY: all deps run resources test tsan fuzz fuzz-smoke bench check install clean

all: test

deps:
	@tools/install-deps.sh

# The main job: build the optimised programs and run them on the bundled example.
run: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	tools/run-example.sh build/release

# Trains every tagger resource of resources/en again from the English treebank
# beside the checkout (../shared/corpus/en_ewt), with the release programs.
SHARED ?= $(abspath ../shared)
EWT = $(SHARED)/corpus/en_ewt
resources: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	tools/corpus/sentag-train --bin build/release --work build/release/train-work \
	  --dev $(EWT)/en_ewt-ud-dev.conllu $(EWT)/en_ewt-ud-train.conllu resources/en
	cmake --preset release

# Unit and end-to-end tests under AddressSanitizer and UndefinedBehaviorSanitizer.
test: deps
	cmake --preset dev
	cmake --build --preset dev -j $(JOBS)
	ctest --preset dev -j $(JOBS)

# The threaded parts (segmark's worker threads) under ThreadSanitizer.
tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan -j $(JOBS)
	ctest --preset tsan -j $(JOBS)

fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz -j $(JOBS) --target fuzz_all

fuzz-smoke: fuzz
	tools/fuzz-smoke.sh build/fuzz

bench: deps
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	@for b in build/release/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# The whole test suite: unit tests, the threaded parts under ThreadSanitizer,
# then a short run of every fuzz target.
check: test tsan fuzz-smoke

clean:
	rm -rf build
