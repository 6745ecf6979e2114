#!/usr/bin/env python3
"""Prints the tests a stage skipped, one "name: reason" a line, from what the stage left:

  CTest's JUnit file (ctest --output-junit): tests CTest did not run, with the reason the test
      printed (GoogleTest's GTEST_SKIP message, or a script's "SKIP: ..." line before status 77);
  GoogleTest's XML file (--gtest_output=xml): its skipped tests and their messages;
  any other file, a stage's log: lines "skipped: WHAT: WHY", which a test that passed prints for
      a part it left out (e.g. a workstation made of data that is absent).

Usage: skipped.py FILE...   (files that do not exist are passed over)
"""

import os
import re
import sys
import xml.etree.ElementTree as ET

NOTE = re.compile(r"^\s*(?:skipped|SKIPPED|SKIP):\s*(.+?)\s*$")


def short(name):
    # A parameterised GoogleTest name may carry its parameter's bytes ("  # GetParam() = ...", or
    # "/88-byte object <...>" in place of a case name): the name is enough.
    name = name.split("  # ")[0]
    return re.sub(r"/\d+-byte object <.*$", "", name).strip()


def reason_in(output):
    """The reason a skipped test gave in its output."""
    lines = output.splitlines()
    for i, line in enumerate(lines):
        # GoogleTest: "file:line: Skipped", then the message up to a blank line or "[ ... ]".
        if line.rstrip().endswith(": Skipped") or line.strip() == "Skipped":
            message = []
            for more in lines[i + 1:]:
                if not more.strip() or more.startswith("["):
                    break
                message.append(more.strip())
            if message:
                return " ".join(message)
    for line in lines:
        m = NOTE.match(line)
        if m:
            return m.group(1)
    rest = [line.strip() for line in lines if line.strip()]
    return rest[-1] if rest else "no reason given"


def notes_in(name, output):
    for line in output.splitlines():
        m = NOTE.match(line)
        if m:
            yield "%s: %s" % (name, m.group(1))


def from_ctest(root):
    for case in root.iter("testcase"):
        name = short(case.get("name", "?"))
        out = case.find("system-out")
        output = out.text if out is not None and out.text else ""
        if case.get("status") in ("notrun", "disabled"):
            yield "%s: %s" % (name, reason_in(output))
        elif case.get("status") == "run":
            yield from notes_in(name, output)


def from_gtest(root, program):
    for case in root.iter("testcase"):
        skipped = case.find("skipped")
        if case.get("result") == "skipped" or skipped is not None:
            message = (skipped.get("message", "") if skipped is not None else "").strip()
            # GoogleTest puts "file:line\n" before the message.
            message = message.split("\n", 1)[-1].strip() if "\n" in message else message
            yield "%s %s.%s: %s" % (program, case.get("classname"), case.get("name"),
                                    message or "no reason given")


def from_file(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    if text.lstrip().startswith("<?xml") or text.lstrip().startswith("<testsuite"):
        root = ET.fromstring(text)
        if root.tag == "testsuites":
            return list(from_gtest(root, os.path.basename(path).rsplit(".", 1)[0]))
        return list(from_ctest(root))
    return [m.group(1) for m in map(NOTE.match, text.splitlines()) if m]


def main():
    seen = set()
    for path in sys.argv[1:]:
        if not os.path.isfile(path):
            continue
        try:
            found = from_file(path)
        except ET.ParseError as e:
            found = ["%s: unreadable (%s)" % (path, e)]
        for line in found:
            if line not in seen:
                seen.add(line)
                print(line)


if __name__ == "__main__":
    main()
