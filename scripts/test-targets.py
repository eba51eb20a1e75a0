#!/usr/bin/env python3
"""Reads ctest's JSON test list on stdin and prints the names of the test programs it runs."""
import json
import os
import sys

tests = json.load(sys.stdin).get("tests", [])
names = sorted({os.path.basename(t["command"][0]) for t in tests if t.get("command")})
print(" ".join(names))
