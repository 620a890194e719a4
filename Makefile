# SPDX-License-Identifier: GPL-3.0-or-later
# Quorvant: `make run` starts the program, `make test` runs every test. Both install what is
# missing (Debian/Ubuntu packages), configure and build into build/ first.

BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

.PHONY: all deps build run screenshot test format format-check spdx-check package bench fuzz \
    test-sanitize test-sanitize-core test-tsan clean

all: build

deps:
	@tools/install-deps.sh test

# $(call configure,DIR,CMAKE FLAGS): configure DIR, with ninja when it is there (it is
# looked for when the recipe runs, after `deps` has installed it); again whenever the flags are
# not those DIR was last configured with, so that a build folder made before a flag was added
# (BUILD_TESTING) gets it.
define configure
	@flags='$(strip $(2))'; \
	if [ ! -f $(1)/CMakeCache.txt ] || [ "$$(cat $(1)/.make-configure 2>/dev/null)" != "$$flags" ]; \
	then \
	    generator=; \
	    [ -f $(1)/CMakeCache.txt ] || ! command -v ninja >/dev/null 2>&1 || generator="-G Ninja"; \
	    cmake -S . -B $(1) $$generator $(2) && echo "$$flags" > $(1)/.make-configure; \
	fi
endef

SANITIZER_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

build: deps
	$(call configure,$(BUILD),-DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DBUILD_TESTING=ON)
	cmake --build $(BUILD) --parallel $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/quorvant ]; then $(BUILD)/bin/quorvant; \
	else $(BUILD)/bin/quorvant-resize --help; fi

# The main window as it opens, rendered without a display.
screenshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvant-screenshot $(BUILD)/screenshot.png
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvant-screenshot $(BUILD)/screenshot-output.png \
	    --output-page
	@echo "wrote $(BUILD)/screenshot.png and $(BUILD)/screenshot-output.png"

# Every test, then the code that reads photos and paths (engine, command-line tool, size rules,
# picture loader) once more under AddressSanitizer and UBSan, then the format check and the
# licence lines.
test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel $(JOBS)
	@$(MAKE) --no-print-directory test-sanitize-core
	@$(MAKE) --no-print-directory format-check
	@$(MAKE) --no-print-directory spdx-check

# Every C and C++ file as the repository's .clang-format lays it out: `make format-check` fails
# on any difference, `make format` rewrites the files. One version of clang-format, since each
# version lays out some constructs its own way.
CLANG_FORMAT ?= clang-format-14
FORMAT_FILES = $(shell find src tests bench fuzz tools packaging -type f \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) | sort)
format-check: deps
	@$(CLANG_FORMAT) --dry-run -Werror $(FORMAT_FILES)
	@echo "format-check: $(words $(FORMAT_FILES)) files as .clang-format lays them out"
format: deps
	$(CLANG_FORMAT) -i $(FORMAT_FILES)

# Every source file names its licence in its first line; tools/add-spdx-headers.sh adds it.
spdx-check:
	@tools/add-spdx-headers.sh --check

# A Debian package of both programs, $(PACKAGE_BUILD)/quorvant_<version>_<arch>.deb, built as
# the distribution builds (its hardening flags, no tests, times from the changelog) twice and the
# same both times, that lintian finds nothing unexplained in, hardened, and whose programs start
# from it.
PACKAGE_BUILD ?= build-package
package:
	@tools/install-deps.sh package
	JOBS=$(JOBS) packaging/build-deb.sh $(PACKAGE_BUILD)
	packaging/check-package.sh $(PACKAGE_BUILD)/quorvant_*.deb

bench:
	@tools/install-deps.sh bench
	@$(MAKE) --no-print-directory build
	bench/run-bench.sh $(BUILD)

# Every test again, the window's included, built with AddressSanitizer and UBSan.
SANITIZE_BUILD      ?= build-sanitize
SANITIZE_CORE_BUILD ?= build-sanitize-core
test-sanitize: deps
	$(call configure,$(SANITIZE_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUORVANT_SANITIZE=ON -DBUILD_TESTING=ON -DQUORVANT_BENCH=OFF)
	cmake --build $(SANITIZE_BUILD) --parallel $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen $(SANITIZER_ENV) \
	    ctest --output-on-failure --parallel $(JOBS)

# The same without the window: no Qt to build twice, so it is part of `make test`.
test-sanitize-core: deps
	$(call configure,$(SANITIZE_CORE_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DQUORVANT_SANITIZE=ON -DQUORVANT_GUI=OFF -DBUILD_TESTING=ON -DQUORVANT_BENCH=OFF)
	cmake --build $(SANITIZE_CORE_BUILD) --parallel $(JOBS)
	cd $(SANITIZE_CORE_BUILD) && $(SANITIZER_ENV) ctest --output-on-failure --parallel $(JOBS)

# The tests of the code that runs on several threads (the engine and its batch run, the
# command-line tool with --jobs, the pictures' decoding pool) built with ThreadSanitizer; any
# race it sees fails the test.
TSAN_BUILD   ?= build-tsan
test-tsan: deps
	$(call configure,$(TSAN_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANT_TSAN=ON \
	    -DQUORVANT_GUI=OFF -DBUILD_TESTING=ON -DQUORVANT_BENCH=OFF)
	cmake --build $(TSAN_BUILD) --parallel $(JOBS) --target threaded_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	    ctest --output-on-failure --parallel $(JOBS) -L threads

# The libFuzzer targets, built with clang and the sanitizers, run for FUZZ_SECONDS each.
# Findings land in build-fuzz/findings/<target>/; `make fuzz FUZZ_TARGETS=resize` runs one.
FUZZ_SECONDS ?= 600
# The seeds of HEIC are encoded with x265, which keeps blocks of each encoder it set up: not
# ours to find (tools/lsan.supp).
FUZZ_LSAN = LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0
FUZZ_TARGETS ?= resize selection batch png webp heif
FUZZ_BUILD   ?= build-fuzz
fuzz:
	@tools/install-deps.sh fuzz
	$(call configure,$(FUZZ_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	    -DCMAKE_CXX_COMPILER=clang++ -DQUORVANT_FUZZ=ON -DQUORVANT_GUI=OFF -DBUILD_TESTING=ON \
	    -DQUORVANT_BENCH=OFF)
	cmake --build $(FUZZ_BUILD) --parallel $(JOBS) --target resize_fuzzer selection_fuzzer \
	    batch_fuzzer png_fuzzer webp_fuzzer heif_fuzzer make_seeds
	for target in $(FUZZ_TARGETS); do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/findings/$$target && \
	    $(FUZZ_LSAN) $(FUZZ_BUILD)/bin/make_seeds $(FUZZ_BUILD)/corpus/$$target $$target && \
	    $(FUZZ_LSAN) $(FUZZ_BUILD)/bin/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	        -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_BUILD)/findings/$$target/ $(FUZZ_BUILD)/corpus/$$target \
	    || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD) $(SANITIZE_CORE_BUILD) $(TSAN_BUILD) \
	    $(PACKAGE_BUILD)
