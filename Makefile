# Kavro Desktop: `make test` (what CI runs), `make test-sanitize`, `make run`, `make bench`, `make soak`, `make fuzz`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
FUZZ_DIR ?= build-fuzz
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps build test test-sanitize fuzz run run-granted bench soak package clean

all: build

deps:
	@tools/install-deps.sh

CONFIGURE = cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

# Everything: the shells, the unit and end-to-end tests, the package checks.
build: deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

# The unit and end-to-end tests again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer; any report fails the test it happens in. The
# unit tests also check for leaks; the rest cannot, as GTK and WebKit keep
# allocations of their own until the process ends.
SANITIZER_ENV = UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
test-sanitize: deps
	cmake -S . -B $(SANITIZE_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKAVRO_SANITIZE=ON
	cmake --build $(SANITIZE_DIR) -j$(JOBS)
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) -L unit
	cd $(SANITIZE_DIR) && $(SANITIZER_ENV) ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS) -LE unit

# Every fuzz target under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer for FUZZ_TIME seconds (default 60), JOBS at a
# time; FUZZ_TARGETS="a b" picks some, FUZZ_MERGE=1 merges new inputs into
# tests/fuzz/corpus. A clang build of its own in $(FUZZ_DIR); not part of CI,
# which replays the corpus in `make test` and `make test-sanitize`.
fuzz: deps
	@tools/install-deps.sh fuzz-deps.txt
	cmake -S . -B $(FUZZ_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DKAVRO_FUZZ=ON -DKAVRO_BUILD_TESTS=OFF \
	  -DCMAKE_C_COMPILER=clang-16 -DCMAKE_CXX_COMPILER=clang++-16
	cmake --build $(FUZZ_DIR) -j$(JOBS) --target kavro_fuzz_targets
	FUZZ_JOBS=$(JOBS) tests/fuzz/run.sh $(FUZZ_DIR)

# The stand-in web application on the default base URL, and the shell on it.
# Builds the shell it starts and nothing else (no tests).
run: deps
	@tools/run.sh --check-display
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j$(JOBS) --target kavro-desktop
	@tools/run.sh $(BUILD_DIR)

# The same with the shell that grants the stand-in's origin the shell's own
# commands (standin/grants.json.in, the README's worked capability file).
run-granted: deps
	@tools/run.sh --check-display
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j$(JOBS) --target kavro-desktop-granted
	@tools/run.sh $(BUILD_DIR) standin/kavro-desktop-granted

# The Debian package of the shell, in $(BUILD_DIR).
package: build
	cd $(BUILD_DIR) && cpack -G DEB

# Says what it needs, and stops, when the floor programs are not there.
bench: deps
	@bench/run.sh --check-floor $(BUILD_DIR)
	@$(MAKE) --no-print-directory build
	bench/run.sh $(BUILD_DIR)

# Heavy loads and the memory they leave (bench/soak.js, bench/dialog_soak.cpp):
# several minutes. Builds what it runs and nothing else.
soak: deps
	$(CONFIGURE)
	cmake --build $(BUILD_DIR) -j$(JOBS) --target kavro-desktop-bench-soak kavro-dialog-soak
	$(BUILD_DIR)/bench/kavro-dialog-soak
	node bench/soak.js $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR) $(FUZZ_DIR)
