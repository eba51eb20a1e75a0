# Two entry points: `make run` builds and starts Vorlix, `make test` builds and runs every test.
.PHONY: deps build run test clean

deps:
	./scripts/install-deps.sh

# Only the program folder (program, engine, plug-ins, converter) and the demo; `make test` builds the rest.
build: deps
	cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build/release -j $$(nproc) --target vorlix_program

run: build
	./scripts/run.sh build/release

test: deps
	./scripts/test-all.sh

clean:
	rm -rf build
