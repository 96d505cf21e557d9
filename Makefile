# Two entry points for a fresh machine: `make run` and `make check`.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup configure build check run bench clean

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

check: build
	@bash scripts/check.sh $(BUILD)

run: build
	@bash scripts/run.sh $(BUILD)

bench: build
	@bash scripts/setup.sh --bench
	@bash scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
