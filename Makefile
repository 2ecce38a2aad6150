# Front end to the CMake build in build/.
BUILD ?= build
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

.PHONY: all configure test demo bench fuzz clean install uninstall

all: configure
	cmake --build $(BUILD) -j $(JOBS)

configure:
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)

# The package, jovlookup, jovmkdb, the header, the manual and the CMake
# package under DESTDIR + PREFIX; uninstall removes exactly those files.
PREFIX ?= /usr/local
DESTDIR ?=
install: all
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

uninstall: configure
	DESTDIR="$(DESTDIR)" cmake -DPREFIX="$(PREFIX)" -P $(BUILD)/jov-uninstall.cmake

# Benchmarks against SQLite (not part of the tests).
bench: all
	bash bench/run.sh $(BUILD)

# Coverage-guided fuzzing under ASan and UBSan; FUZZ_SECONDS per target.
FUZZ_SECONDS ?= 180
fuzz: all
	bash fuzz/run.sh $(FUZZ_SECONDS)

# A sample callbook of a few thousand fictional licensees, built into
# $(BUILD)/demo/callbk/ and shown at /mnt/cdrom/callbk/ (with an empty
# /cdrom/callbk/) while examples/demo.tcl looks things up in it.
demo: all
	@mkdir -p $(BUILD)/demo/callbk $(BUILD)/demo/empty
	$(BUILD)/jovgen -n 3000 -s 2024 > $(BUILD)/demo/records.txt
	$(BUILD)/jovmkdb $(BUILD)/demo/records.txt $(BUILD)/demo/callbk sample
	tests/with-callbook $(BUILD)/demo/callbk $(BUILD)/demo/empty -- \
	  $$(command -v tclsh8.6 || command -v tclsh) examples/demo.tcl $(abspath $(BUILD))
