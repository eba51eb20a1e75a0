#!/usr/bin/env python3
"""Fails when an include climbs the layer order or a core/ source includes Qt Widgets.

Layers, highest first: app -> dialogs -> windows -> engine -> common -> platform; plugin lies below
dialogs beside engine. Usage: check-layers.py <source root> [<QtWidgets include folder>]
"""
import os
import re
import sys

ALLOWED = {
    "platform": {"platform"},
    "common": {"common", "platform"},
    "engine": {"engine", "common", "platform"},
    "plugin": {"plugin", "common", "platform"},
    "windows": {"windows", "engine", "common", "platform"},
    "dialogs": {"dialogs", "windows", "engine", "plugin", "common", "platform"},
    "app": {"app", "dialogs", "windows", "engine", "plugin", "common", "platform"},
}
SOURCE = re.compile(r"\.(c|cc|cpp|h|hpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def widget_headers(folder):
    """Names a Qt Widgets header can be included by (<QWidget>, <QtWidgets/QWidget>, <qwidget.h>)."""
    names = set()
    if folder and os.path.isdir(folder):
        for name in os.listdir(folder):
            names.add(name)
            names.add("QtWidgets/" + name)
    names.add("QtWidgets")
    return names


def check(root, widgets):
    failures = []
    for layer, allowed in ALLOWED.items():
        top = os.path.join(root, layer)
        for folder, _, files in os.walk(top):
            relative_parts = os.path.relpath(folder, root).split(os.sep)
            in_core = "core" in relative_parts
            for name in files:
                if not SOURCE.search(name):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    for number, line in enumerate(source, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(2)
                        where = f"{os.path.relpath(path, root)}:{number}"
                        first = target.split("/", 1)[0]
                        if match.group(1) == '"' and first in ALLOWED and first not in allowed:
                            failures.append(f"{where}: {layer} includes {target}")
                        if in_core and match.group(1) == "<" and target in widgets:
                            failures.append(f"{where}: core source includes Qt Widgets header {target}")
    return failures


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    failures = check(sys.argv[1], widget_headers(sys.argv[2] if len(sys.argv) > 2 else None))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
