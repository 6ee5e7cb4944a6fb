# The two commands of the README: `make demo` and `make test`. Each installs what
# is missing, builds, and runs; both are quick when everything is present.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build test demo bench fuzz sanitize clean

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE bench

# The demo's price history is synthetic (tools/synthetic_history.cpp): two
# currency pairs and an index, 1-minute bars, one file per asset and year in
# the program folder. Only missing files are written, so a file of real
# history put in their place is kept. Same seed, same files.
DEMO_ASSETS  = EURUSD GBPUSD GER40
DEMO_YEARS   = 2019 2020 2021 2022 2023 2024
DEMO_SEED    = 1
DEMO_HISTORY = $(foreach a,$(DEMO_ASSETS),\
                 $(foreach y,$(DEMO_YEARS),$(BUILD)/app/History/$(a)_$(y).t6))

$(DEMO_HISTORY): $(BUILD)/app/History/%.t6: | build
	@$(BUILD)/tools/synthetic_history $(BUILD)/app/History $(subst _, ,$*) $(DEMO_SEED)

# The main job: a Test of the bundled strategy Trend on that history, without a
# display; prints the summary lines and where the report, the chart image, the
# trade list and the log are.
demo: build $(DEMO_HISTORY)
	@bash tools/run_demo.sh $(BUILD)/app

# The benchmarks print their figures (and the goals with their ratios), so
# their output is shown; a benchmark fails only when compared outputs differ.
bench: build
	ctest --test-dir $(BUILD) --output-on-failure --verbose -L bench

# Long fuzz runs: every fuzz target for FUZZ_SECONDS (default 600) seconds,
# FUZZ_JOBS (default 2) at a time; results in build/fuzz/.
fuzz: build
	@bash tools/fuzz.sh $(BUILD)

# The sanitizer sweep: the whole suite (benchmarks and fuzz targets aside)
# built with AddressSanitizer and UBSan in $(SAN_BUILD) and run; a finding
# fails its test. Far slower than `make test`, so not part of it. The crash
# guard and the fatal-signal hook keep their signals; leaks are not looked
# for (engine memory lives as long as the process, and the leak checker hangs
# under qemu-user); a request that can't be met returns null, as the engine
# expects of malloc; an i386 program under qemu-user gets the 3 GiB address
# space the sanitizer expects (see cmake/testing.cmake); a test may take
# 3000 s where it sets no time-out of its own.
SAN_BUILD ?= build-sanitize
SAN_ENV = QEMU_RESERVED_VA=0xbf000000 \
  ASAN_OPTIONS=detect_leaks=0:allocator_may_return_null=1:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:handle_abort=0:allow_user_segv_handler=1:quarantine_size_mb=16:detect_stack_use_after_return=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
sanitize: deps
	$(SAN_ENV) cmake -S . -B $(SAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=ON -DTAVRO_TEST_TIMEOUT=3000
	$(SAN_ENV) cmake --build $(SAN_BUILD) -j $(JOBS)
	$(SAN_ENV) ctest --test-dir $(SAN_BUILD) --output-on-failure -j $(JOBS) -LE 'bench|fuzz'

clean:
	rm -rf $(BUILD)
