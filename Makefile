# Top-level commands. `make demo` runs the door on its demo node; `make test` builds and runs every test.
# `make`, `make demo` and `make install` build the two programs alone and need only the build's
# packages; `make build` and `make test` add the tests and benchmarks and their packages.
JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
# ON makes every compiler warning an error (CI and the sanitizer build turn it on).
ZM_WERROR ?= OFF
CMAKE_FLAGS ?=
DEPS := tools/deps.sh
FULL_FLAGS = -DZM_TESTS=ON -DZM_BENCH=ON -DZM_WERROR=$(ZM_WERROR) $(CMAKE_FLAGS)
PROGRAM_FLAGS = -DZM_TESTS=OFF -DZM_BENCH=OFF -DZM_WERROR=$(ZM_WERROR) $(CMAKE_FLAGS)

.PHONY: all program program-configure deps configure build test demo sanitize fuzz fuzz-long bench install kit-check deb \
        release-check format format-check load clean

all: program

deps:
	@$(DEPS) build test bench

# The programs alone. A build directory already set up (with or without the tests) is reused as
# it is; a new one is set up without the tests, so none of their packages is needed.
program-configure:
	@$(DEPS) build
	@[ -f $(BUILD)/build.ninja ] || { cmake -S . -B $(BUILD) -G Ninja $(PROGRAM_FLAGS) && \
	  echo '$(PROGRAM_FLAGS)' > $(BUILD)/zm-flags; }

program: program-configure
	cmake --build $(BUILD) -j $(JOBS) --target zm zm-attach

# The whole tree; set up again whenever the flags differ from those the directory was made with.
configure: deps
	@if [ ! -f $(BUILD)/build.ninja ] || [ "$$(cat $(BUILD)/zm-flags 2>/dev/null)" != '$(FULL_FLAGS)' ]; then \
	  echo cmake -S . -B $(BUILD) -G Ninja $(FULL_FLAGS); \
	  cmake -S . -B $(BUILD) -G Ninja $(FULL_FLAGS) && echo '$(FULL_FLAGS)' > $(BUILD)/zm-flags; \
	fi

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# ctest's own summary, then each test that did not run with its reason, then one count line.
test: build
	@tools/test.sh $(BUILD) --output-on-failure -j $(JOBS) --timeout 180

demo: program
	@tools/demo.sh $(BUILD)/zm

sanitize:
	$(MAKE) test BUILD=build-asan ZM_WERROR=ON CMAKE_FLAGS="-DZM_SANITIZE=ON -DZM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"

# Every fuzz target briefly (FUZZ_SECONDS each); fuzz-long runs each for ten minutes.
FUZZ_SECONDS ?= 20
fuzz:
	@$(DEPS) build fuzz
	cmake -S . -B build-fuzz -G Ninja -DZM_FUZZ=ON -DZM_TESTS=OFF -DZM_BENCH=OFF -DZM_WERROR=$(ZM_WERROR) \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	@tools/run-fuzz.sh build-fuzz/fuzz $(FUZZ_SECONDS)

fuzz-long:
	$(MAKE) fuzz FUZZ_SECONDS=600

# The benchmarks as a table; BENCH_ARGS="--quick" for smaller cases, "--markdown BENCHMARKS.md" to record.
# Fifty doors at once, each a whole scripted session (CI runs the same test with five).
LOAD_NODES ?= 50
load: build
	ZM_LOAD_NODES=$(LOAD_NODES) tools/test.sh $(BUILD) --output-on-failure -L load

bench: build
	@tools/bench.sh $(BUILD) $(BENCH_ARGS)

# Everything the build directory installs (the programs, their manual pages, the demo node and the kit).
install: program-configure
	cmake --build $(BUILD) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The kit as other doors get it: a staged install, both example doors built against it with
# pkg-config and CMake, and the hello door run once on a node with a caller on a socket.
kit-check: build
	tools/check-kit-install.sh $(BUILD)

# The Debian packages, built by dpkg-buildpackage from a copy of the tree (it writes its results
# beside the source), so the packages land in build-deb/ and lintian checks them: an error or a
# warning about any of them fails. The tests are left to `make test` (nocheck).
DEB_DIR := build-deb
deb:
	@$(DEPS) build deb
	rm -rf $(DEB_DIR) && mkdir -p $(DEB_DIR)/src
	tar --exclude-vcs --exclude='./build*' --exclude=./demo-node --exclude=./fuzz-corpus -cf - . | \
	  tar -xf - -C $(DEB_DIR)/src
	cd $(DEB_DIR)/src && DEB_BUILD_OPTIONS="nocheck parallel=$(JOBS)" DEB_BUILD_PROFILES=nocheck \
	  dpkg-buildpackage -b -us -uc
	lintian --fail-on error,warning $(DEB_DIR)/*.changes
	@ls $(DEB_DIR)/*.deb

# Release builds of the whole tree (tests and benchmarks too) with the flags Debian's packagers
# use, by GCC and by clang, every warning an error.
release-check:
	@$(DEPS) build test bench release
	@for cc in gcc:g++ clang:clang++; do \
	  dir=build-release-$${cc%%:*}; \
	  env CC=$${cc%%:*} CXX=$${cc##*:} CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	    LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	    cmake -S . -B $$dir -G Ninja -DCMAKE_BUILD_TYPE=Release -DZM_WERROR=ON -DZM_TESTS=ON -DZM_BENCH=ON && \
	  cmake --build $$dir -j $(JOBS) || exit 1; \
	done

format:
	@$(DEPS) format
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	@$(DEPS) format
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-fuzz build-deb build-release-gcc build-release-clang
