# Quorvant: `make run` starts the program, `make test` runs every test. Both install what is
# missing (Debian/Ubuntu packages), configure and build into build/ first.

BUILD      ?= build
BUILD_TYPE ?= Release
JOBS       ?= $(shell nproc)

.PHONY: all deps build run test bench clean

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

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel $(JOBS)

bench:
	@tools/install-deps.sh bench
	@$(MAKE) --no-print-directory build
	bench/run-bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
