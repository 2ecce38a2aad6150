# Front end to the CMake build in build/.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

# The Debian packages that `make test`, `make demo` and `make bench` check
# for and install first (setup/packages.txt, by group); SETUP= skips that.
SETUP ?= bash setup/check-packages.sh
setup = $(if $(SETUP),@$(SETUP) $(1))

.PHONY: all configure test demo bench fuzz clean install uninstall

all: configure
	cmake --build $(BUILD) -j $(JOBS)

# Configured once; a configure that fails takes its cache with it, so that
# the next make configures afresh rather than failing on a half-made folder.
configure:
	@test -f $(BUILD)/.configured || \
	  { cmake -S . -B $(BUILD) $(CMAKE_FLAGS) && touch $(BUILD)/.configured; } || \
	  { rm -f $(BUILD)/CMakeCache.txt; exit 1; }

test:
	$(call setup,build test)
	@$(MAKE) --no-print-directory all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The package, jovlookup, jovserve, jovmkdb, the header, the manual and the CMake
# package under DESTDIR + PREFIX; uninstall removes exactly those files.
PREFIX ?= /usr/local
DESTDIR ?=
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: configure
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/jov-uninstall.cmake

# Benchmarks against SQLite (not part of the tests).
bench:
	$(call setup,build test bench)
	@$(MAKE) --no-print-directory all
	bash bench/run.sh $(BUILD)

# Coverage-guided fuzzing under ASan and UBSan; FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 180
fuzz: all
	bash fuzz/run.sh $(FUZZ_SECONDS)

# A sample callbook of a few thousand fictional licensees, built into
# $(BUILD)/demo/callbk/ and shown at /mnt/cdrom/callbk/ (with an empty
# /cdrom/callbk/) while examples/demo.tcl looks things up in it.
demo:
	$(call setup,build test)
	@$(MAKE) --no-print-directory all
	@mkdir -p $(BUILD)/demo/callbk $(BUILD)/demo/empty
	$(BUILD)/jovgen -n 3000 -s 2024 > $(BUILD)/demo/records.txt
	$(BUILD)/jovmkdb $(BUILD)/demo/records.txt $(BUILD)/demo/callbk sample
	tests/with-callbook $(BUILD)/demo/callbk $(BUILD)/demo/empty -- \
	  $$(command -v tclsh8.6 || command -v tclsh) examples/demo.tcl $(abspath $(BUILD))
