# Two entry points: `make run` builds and starts Vorlix, `make test` builds and runs every test.
.PHONY: deps build run test clean

deps:
	./scripts/install-deps.sh

build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/release -j $$(nproc)

run: build
	./scripts/run.sh build/release

test: deps
	./scripts/test-all.sh

clean:
	rm -rf build
