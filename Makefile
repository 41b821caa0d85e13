# The two commands of the README: `make demo` and `make test`.
# Everything installs its Debian packages first (scripts/install-deps.sh).

BUILD        ?= build
BENCH_BUILD  ?= build-bench
RELEASE_BUILD?= build-release
PREFIX       ?= $(CURDIR)/install
# The registry file of the installation: `make install` creates it when
# there is none (never overwritten) and records it beside the programs,
# which read it (QUILLEXQZ_REGISTRY, when set, overrides the record).
# Empty: the one an earlier `make install` of the installation recorded
# (a reinstall keeps its registry), else $QUILLEXQZ_REGISTRY, else
# /etc/quillexqz/registry.ini.
REGISTRY     ?=
# The profiles directory the installation's "path" names (empty: the one an
# existing "path" names, else PREFIX/perfiles).
PERFILES     ?=
# The applications' directories the server writes (blank separated), given
# to the services' account with the installation's own (empty: those an
# earlier `make install` of the installation gave it).
APLICACIONES ?=
# A second installation of the machine: the name its units and its
# tmpfiles.d file in /etc carry (empty: the plain names, the first one's).
NOMBRE       ?=
JOBS         ?= $(shell nproc)
CMAKE_FLAGS  ?=

.PHONY: all deps build test demo bench release-werror install clean

all: build

deps:
	@bash scripts/install-deps.sh

# The development build: sanitizers on, the build `make test` and `make demo` use.
$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQZ_SANITIZE=ON -DQZ_TESTS=ON $(CMAKE_FLAGS)

build: deps $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# A failure still fails. Its tests run once more, alone, to tell whether
# the failure comes back without the others; then why each failed in the
# first run is printed in few lines, last, where a CI summary that keeps
# only the log's tail shows it.
test: build
	cd $(BUILD) && { ctest --output-on-failure -j $(JOBS) --timeout 600 || \
	  { cp Testing/Temporary/LastTest.log Testing/Temporary/PrimeraPasada.log; \
	    echo "== the failed tests once more, alone (the run has failed whatever they do now) =="; \
	    ctest --rerun-failed --output-on-failure -j 1 --timeout 600; \
	    python3 $(CURDIR)/scripts/salida-fallos.py Testing/Temporary/PrimeraPasada.log; exit 1; }; }

demo: build
	@bash scripts/demo.sh $(BUILD)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	@bash scripts/bench.sh $(BENCH_BUILD)

# The Release build, benchmarks included, with warnings as errors (CI). It
# shares the benchmark build directory and builds no tests.
release-werror: deps
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF -DQZ_BENCH=ON -DQZ_WERROR=ON $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)

# Everything is judged, with the build's own judge, before the build is
# installed into PREFIX (post-install.sh runs cmake --install once nothing
# was refused), so that a refused make install changes nothing there.
install: deps
	cmake -S . -B $(RELEASE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQZ_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(RELEASE_BUILD) -j $(JOBS)
	@/bin/bash scripts/post-install.sh --build "$(RELEASE_BUILD)" "$(PREFIX)" "$(REGISTRY)" "$(PERFILES)" \
	  "$(APLICACIONES)" "$(NOMBRE)"

clean:
	rm -rf $(BUILD) $(BENCH_BUILD) $(RELEASE_BUILD)
