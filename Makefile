# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test deps build bench clean chat-fixtures

deps:
	@scripts/install-deps

# The project's own builds treat warnings as errors; a plain cmake build
# does not. Configured again whenever this file changes.
$(BUILD_DIR)/build.ninja: Makefile | deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DKESTRO_WERROR=ON

build: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	@scripts/with-env $(BUILD_DIR)/kestro

test: build
	@scripts/run-tests $(BUILD_DIR)

bench: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bench/bench_*Bench; do echo "== $$b"; $$b; done

# Records the chat decoder's fixtures with the pinned agent CLI, offline.
chat-fixtures:
	npm ci --prefix tests/chat/recorder --no-audit --no-fund
	node tests/chat/recorder/record.mjs

clean:
	rm -rf $(BUILD_DIR)
