#!/usr/bin/env python3
"""Adds a probe object to one folder and runs the build's layer check over the built libraries.

    probe_test.py CHECKER LAYER_FILE NM FOLDER PROBE_OBJECT pass|fail [EXPECTED_TEXT]
"""
import subprocess
import sys

checker, layers, nm, folder, probe, outcome = sys.argv[1:7]
expected = sys.argv[7] if len(sys.argv) > 7 else None
run = subprocess.run([sys.executable, checker, "--nm", nm, "--add", f"{folder}={probe}", layers],
                     capture_output=True, text=True)
print(run.stdout + run.stderr, end="")
if outcome == "pass" and run.returncode != 0:
    sys.exit(f"probe_test: the layer check refused {probe} in {folder}")
if outcome == "fail" and run.returncode != 1:
    sys.exit(f"probe_test: the layer check let {probe} into {folder} (exit {run.returncode})")
if expected and expected not in run.stderr:
    sys.exit(f"probe_test: the layer check did not say \"{expected}\"")
