# Top-level entry points. Each one installs what is missing first.
MAKEFLAGS += --no-print-directory
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
ASAN_BUILD_DIR ?= $(BUILD_DIR)-asan
TSAN_BUILD_DIR ?= $(BUILD_DIR)-tsan
# The libFuzzer targets, built by clang (tests/fuzz/), and how long `make
# fuzz` runs each.
FUZZ_BUILD_DIR ?= $(BUILD_DIR)-fuzz
FUZZ_SECONDS ?= 60
# Configured for clang, for the thread-safety analysis of every translation
# unit (scripts/check-thread-safety.sh); nothing is built there.
THREAD_SAFETY_BUILD_DIR ?= $(BUILD_DIR)-thread-safety
# The sanitizer builds and the fuzz targets are compiled by clang, with its
# thread-safety analysis and every warning an error: clang builds them in
# less time than GCC, and its ThreadSanitizer runs the tests in about half
# the time. The plain build is GCC's.
CLANG = -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DTALLOWICK_THREAD_SAFETY=ON
# Under ThreadSanitizer: the converter and the suites whose code runs threads
# of its own (the others would only repeat the AddressSanitizer run).
TSAN_TARGETS = tallowick common_tests scaler_tests pipeline_tests movie_tests intake_tests \
  reliability_tests
empty :=
space := $(empty) $(empty)
TSAN_SUITES = $(subst $(space),|,$(filter %_tests,$(TSAN_TARGETS)))
# Where `make install` puts the converter; DESTDIR, when given, goes before it.
PREFIX ?= /usr/local
# When set, apt-get's output goes to this file alone.
SETUP_LOG ?=
# The media files that the tests make with the ffmpeg tool out of its own
# sources, made once for all three builds (see tests/support/made_media.h),
# and the runs of ffprobe and the ffmpeg tool that read files back
# (tests/support/kept_reader_runs.h); `make test` empties the folder first.
TEST_MEDIA = TALLOWICK_TEST_MEDIA=$(abspath $(BUILD_DIR))/test-media
# The tests of each build, several to a process, in GoogleTest's shards
# (cmake/TallowickTests.cmake); `ctest` in the build folder itself runs each
# test on its own.
SHARDS = test-shards

# A build whose output goes to the log file of its folder, shown only when it
# fails: $(call quiet_build,<folder>,<what>,<cmake --build arguments>).
quiet_build = scripts/logged.sh "Building $(2) in $(1)/" $(1)/build.log \
  cmake --build $(1) -j $(JOBS) $(3)

.PHONY: all setup configure build converter check-layers test test-thread-safety test-asan \
  test-tsan fuzz demo \
  install uninstall package bench format clean

all: build

setup:
	@scripts/install-deps.sh $(if $(SETUP_LOG),--log $(SETUP_LOG))

configure: setup
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release $(CMAKE_FLAGS) > /dev/null

# Everything, with the compiler's output on the terminal.
build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# The converter and its manual page alone.
converter: configure
	@$(call quiet_build,$(BUILD_DIR),the converter,--target tallowick tallowick_man_page)

# The plain suite, then every suite under AddressSanitizer with
# UndefinedBehaviorSanitizer, then the threaded ones under ThreadSanitizer,
# then a few seconds of each fuzz target (built beside the AddressSanitizer
# suites); then how many tests passed and were skipped in each, and why. The
# layer rule is checked first. The locking is checked as clang compiles: the
# AddressSanitizer build compiles every translation unit of src/, tests/ and
# tests/fuzz/ with the thread-safety analysis; after it, the planted faults
# of scripts/check-thread-safety.sh must each fail the analysis.
test: check-layers configure
	@rm -rf $(BUILD_DIR)/test-media
	@$(call quiet_build,$(BUILD_DIR),the converter and its tests)
	@cd $(BUILD_DIR)/$(SHARDS) && $(TEST_MEDIA) ctest --output-on-failure -j $(JOBS)
	@$(MAKE) test-asan
	@scripts/check-thread-safety.sh --planted-only $(ASAN_BUILD_DIR)
	@$(MAKE) test-tsan
	@tests/fuzz/run_fuzzers.sh $(ASAN_BUILD_DIR) 5 $(JOBS)
	@scripts/test-summary.sh $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR)

# Every #include of src/ against the layers of src/layers.txt.
check-layers:
	@scripts/check-layers.sh

# Every translation unit of src/, tests/ and tests/fuzz/ through clang's
# thread-safety analysis (-Wthread-safety -Werror), syntax only.
test-thread-safety: setup
	@scripts/check-thread-safety.sh $(THREAD_SAFETY_BUILD_DIR) $(JOBS)

# The fuzz targets are built here too, beside the suites, for `make test` to
# run for a few seconds each.
test-asan: setup
	@cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_SANITIZER=address \
	  -DTALLOWICK_FUZZ=ON $(CLANG) $(CMAKE_FLAGS) > /dev/null
	@$(call quiet_build,$(ASAN_BUILD_DIR),everything under AddressSanitizer)
	@cd $(ASAN_BUILD_DIR)/$(SHARDS) && $(TEST_MEDIA) ctest --output-on-failure -j $(JOBS)

# Only the shards of the suites built here.
test-tsan: setup
	@cmake -S . -B $(TSAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_SANITIZER=thread \
	  $(CLANG) $(CMAKE_FLAGS) > /dev/null
	@$(call quiet_build,$(TSAN_BUILD_DIR),the threaded suites under ThreadSanitizer,\
	  --target $(TSAN_TARGETS))
	@cd $(TSAN_BUILD_DIR)/$(SHARDS) && $(TEST_MEDIA) ctest --output-on-failure \
	  -j $(JOBS) -R '^($(TSAN_SUITES))/'

# Each fuzz target for FUZZ_SECONDS, libFuzzer's "Done" line of each; the
# corpus and any finding stay in $(FUZZ_BUILD_DIR)/fuzz/.
fuzz: setup
	@cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CLANG) -DTALLOWICK_FUZZ=ON \
	  $(CMAKE_FLAGS) > /dev/null
	@$(call quiet_build,$(FUZZ_BUILD_DIR),the fuzz targets,--target tallowick_fuzzers)
	@tests/fuzz/run_fuzzers.sh $(FUZZ_BUILD_DIR) $(FUZZ_SECONDS) $(JOBS)

# Only what the user needs to see: what is installed and built (their output
# in logs), the command that converts the sample clip, its messages, and the
# files it wrote.
demo: SETUP_LOG = $(BUILD_DIR)/setup.log
demo: converter
	@scripts/demo.sh $(BUILD_DIR)/tallowick

# make install [PREFIX=/usr/local] [DESTDIR=/staging/root]
install: converter
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD_DIR) --prefix "$(PREFIX)"

# make uninstall [PREFIX=/usr/local] [DESTDIR=/staging/root]: removes what
# `make install` with the same PREFIX and DESTDIR put there.
uninstall: configure
	@DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD_DIR)/tallowick_uninstall.cmake

# A Debian package of the converter for /usr, in $(BUILD_DIR)/.
package: converter
	@cd $(BUILD_DIR) && cpack

bench:
	@WITH_BENCH=1 scripts/install-deps.sh
	@cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=Release -DTALLOWICK_BENCH=ON $(CMAKE_FLAGS) > /dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@bench/run.sh $(BUILD_DIR)

format:
	@find src tests bench -name '*.h' -o -name '*.cpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(TSAN_BUILD_DIR) $(FUZZ_BUILD_DIR) \
	  $(THREAD_SAFETY_BUILD_DIR) demo
