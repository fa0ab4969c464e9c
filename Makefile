# Kavro Desktop: `make test` (what CI runs), `make run`, `make bench`.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps build test run run-granted bench package clean

all: build

deps:
	@tools/install-deps.sh

build: deps
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD_DIR) -j$(JOBS)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j$(JOBS)

# The stand-in web application on the default base URL, and the shell on it.
run: deps
	@tools/run.sh --check-display
	@$(MAKE) --no-print-directory build
	@tools/run.sh $(BUILD_DIR)

# The same with the shell that grants the stand-in's origin the shell's own
# commands (standin/grants.json.in, the README's worked capability file).
run-granted: deps
	@tools/run.sh --check-display
	@$(MAKE) --no-print-directory build
	@tools/run.sh $(BUILD_DIR) standin/kavro-desktop-granted

# The Debian package of the shell, in $(BUILD_DIR).
package: build
	cd $(BUILD_DIR) && cpack -G DEB

bench: build
	bench/run.sh $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
