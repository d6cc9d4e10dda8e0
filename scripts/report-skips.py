#!/usr/bin/env python3
"""Prints, once and loudly, the tests that skipped in the given CTest JUnit files, grouped by reason.

A test skips only when an outside folder or tool is absent; the reason says which. Usage:
    report-skips.py build/native/ctest-junit.xml build/win32/ctest-junit.xml ...
Missing files (a step that did not run) are passed over.
"""
import collections
import os
import re
import sys
import xml.etree.ElementTree as ET

SKIPPED = re.compile(r"^.*:\d+: Skipped$|^.*\(\d+\): Skipped$")


def reasons(path):
    """(build, reason) for every skipped GoogleTest case in one JUnit file."""
    build = os.path.basename(os.path.dirname(os.path.abspath(path)))
    for case in ET.parse(path).getroot().iter("testcase"):
        out = case.findtext("system-out") or ""
        lines = out.splitlines()
        for i, line in enumerate(lines):
            if SKIPPED.match(line.strip()):
                reason = lines[i + 1].strip() if i + 1 < len(lines) else ""
                yield build, f"{case.get('name')}: {reason or '(no reason given)'}"
        if case.get("status") == "notrun":
            # A test ended with its skip code says why on a line of its own.
            said = [l.strip()[len("skipped:"):].strip() for l in lines if l.strip().startswith("skipped:")]
            yield build, f"{case.get('name')}: {said[0] if said else 'not run by CTest'}"


def main(paths):
    counts = collections.Counter()
    for path in paths:
        if os.path.exists(path):
            counts.update(reasons(path))
    if not counts:
        return 0
    total = sum(counts.values())
    bar = "!" * 78
    print(f"\n{bar}\n!! {total} tests SKIPPED: what they need is not on this machine\n{bar}")
    for (build, reason), n in sorted(counts.items()):
        print(f"!! {build}: {n} x {reason}")
    print(bar)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
