# Entry points. `make run` and `make test` do every step on a fresh Debian 12 machine:
# install the system packages, configure, build, then launch or test.
PRESET ?= dev
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc)
# ccache keys on paths relative to the checkout and leaves the build directory out of the
# key, so another clone reuses the same cache (debug information then names the build
# directory of whichever clone compiled first).
export CCACHE_BASEDIR ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1

.PHONY: all deps configure build test fuzz-smoke run unit e2e conformance bench package bundle format clean

all: build

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	ctest --preset $(PRESET) -j $(JOBS)
	$(MAKE) fuzz-smoke

# Every fuzz target, briefly, from its seed corpus (label fuzz-smoke). The fuzz tree
# builds only the fuzzers and the libraries they link.
fuzz-smoke: deps
	cmake --preset fuzz
	cmake --build build/fuzz -j $(JOBS) --target fuzz_targets
	ctest --preset fuzz -L fuzz-smoke -j $(JOBS)

unit: build
	ctest --preset $(PRESET) -L unit -j $(JOBS)

e2e: build
	ctest --preset $(PRESET) -L e2e

conformance: build
	ctest --preset $(PRESET) -L conformance

run: deps
	bash scripts/run.sh

bench: build
	bash scripts/bench.sh $(BUILD_DIR)

# The Debian package, build/package/orvane_<version>_amd64.deb, from its own Release tree.
package: deps
	bash scripts/package.sh $(JOBS)

# The application bundle a release is made of: $(BUILD_DIR)/Orvane.app.
bundle: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target bundle

format:
	git ls-files '*.h' '*.cpp' | xargs clang-format -i

clean:
	rm -rf build
