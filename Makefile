# Shortcuts over tools/setup.sh and CMake for day-to-day work.
.PHONY: run test build shots clean soak fuzz fuzz-net fuzz-settings bench bench-server bench-faults bench-web lighthouse web serve-web deb deb-test bench-ai match-ai fuzz-pbrain windows windows-test

run:
	bash tools/setup.sh play

test:
	bash tools/setup.sh test

# The full soak, floods, long waits and window faults, with their figures (a few minutes).
soak:
	bash tools/soak.sh

# The key script parser under libFuzzer (clang++), ten minutes.
fuzz:
	bash tools/fuzz.sh key-script 600

# The configuration file's and the remembered window's parser under libFuzzer (clang++), ten minutes.
fuzz-settings:
	bash tools/fuzz.sh settings 600

# The online match's message parser under libFuzzer (clang++), ten minutes.
fuzz-net:
	bash tools/fuzz.sh net 600

# The game in a web page: build-web/site holds the page, its script and its module, for any static file server.
web:
	bash tools/setup.sh web

# Serves that folder at http://127.0.0.1:8000/ until Ctrl+C.
serve-web: web
	python3 -m http.server 8000 --bind 127.0.0.1 --directory build-web/site

# The page's CPU on the title (headless Chromium, 1280 x 800, 15 s, all of its processes) beside the page as
# it stood at fb46194, built once in a worktree of that commit under build-bench-web/ (BASE=commit for another).
BASE ?= fb46194
bench-web: web
	@if [ ! -f build-bench-web/$(BASE)/build-web/site/index.html ]; then \
	    git worktree add --force --detach build-bench-web/$(BASE) $(BASE) && \
	    (cd build-bench-web/$(BASE) && bash tools/setup.sh web); fi
	node tools/bench_web.mjs build-web/site build-bench-web/$(BASE)/build-web/site --seconds $${SECONDS:-15}

# The page's Lighthouse scores on the desktop and mobile presets, the bytes a first visit transfers (the
# computer's module apart) and the time to its first picture, served by viivaruutu-server, in Debian's Chromium
# (Lighthouse from npm into tools/lighthouse/; about a minute).
lighthouse: web
	cmake -S . -B build >/dev/null && cmake --build build -j $${JOBS:-4} --target viivaruutu-server viivaruutu-match
	cd tools/lighthouse && npm ci --no-audit --no-fund --loglevel=error && CHROME_PATH=$${CHROME_PATH:-/usr/bin/chromium} node figures.mjs

# The windowed game's figures under its own Xvfb, and the headless runner's speed (about 1.5 minutes).
bench:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc) --target bench

# The Debian package: build-deb/package/viivaruutu_VERSION_ARCH.deb, a release build with the programs in
# /usr/games as Debian keeps games, Debian's hardening flags, its dependencies found, and the web page that
# the server's unit serves (so Emscripten is installed too).
deb:
	bash tools/setup.sh deb

# The package installed into a folder of its own, its server started by the unit's own ExecStart line.
deb-test: deb
	bash tools/deb_test.sh build-deb/package

# The online server under load: 1,000 matches for ten minutes through one server on loopback, with its
# figures (MATCHES=N SECONDS=S for another run), then the matches one server thread holds, in steps of 250
# (STEP=N; STEP=0 leaves that out).
bench-server:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc) --target viivaruutu-server viivaruutu-loadgen viivaruutu-match
	for d in $${DATABASE:-none sqlite}; do echo "database: $$d"; DATABASE=$$d bash tools/bench_server.sh build $${MATCHES:-1000} $${SECONDS:-600} || exit 1; done
	[ "$${STEP:-250}" = 0 ] || bash tools/bench_server_per_core.sh build $${STEP:-250} 60

# The online server's faults, each run many times, with a table of figures (about three minutes; ROUNDS=N
# for another number of rounds, FLOOD=N connection attempts in each flood), then 100 rounds of kill -9 of a
# server with its database under 200 matches (about five minutes; KILL_ROUNDS=N, KILL_MATCHES=N; FAULT=kill9
# runs only those).
bench-faults:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc) --target test_online viivaruutu-loadgen >/dev/null
	bash tools/bench_faults.sh build $${ROUNDS:-20}

build:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc)

clean:
	rm -rf build build-*

# The computer opponent: time per move of each level (level 4 on every core), positions a second and peak
# memory, each level in a process of its own, on the game's 30 x 17 board and on 20 x 20.
bench-ai:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc) --target engine-bench
	for size in 30x17 20x20; do for level in 1 2 3 4; do \
	    build/engine-bench --games $${GAMES:-20} --size $$size --levels $$level; done; done

# The match figures (about 40 minutes on 6 cores): the level 3 of today against the one of fb46194 (built
# once in a worktree under build-frozen/) through the tournament protocol, then level 4 against level 3
# (on one thread under its counts, and on three threads against level 3 on one at half a second a move) and
# each level against the one-ply test opponent, each pairing's share of the points and both colours apart.
# Every two games start from the next quiet, balanced opening of tools/engine/openings.txt, one with each
# player beginning. GAMES=N for another number of games in the fast pairings, JOBS=N for another number of
# processes.
FROZEN ?= fb46194
OPENINGS = tools/engine/openings.txt
match-ai:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc) --target engine-match pbrain-viivaruutu
	@echo "level 3 (A) against level 3 of $(FROZEN) (B), $${GAMES:-200} games from the openings:"
	python3 tools/engine/manager.py "build/pbrain-viivaruutu --level 3" \
	    "$$(bash tools/engine/frozen.sh $(FROZEN)) --level 3" --games $${GAMES:-200} --jobs $${JOBS:-6} \
	    --timeout-turn 0 --openings $(OPENINGS) --quiet | tail -3
	build/engine-match --openings $(OPENINGS) --games $$(( $${GAMES:-200} / 2 )) --jobs $${JOBS:-6} 4 3
	build/engine-match --openings $(OPENINGS) --games 40 --jobs $$(( ($${JOBS:-6} + 3) / 4 )) 4x3@500 3@500
	build/engine-match --openings $(OPENINGS) --games $${GAMES:-200} --jobs $${JOBS:-6} 4 0 3 0 2 0 1 0

# The brain's protocol parser under libFuzzer (clang++), ten minutes.
fuzz-pbrain:
	bash tools/fuzz.sh pbrain 600

# The game, the runner and the brain for 64-bit Windows, cross-built with mingw-w64 against libraries built
# from Debian's source packages (once; kept in build-windows/): build-windows/viivaruutu-2.0-win64.zip.
windows:
	bash tools/setup.sh windows

# That zip under wine: the runner's end-to-end tests, and the window on Xvfb playing a move (about a minute).
windows-test: windows
	bash tools/setup.sh windows-test
