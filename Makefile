# Kavro Desktop: `make test` (what CI runs), `make test-sanitize`, `make run`, `make bench`, `make soak`.
BUILD_DIR ?= build
SANITIZE_DIR ?= build-sanitize
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps build test test-sanitize run run-granted bench soak package clean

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
	rm -rf $(BUILD_DIR) $(SANITIZE_DIR)
