#!/usr/bin/env bash
# Runs the screenshot tour through the command given (xvfb-run ... env ... <tour program>). Without
# xvfb-run the tour is skipped (exit 77), and fails when CI is set. The tour's stderr must hold no
# warning of Qt's painting or object system.
set -uo pipefail
if ! command -v "$1" >/dev/null 2>&1; then
  if [ -n "${CI:-}" ]; then
    echo "screenshot tour: $1 is missing (scripts/install-deps.sh installs xvfb)" >&2
    exit 1
  fi
  echo "screenshot tour skipped: $1 is missing (scripts/install-deps.sh installs xvfb)"
  exit 77
fi
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
"$@" 2>"$errors"
status=$?
cat "$errors" >&2
if grep -E '^(QPainter::|QObject::|QWidget::repaint)' "$errors" >/dev/null; then
  echo "screenshot tour: Qt warnings in stderr:" >&2
  grep -E '^(QPainter::|QObject::|QWidget::repaint)' "$errors" >&2
  exit 1
fi
exit "$status"
