# Shortcuts over tools/setup.sh and CMake for day-to-day work.
.PHONY: run test build shots clean

run:
	bash tools/setup.sh play

test:
	bash tools/setup.sh test

build:
	cmake -S . -B build >/dev/null && cmake --build build -j $$(nproc)

clean:
	rm -rf build build-*
