#!/usr/bin/env bash
# Starts the main program from a build folder (or says what exists so far).
set -euo pipefail
bin="$1/bin"
if [ -x "$bin/Vorlix" ]; then
  exec "$bin/Vorlix" "${@:2}"
fi
echo "The main window is not built yet; built so far in $bin:"
ls -1 "$bin" 2>/dev/null || true
