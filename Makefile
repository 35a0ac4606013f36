# Pelorin: the everyday commands.
#
#   make            configure build/ (Ninja) and build build/pelorin
#   make run        install the missing Debian packages the build needs
#                   (tools/install-deps), build, then run pelorin in
#                   build/demo/ on the demo files
#   make test       install the missing packages the build and the tests
#                   need, and the independent GEDCOM reader when npm can;
#                   build everything and run every test through ctest
#   make test-asan  the same tests built with AddressSanitizer and UBSan
#   make bench      build and run the benchmarks (figures beside their goals;
#                   a missed goal fails nothing); the load through the whole
#                   program runs at 20 and 200 MB in $(BUILD), and at 1 GB
#                   too with PELORIN_BENCH_1GB=1 (about 5 GB of disk)
#   make fuzz       run the fuzz targets (needs clang)
#   make install    build, then install bin/pelorin, the manual page, the
#                   bash completion, the copyright and changelog under
#                   PREFIX (default /usr/local), honouring DESTDIR
#                   (NO_BUILD=1: install the program as it is built,
#                   building nothing)
#   make uninstall  remove those files again (same PREFIX and DESTDIR)
#   make deb        the Debian package build/package/pelorin_<version>_<arch>.deb
#   make gedcom-reader  install the independent GEDCOM reader the tests
#                   check saved files with (npm parse-gedcom, into build/)
#
# PELORIN_WERROR=ON turns warnings into errors (CI sets it).
# PELORIN_DEPS=skip: install no package (they come from elsewhere).
# PELORIN_INSTALL_READER=0: make test leaves the GEDCOM reader uninstalled
# (the fresh clone check), and the tests that need it say so when skipped.

BUILD       ?= build
BUILD_ASAN  ?= build-asan
GENERATOR   ?= Ninja
JOBS        ?= $(shell nproc 2>/dev/null || echo 2)
PELORIN_WERROR ?= OFF
PREFIX      ?= /usr/local
DESTDIR     ?=
PELORIN_INSTALL_READER ?= 1

CMAKE_FLAGS = -G $(GENERATOR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELORIN_WERROR=$(PELORIN_WERROR)
READER_DIR  = $(BUILD)/gedcom-reader
ifeq ($(PELORIN_INSTALL_READER),0)
READER_STEP = bash tests/support/install_gedcom_reader.sh --skip "make test ran with PELORIN_INSTALL_READER=0" $(READER_DIR)
else
READER_STEP = bash tests/support/install_gedcom_reader.sh --if-possible $(READER_DIR)
endif

.PHONY: all configure run test test-asan bench fuzz gedcom-reader install uninstall deb clean

all: configure
	cmake --build $(BUILD) --target pelorin

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

# The install and uninstall use the build directory as it is configured (a
# first one is configured here); they only call CMake's install rules.
$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

install: $(BUILD)/CMakeCache.txt
	$(if $(filter 1,$(NO_BUILD)),,cmake --build $(BUILD) --target pelorin pelorin_man_page)
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: $(BUILD)/CMakeCache.txt
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/pelorin_uninstall.cmake

run:
	@bash tools/install-deps build
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target pelorin
	mkdir -p $(BUILD)/demo
	for f in demo/*.ged; do \
	  [ -e "$(BUILD)/demo/$$(basename "$$f")" ] || cp "$$f" "$(BUILD)/demo/"; \
	done
	cd $(BUILD)/demo && $(abspath $(BUILD))/pelorin

test:
	@bash tools/install-deps build test
	@$(READER_STEP)
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	@bash tools/install-deps build test
	cmake -S . -B $(BUILD_ASAN) $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DPELORIN_SANITIZE=ON \
	  -DPELORIN_GEDCOM_READER_DIR=$(abspath $(BUILD))/gedcom-reader
	cmake --build $(BUILD_ASAN)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(BUILD_ASAN) --output-on-failure -j $(JOBS)

bench: configure
	cmake --build $(BUILD) --target pelorin_bench pelorin_editor_bench pelorin_check_bench pelorin_lists_bench pelorin_journal_bench pelorin_search_bench pelorin_load_bench pelorin_replace_bench pelorin_f7_bench
	$(abspath $(BUILD))/bench/pelorin_bench
	$(abspath $(BUILD))/bench/pelorin_editor_bench
	$(abspath $(BUILD))/bench/pelorin_check_bench
	$(abspath $(BUILD))/bench/pelorin_lists_bench
	cd $(BUILD) && $(abspath $(BUILD))/bench/pelorin_journal_bench --dir=.
	$(abspath $(BUILD))/bench/pelorin_search_bench
	$(abspath $(BUILD))/bench/pelorin_load_bench --dir=$(abspath $(BUILD))
	cd $(BUILD) && $(abspath $(BUILD))/bench/pelorin_replace_bench --dir=.
	cd $(BUILD) && $(abspath $(BUILD))/bench/pelorin_f7_bench --dir=.

fuzz:
	bash fuzz/run.sh

# The Debian package, from the build in $(BUILD): $(BUILD)/package/pelorin_<version>_<arch>.deb.
deb:
	@bash tools/install-deps build test
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) --target pelorin pelorin_man_page
	cd $(BUILD) && cpack -G DEB
	@ls $(BUILD)/package/pelorin_*.deb

gedcom-reader:
	bash tests/support/install_gedcom_reader.sh $(READER_DIR)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN)
