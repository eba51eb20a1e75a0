#!/usr/bin/env bash
# Prepares the program tree of a build folder and starts Vorlix there: on the demo template, or with
# the arguments given after the build folder instead (for example command=result_save file=...).
# The tree: bin/ (program, engine, plug-ins, the Simulation's MurvaneVX.ini) and settings/default/ (the
# Simulation profile), their files written only where missing; Templates/ (the demo template and its
# sounds), Results/, equalisations/.
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: $0 <build folder> [arguments for Vorlix]" >&2
  exit 2
fi
root=$(cd "$1" && pwd)
bin="$root/bin"
examples="$root/examples"
if [ ! -x "$bin/Vorlix" ]; then
  echo "Vorlix is not built in $bin" >&2
  exit 1
fi

mkdir -p "$root/settings/default" "$root/Templates" "$root/Results" "$root/equalisations"
chmod 700 "$root/settings/default"
"$examples/vorlix_write_profile" "$root/settings/default" "$bin"
cp -u "$examples/demo.xml" "$examples"/*.wav "$root/Templates/"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != "offscreen" ]; then
  echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so Vorlix cannot show its window." >&2
  echo "The program tree in $root is ready; start it from a desktop session." >&2
  exit 1
fi

cd "$bin"
if [ $# -gt 1 ]; then
  exec "$bin/Vorlix" "${@:2}"
fi
exec "$bin/Vorlix" command=measure "file=$root/Templates/demo.xml"
