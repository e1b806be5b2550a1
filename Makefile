# Set-up, build, run and test in one place. `make run` and `make test` work on a fresh Debian 12
# machine: they install what is missing, build, and then run Vorlin or the whole test suite.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Longest a single test may run before ctest stops it.
TEST_TIMEOUT ?= 300

DEMO_PREFIX := $(abspath $(BUILD_DIR))/demo/prefix
# What `make run` needs: the program, its data, the programs it launches and the demo drive.
RUN_TARGETS := vorlin vorlin_data fileprobe winhelp vorlin_demo

DEB_PACKAGES := cmake g++ ninja-build qt6-base-dev libgtest-dev libhyperscan-dev \
	libbenchmark-dev pkg-config xvfb xauth xdotool imagemagick fonts-wine \
	desktop-file-utils appstream x11-utils tesseract-ocr tesseract-ocr-eng
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

.PHONY: all deps configure build run test

all: build

# Installs only the packages that are not installed yet.
deps:
	@missing=""; \
	for package in $(DEB_PACKAGES); do \
		dpkg-query -W -f='$${Status}' "$$package" 2>/dev/null | grep -q "install ok installed" \
			|| missing="$$missing $$package"; \
	done; \
	if [ -n "$$missing" ]; then \
		echo "Installing:$$missing"; \
		$(SUDO) apt-get update && \
		$(SUDO) env DEBIAN_FRONTEND=noninteractive \
			apt-get install -y --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	WINEPREFIX=$(DEMO_PREFIX) $(BUILD_DIR)/dist/vorlin

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS)
