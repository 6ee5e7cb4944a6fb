# The two commands of the README: `make demo` and `make test`. Each installs what
# is missing, builds, and runs; both are quick when everything is present.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build test demo bench fuzz clean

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

clean:
	rm -rf $(BUILD)
