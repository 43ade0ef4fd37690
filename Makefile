# Top-level commands. `make demo` runs the door on its demo node; `make test` builds and runs every test.
JOBS ?= $(shell nproc)
BUILD ?= build
PREFIX ?= /usr/local
DESTDIR ?=
# Debian packages the build and the tests need.
DEBS := cmake ninja-build g++ clang libclang-rt-14-dev pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
        libvterm-dev libtelnet-dev faketime socat
CMAKE_FLAGS ?=

.PHONY: all deps configure build test demo sanitize fuzz fuzz-long bench install kit-check format format-check load clean

all: build

deps:
	@missing=""; for p in $(DEBS); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    echo "installing:$$missing"; \
	    (apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing) >/dev/null || exit 1; \
	  else \
	    echo "missing packages; run: sudo apt-get install$$missing"; exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: $(BUILD)/build.ninja

build: deps configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 180

demo: build
	@tools/demo.sh $(BUILD)/zm

sanitize: deps
	$(MAKE) test BUILD=build-asan CMAKE_FLAGS="-DZM_SANITIZE=ON -DZM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug"

# Every fuzz target briefly (FUZZ_SECONDS each); fuzz-long runs each for ten minutes.
FUZZ_SECONDS ?= 20
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DZM_FUZZ=ON -DZM_TESTS=OFF -DZM_BENCH=OFF \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build-fuzz -j $(JOBS)
	@tools/run-fuzz.sh build-fuzz/fuzz $(FUZZ_SECONDS)

fuzz-long:
	$(MAKE) fuzz FUZZ_SECONDS=600

# The benchmarks as a table; BENCH_ARGS="--quick" for smaller cases, "--markdown BENCHMARKS.md" to record.
# Fifty doors at once, each a whole scripted session (CI runs the same test with five).
LOAD_NODES ?= 50
load: build
	cd $(BUILD) && ZM_LOAD_NODES=$(LOAD_NODES) ctest --output-on-failure -L load

bench: build
	@tools/bench.sh $(BUILD) $(BENCH_ARGS)

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

# The kit as other doors get it: a staged install, both example doors built against it with
# pkg-config and CMake, and the hello door run once on a node with a caller on a socket.
kit-check: build
	tools/check-kit-install.sh $(BUILD)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build build-asan build-fuzz
