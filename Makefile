# The two commands of the README: `make run` and `make test`.
# Both install what is missing, configure and build first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: run test sanitize-test deps build bench clean chat-fixtures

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

# The model tests of the terminal, console, files, chat and browser folders
# under AddressSanitizer and UndefinedBehaviorSanitizer (CI runs it after
# `make test`). Only what they exercise most is instrumented (the terminal,
# files and browser models, the chat engine and its parsers), and the build
# keeps its grouped compiles and precompiled headers (cmake/Sanitizers.cmake),
# which holds it to minutes; the sanitizer runtimes still catch a bad free
# anywhere. Its groups are cut from the normal build's, and checked here too.
# The web engine frees a page's objects with a size other than they were made
# with (inside libQt6WebEngineCore, as a web page closes): a fault of the
# engine's own that the sanitizer cannot suppress by name, so that one check
# is off.
SANITIZE_DIR ?= build-sanitize
SANITIZE_SOURCES = src/(vt|files|browser)/[^/]+\.cpp$$|src/chat/(engine/[^/]+|MarkdownParser|ChatInlineParser|ChatSessions)\.cpp$$

sanitize-test: deps
	scripts/sanitize-build $(SANITIZE_DIR) '$(SANITIZE_SOURCES)' -- \
	  --target tests_vt tests_console tests_files tests_chat tests_browser fake-claude
	ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  scripts/run-tests $(SANITIZE_DIR) -R '^(tests_(vt|console|files|chat|browser)|UnityGroups)$$'

bench: deps $(BUILD_DIR)/build.ninja
	cmake --build $(BUILD_DIR) -j $(JOBS) --target benchmarks
	@for b in $(BUILD_DIR)/bench/bench_*Bench; do echo "== $$b"; $$b; done

# Records the chat decoder's fixtures with the pinned agent CLI, offline.
chat-fixtures:
	npm ci --prefix tests/chat/recorder --no-audit --no-fund
	node tests/chat/recorder/record.mjs

clean:
	rm -rf $(BUILD_DIR)
