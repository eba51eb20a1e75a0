#!/usr/bin/env bash
# Runs the window-manager test on a virtual X screen of its own. Without xvfb-run, openbox or xdotool
# the test is skipped (exit 77), and fails when CI is set.
set -uo pipefail
missing=()
for tool in xvfb-run openbox xdotool xprop xwininfo python3; do
  command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
done
if [ ${#missing[@]} -gt 0 ]; then
  message="window-manager test: missing ${missing[*]} (scripts/install-deps.sh installs them)"
  if [ -n "${CI:-}" ]; then
    echo "$message" >&2
    exit 1
  fi
  echo "$message; skipped"
  exit 77
fi
exec xvfb-run -a -s "-screen 0 1600x1000x24" python3 "$@"
