# Glimmerquill: build, test and benchmark entry points.
JOBS ?= $(shell nproc)
PACKAGES := $(shell sed -e 's/\#.*//' packages.txt)

.PHONY: all deps configure build test bench tsan fuzz clean run

all: build

# Install the Debian packages that are missing (apt-get update only when needed).
deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q 'ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Missing packages; install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; exit 1; \
	  fi; \
	fi

build/build.ninja: | deps
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps build/build.ninja
	cmake --build build -j $(JOBS)

# Starts the editor: ARGS before FILE (make run FILE=song.wav, make run ARGS=--script FILE=run.gqa). It needs a
# display: without one (no DISPLAY or WAYLAND_DISPLAY, and no SDL_VIDEODRIVER chosen) it says so and fails.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$SDL_VIDEODRIVER" ]; then \
	  echo "make run needs a display (DISPLAY or WAYLAND_DISPLAY is not set)"; exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	build/glimmerquill $(ARGS) $(FILE)

build-test/build.ninja: | deps
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_SANITIZE=ON

test: deps build-test/build.ninja
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# The OpenCL cases run on PoCL's CPU device unless VN_OPENCL_DEVICE says otherwise.
bench: build
	@for b in build/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; \
	  VN_OPENCL_DEVICE=$${VN_OPENCL_DEVICE:-cpu} "$$b" || exit 1; done

build-tsan/build.ninja: | deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_TSAN=ON

tsan: deps build-tsan/build.ninja
	cmake --build build-tsan -j $(JOBS)
	cd build-tsan && ctest --output-on-failure -j $(JOBS)

# libFuzzer harnesses of the readers of outside input (clang, AddressSanitizer and UndefinedBehaviorSanitizer), each
# run for FUZZ_SECONDS, FUZZ_JOBS of them at a time; fails when any finds a crash, whose input is kept in
# build-fuzz/crashes/.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
# One harness per fuzz/fuzz_NAME.cpp (FUZZ_HARNESSES="tiff fits" runs those only)
FUZZ_HARNESSES ?= $(patsubst fuzz/fuzz_%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))
# The harnesses' temporary homes: a RAM folder when there is one (the fileball harness syncs every file it extracts)
FUZZ_TMPDIR ?= $(shell [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo $(CURDIR)/build-fuzz/tmp)
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=30 -print_final_stats=1

build-fuzz/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_FUZZ=ON

fuzz: deps build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target vn_fuzz
	fuzz/make_sound_seeds.sh build-fuzz/seeds/sound
	@mkdir -p build-fuzz/crashes build-fuzz/tmp build-fuzz/failed; rm -f build-fuzz/failed/*
	@$(MAKE) --no-print-directory -j $(FUZZ_JOBS) --output-sync=target $(addprefix fuzz-run-,$(FUZZ_HARNESSES))
	@failed=$$(ls build-fuzz/failed); \
	if [ -n "$$failed" ]; then echo "Crashes found by:" $$failed "(inputs in build-fuzz/crashes/)"; exit 1; fi

# One harness's run: its summary, or the report of what it found (and a mark in build-fuzz/failed/)
fuzz-run-%:
	@h=$*; seeds=""; for d in fuzz/corpus/$$h build-fuzz/seeds/$$h; do [ -d $$d ] && seeds="$$seeds $$d"; done; \
	mkdir -p build-fuzz/corpus/$$h; \
	echo "== fuzz_$$h, $(FUZZ_SECONDS) s (log in build-fuzz/fuzz_$$h.log)"; \
	if TMPDIR=$(FUZZ_TMPDIR) UBSAN_OPTIONS=print_stacktrace=1 build-fuzz/fuzz/fuzz_$$h $(FUZZ_FLAGS) \
	    -artifact_prefix=build-fuzz/crashes/$$h- build-fuzz/corpus/$$h$$seeds > build-fuzz/fuzz_$$h.log 2>&1; then \
	  grep '^Done' build-fuzz/fuzz_$$h.log; grep '^stat::average_exec_per_sec' build-fuzz/fuzz_$$h.log; \
	else \
	  touch build-fuzz/failed/fuzz_$$h; sed -n '/ERROR\|runtime error/,$$p' build-fuzz/fuzz_$$h.log | head -n 50; \
	fi

clean:
	rm -rf build build-test build-tsan build-fuzz
