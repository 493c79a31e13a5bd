# Glimmerquill: build, test and benchmark entry points.
JOBS ?= $(shell nproc)
PACKAGES := $(shell sed -e 's/\#.*//' packages.txt)
# The build trees (the suite configures the others into folders of its own), and flags added to every configure
BUILD_DIR ?= build
TSAN_DIR ?= build-tsan
FUZZ_DIR ?= build-fuzz
CMAKE_FLAGS ?=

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
	    echo "Missing packages; install them as root:"; \
	    if command -v sudo >/dev/null 2>&1; then echo "  sudo apt-get install -y$$missing"; \
	    else echo "  su -c 'apt-get install -y$$missing'"; fi; exit 1; \
	  fi; \
	fi

$(BUILD_DIR)/build.ninja: | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

# Starts the editor: ARGS before FILE (make run FILE=song.wav, make run ARGS=--script FILE=run.gqa). It needs a
# display: without one (no DISPLAY or WAYLAND_DISPLAY, and no SDL_VIDEODRIVER chosen) it says so and fails.
run:
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$SDL_VIDEODRIVER" ]; then \
	  echo "make run needs a display (DISPLAY or WAYLAND_DISPLAY is not set)"; exit 1; \
	fi
	@$(MAKE) --no-print-directory build
	$(BUILD_DIR)/glimmerquill $(ARGS) $(FILE)

build-test/build.ninja: | deps
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_SANITIZE=ON $(CMAKE_FLAGS)

test: deps build-test/build.ninja
	cmake --build build-test -j $(JOBS)
	cd build-test && ctest --output-on-failure -j $(JOBS)

# The suite also configures the release, ThreadSanitizer and fuzzing trees (as the rules below do, into folders of
# its own) and builds and runs one fuzzing harness for a few seconds, so that the other commands keep working.

# The OpenCL cases run on PoCL's CPU device unless VN_OPENCL_DEVICE says otherwise.
bench: build
	@for b in $(BUILD_DIR)/bench/bench_*; do [ -x "$$b" ] || continue; echo "== $$b"; \
	  VN_OPENCL_DEVICE=$${VN_OPENCL_DEVICE:-cpu} "$$b" || exit 1; done

$(TSAN_DIR)/build.ninja: | deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_TSAN=ON $(CMAKE_FLAGS)

tsan: deps $(TSAN_DIR)/build.ninja
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && ctest --output-on-failure -j $(JOBS)

# libFuzzer harnesses of the readers of outside input (clang, AddressSanitizer and UndefinedBehaviorSanitizer), each
# run for FUZZ_SECONDS, FUZZ_JOBS of them at a time; fails when any finds a crash, whose input is kept in
# build-fuzz/crashes/.
FUZZ_SECONDS ?= 60
FUZZ_JOBS ?= 1
# One harness per fuzz/fuzz_NAME.cpp (FUZZ_HARNESSES="tiff fits" builds and runs those only)
FUZZ_HARNESSES ?= $(patsubst fuzz/fuzz_%.cpp,%,$(wildcard fuzz/fuzz_*.cpp))
# The harnesses' temporary homes: a RAM folder when there is one (the fileball harness syncs every file it extracts)
FUZZ_TMPDIR ?= $(shell [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo $(FUZZ_DIR)/tmp)
FUZZ_FLAGS = -max_total_time=$(FUZZ_SECONDS) -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=30 -print_final_stats=1

$(FUZZ_DIR)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVN_FUZZ=ON $(CMAKE_FLAGS)

fuzz: deps $(FUZZ_DIR)/build.ninja
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target $(addprefix fuzz_,$(FUZZ_HARNESSES))
	$(if $(filter sound,$(FUZZ_HARNESSES)),fuzz/make_sound_seeds.sh $(FUZZ_DIR)/seeds/sound)
	@mkdir -p $(FUZZ_DIR)/crashes $(FUZZ_DIR)/tmp $(FUZZ_DIR)/failed; rm -f $(FUZZ_DIR)/failed/*
	@$(MAKE) --no-print-directory -j $(FUZZ_JOBS) --output-sync=target $(addprefix fuzz-run-,$(FUZZ_HARNESSES))
	@failed=$$(ls $(FUZZ_DIR)/failed); \
	if [ -n "$$failed" ]; then echo "Crashes found by:" $$failed "(inputs in $(FUZZ_DIR)/crashes/)"; exit 1; fi

# One harness's run: its summary, or the report of what it found (and a mark in build-fuzz/failed/)
fuzz-run-%:
	@h=$*; d=$(FUZZ_DIR); seeds=""; for s in fuzz/corpus/$$h $$d/seeds/$$h; do [ -d $$s ] && seeds="$$seeds $$s"; done; \
	mkdir -p $$d/corpus/$$h; \
	echo "== fuzz_$$h, $(FUZZ_SECONDS) s (log in $$d/fuzz_$$h.log)"; \
	if TMPDIR=$(FUZZ_TMPDIR) UBSAN_OPTIONS=print_stacktrace=1 $$d/fuzz/fuzz_$$h $(FUZZ_FLAGS) \
	    -artifact_prefix=$$d/crashes/$$h- $$d/corpus/$$h$$seeds > $$d/fuzz_$$h.log 2>&1; then \
	  grep '^Done' $$d/fuzz_$$h.log; grep '^stat::average_exec_per_sec' $$d/fuzz_$$h.log; \
	else \
	  touch $$d/failed/fuzz_$$h; sed -n '/ERROR\|runtime error/,$$p' $$d/fuzz_$$h.log | head -n 50; \
	fi

clean:
	rm -rf $(BUILD_DIR) build-test $(TSAN_DIR) $(FUZZ_DIR)
