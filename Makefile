# The two commands of the README: `make demo` and `make test`. Each installs what
# is missing, builds, and runs; both are quick when everything is present.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all deps build test demo bench clean

all: build

deps:
	@bash tools/install-deps.sh

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE bench

demo: build
	cd $(BUILD)/app && ./Tavro

bench: build
	ctest --test-dir $(BUILD) --output-on-failure -L bench

clean:
	rm -rf $(BUILD)
