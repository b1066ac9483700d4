# The two commands of the README: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)

.PHONY: all setup configure build run test test-sanitize fuzz bench clean format format-check \
	deb install

all: build

setup:
	@bash scripts/setup

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@$(BUILD)/src/ui/pid

test: build format-check
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

# The whole suite again under AddressSanitizer (LeakSanitizer included) and UBSan, in its own tree.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS := -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
SANITIZE_CMAKE_ARGS ?= -DPID_BUILD_UI=ON
test-sanitize: setup
	@cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPID_BUILD_BENCH=OFF \
		-DCMAKE_CXX_FLAGS="$(SANITIZE_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$(SANITIZE_FLAGS)" \
		$(SANITIZE_CMAKE_ARGS) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen \
		ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1 \
		UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

# libFuzzer targets (clang only); scripts/fuzz runs them.
fuzz: setup
	@CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DPID_FUZZ=ON -DPID_BUILD_UI=OFF -DPID_BUILD_TESTS=OFF -DPID_BUILD_BENCH=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)

# Every benchmark, then one table: each median against the goal its benchmark states. Where
# Xvfb is there, the real program's drag too (scripts/bench-drag).
bench: build
	@out=$$(mktemp -d); \
	for b in $(BUILD)/bench/bench_*; do echo "== $$b"; \
		$$b --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
			--benchmark_out=$$out/$$(basename $$b).json --benchmark_out_format=json; done; \
	if command -v Xvfb >/dev/null; then echo "== scripts/bench-drag (the real program under X)"; \
		scripts/bench-drag --binary $(BUILD)/src/ui/pid --json $$out/real-drag.json || true; fi; \
	$(BUILD)/bench/bench-summary $$out/*.json; rm -rf $$out

# The Debian package, in $(BUILD): installs with `apt install ./$(BUILD)/pid_….deb`.
deb: build
	@cd $(BUILD) && cpack -G DEB

# The same files without a package, under $(PREFIX) (and $(DESTDIR), for a staging folder). On
# the machine itself, the menu and the file manager learn of the entry and the exercise type.
PREFIX ?= /usr/local
install: build
	@DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then \
		! command -v update-mime-database >/dev/null || update-mime-database "$(PREFIX)/share/mime"; \
		! command -v update-desktop-database >/dev/null || \
			update-desktop-database -q "$(PREFIX)/share/applications"; fi

format:
	@clang-format -i $$(git ls-files '*.cpp' '*.h')

# The tree as clang-format writes it (.clang-format at the root); `make format` fixes it.
format-check: setup
	@clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

clean:
	@rm -rf $(BUILD)
