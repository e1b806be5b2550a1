# Set-up, build, run and test in one place. `make run` and `make test` work on a fresh Debian 12
# machine: they install what is missing, build, and then run Vorlin or the whole test suite.

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
# Longest a single test may run before ctest stops it.
TEST_TIMEOUT ?= 300

DEMO_PREFIX := $(abspath $(BUILD_DIR))/demo/prefix
# What `make run` needs: the program, its data, the programs it launches and the demo drive.
RUN_TARGETS := vorlin vorlin_data fileprobe winhelp vorlin-image-reader vorlin_demo

# A/B: either package will do (the first is installed when neither is). Hyperscan and its fork
# Vectorscan share the interface and the pkg-config name libhs; Debian packages Hyperscan for
# amd64 only and Vectorscan (which needs SSE4.2 there) for every architecture.
MATCHER_PACKAGE := $(if $(filter amd64,$(shell dpkg --print-architecture 2>/dev/null)),\
	libhyperscan-dev/libvectorscan-dev,libvectorscan-dev/libhyperscan-dev)
DEB_PACKAGES := cmake g++ ninja-build qt6-base-dev libgtest-dev $(MATCHER_PACKAGE) \
	libbenchmark-dev pkg-config xvfb xauth xdotool imagemagick fonts-wine \
	desktop-file-utils appstream x11-utils tesseract-ocr tesseract-ocr-eng \
	nlohmann-json3-dev lintian openbox fonts-dejavu-core libtsk-dev \
	libewf-dev libvhdi-dev libvmdk-dev libbfio-dev \
	libseccomp-dev
# The install test checks every man page with mandoc -Tlint.
DEB_PACKAGES += mandoc
# The matcher classifies a window's bytes with Google Highway.
DEB_PACKAGES += libhwy-dev
# The tests build disk images with the ordinary tools (FAT, NTFS, ISO 9660, partition tables,
# VHD/VMDK, E01) and check them with The Sleuth Kit; the demo's drive E is a FAT32 image.
DEB_PACKAGES += dosfstools mtools fdisk qemu-utils genisoimage ewf-tools ntfs-3g ntfs-3g-dev
# fileprobe --notify builds against sd-bus's header (libsystemd is loaded only when asked for);
# its tests run a private dbus-daemon, the install test checks the watch's user unit with
# systemd-analyze, and the watch's benchmark compares it with inotifywait and yara.
DEB_PACKAGES += libsystemd-dev dbus-daemon systemd inotify-tools yara
SUDO := $(if $(filter 0,$(shell id -u)),,sudo)

# The sanitizer and fuzzing passes build in folders of their own.
ASAN_BUILD_DIR ?= build-asan
TSAN_BUILD_DIR ?= build-tsan
FUZZ_BUILD_DIR ?= build-fuzz
# Tests run under the sanitizers, as a ctest label expression (-L); empty runs all of them.
ASAN_LABELS ?=
# The tests that run threads (fileprobe -j) and the engine under them.
TSAN_LABELS ?= engine|fileprobe
# Every process of the pass writes its reports here (one file per process), so that a report in
# a program that a test starts fails the pass as well.
TSAN_REPORTS := $(abspath $(TSAN_BUILD_DIR))/tsan-reports
# libFuzzer comes with clang's runtime libraries.
FUZZ_PACKAGES := clang libclang-rt-14-dev

.PHONY: all deps configure build run test test-asan test-tsan fuzz-deps test-fuzz

all: build

# Installs only the packages that are not installed yet.
deps:
	@missing=""; \
	for wanted in $(DEB_PACKAGES); do \
		found=""; \
		for package in $$(echo "$$wanted" | tr "/" " "); do \
			dpkg-query -W -f='$${Status}' "$$package" 2>/dev/null | grep -q "install ok installed" \
				&& found=yes; \
		done; \
		[ -n "$$found" ] || missing="$$missing $${wanted%%/*}"; \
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

# The build targets of the tests of a label expression ("engine|fileprobe"); none (everything)
# when it is empty.
label_targets = $(if $(1),--target $(addprefix vorlin_tests_,$(subst |, ,$(1))))

# The suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer; leaks inside the
# disk-image libraries, which the image tests load, are not ours to mend.
test-asan: deps
	cmake -S . -B $(ASAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DVORLIN_SANITIZE=ON -DVORLIN_BUILD_BENCH=OFF
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS) $(call label_targets,$(ASAN_LABELS))
	cd $(ASAN_BUILD_DIR) && LSAN_OPTIONS=suppressions=$(CURDIR)/fuzz/libtsk.supp \
		ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) \
		$(if $(ASAN_LABELS),-L '$(ASAN_LABELS)')

# The engine and fileprobe tests built with ThreadSanitizer, in a build without the windows (no
# Qt), failing on any report.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
		-DVORLIN_THREAD_SANITIZER=ON -DVORLIN_WINDOWS=OFF -DVORLIN_BUILD_BENCH=OFF
	cmake --build $(TSAN_BUILD_DIR) -j $(JOBS) $(call label_targets,$(TSAN_LABELS))
	rm -rf $(TSAN_REPORTS) && mkdir -p $(TSAN_REPORTS)
	cd $(TSAN_BUILD_DIR) && \
		TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$(TSAN_REPORTS)/report" \
		ctest --output-on-failure --timeout $(TEST_TIMEOUT) -j $(JOBS) -L '$(TSAN_LABELS)'
	@if [ -n "$$(ls -A $(TSAN_REPORTS))" ]; then \
		cat $(TSAN_REPORTS)/*; echo "ThreadSanitizer reports: see above" >&2; exit 1; \
	fi

fuzz-deps:
	@$(MAKE) --no-print-directory deps DEB_PACKAGES="$(FUZZ_PACKAGES)"

# Every fuzz target for a few seconds from its seed corpus, with the sanitizers (README: Fuzzing).
test-fuzz: deps fuzz-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -G Ninja \
		-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DVORLIN_FUZZ=ON -DVORLIN_SANITIZE=ON \
		-DVORLIN_BUILD_BENCH=OFF
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS) --target vorlin_fuzz_targets
	cd $(FUZZ_BUILD_DIR) && ctest -L fuzz --output-on-failure --timeout $(TEST_TIMEOUT)
