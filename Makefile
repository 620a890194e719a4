# Quorvant: `make run` starts the program, `make test` runs every test. Both install what is
# missing (Debian/Ubuntu packages), configure and build into build/ first.

BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

.PHONY: all deps build run screenshot test bench fuzz test-sanitize clean

all: build

deps:
	@tools/install-deps.sh test

# Configure once (again with a generator once ninja has been installed), then build.
build: deps
	@if [ ! -f $(BUILD)/CMakeCache.txt ]; then \
	    cmake -S . -B $(BUILD) $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja") \
	        -DCMAKE_BUILD_TYPE=$(BUILD_TYPE); \
	fi
	cmake --build $(BUILD) --parallel $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/quorvant ]; then $(BUILD)/bin/quorvant; \
	else $(BUILD)/bin/quorvant-resize --help; fi

# The main window as it opens, rendered without a display.
screenshot: build
	QT_QPA_PLATFORM=offscreen $(BUILD)/bin/quorvant-screenshot $(BUILD)/screenshot.png
	@echo "wrote $(BUILD)/screenshot.png"

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel $(JOBS)

bench:
	@tools/install-deps.sh bench
	@$(MAKE) --no-print-directory build
	bench/run-bench.sh $(BUILD)

# Every test again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
SANITIZE_BUILD ?= build-sanitize
test-sanitize: deps
	@if [ ! -f $(SANITIZE_BUILD)/CMakeCache.txt ]; then \
	    cmake -S . -B $(SANITIZE_BUILD) $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja") \
	        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVANT_SANITIZE=ON -DQUORVANT_BENCH=OFF; \
	fi
	cmake --build $(SANITIZE_BUILD) --parallel $(JOBS)
	cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen \
	    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	    LSAN_OPTIONS=suppressions=$(CURDIR)/tools/lsan.supp:print_suppressions=0 \
	    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	    ctest --output-on-failure --parallel $(JOBS)

# The libFuzzer targets, built with clang and the sanitizers, run for FUZZ_SECONDS each.
# Findings land in build-fuzz/findings/<target>/.
FUZZ_SECONDS ?= 600
FUZZ_BUILD   ?= build-fuzz
fuzz:
	@tools/install-deps.sh fuzz
	@if [ ! -f $(FUZZ_BUILD)/CMakeCache.txt ]; then \
	    cmake -S . -B $(FUZZ_BUILD) $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja") \
	        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
	        -DCMAKE_CXX_COMPILER=clang++ -DQUORVANT_FUZZ=ON -DQUORVANT_GUI=OFF \
	        -DQUORVANT_BENCH=OFF; \
	fi
	cmake --build $(FUZZ_BUILD) --parallel $(JOBS) --target resize_fuzzer selection_fuzzer \
	    make_seeds
	for target in resize selection; do \
	    mkdir -p $(FUZZ_BUILD)/corpus/$$target $(FUZZ_BUILD)/findings/$$target && \
	    $(FUZZ_BUILD)/bin/make_seeds $(FUZZ_BUILD)/corpus/$$target && \
	    $(FUZZ_BUILD)/bin/$${target}_fuzzer -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	        -timeout=20 -rss_limit_mb=2560 -print_final_stats=1 \
	        -artifact_prefix=$(FUZZ_BUILD)/findings/$$target/ $(FUZZ_BUILD)/corpus/$$target \
	    || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(SANITIZE_BUILD)
