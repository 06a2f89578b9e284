# Shortcuts over tools/setup.sh and CMake for day-to-day work.
.PHONY: run test build shots clean soak fuzz fuzz-net bench web serve-web

run:
	bash tools/setup.sh play

test:
	bash tools/setup.sh test

# The full soak, floods, long waits and window faults, with their figures (a few minutes).
soak:
	bash tools/soak.sh

# The key script parser under libFuzzer (clang++), ten minutes.
fuzz:
	bash tools/fuzz.sh 600

# The online match's message parser under libFuzzer (clang++), ten minutes.
fuzz-net:
	bash tools/fuzz_net.sh 600

# The game in a web page: build-web/site holds the page, its script and its module, for any static file server.
web:
	bash tools/setup.sh web

# Serves that folder at http://127.0.0.1:8000/ until Ctrl+C.
serve-web: web
	python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/site

# The windowed game's figures under its own Xvfb, and the headless runner's speed (about two minutes).
bench:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc) --target bench

build:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc)

clean:
	rm -rf build build-*
