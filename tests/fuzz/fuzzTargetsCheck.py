#!/usr/bin/env python3
"""Keeps the fuzz targets' lists in step, without building them with clang: every tests/fuzz/fuzz*.cpp
(but the replay main) is registered in tests/fuzz/CMakeLists.txt with a corpus folder that holds
seeds, `scripts/fuzz --list` names exactly the registered targets (so `scripts/fuzz <target>` knows
each), the targets the script runs on a GL device are registered ones, and README's fuzz paragraph
lists exactly the registered targets. Prints each difference; exit 1 when there is one.

    fuzzTargetsCheck.py <source root>
"""
import pathlib
import re
import subprocess
import sys


def main() -> int:
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".").resolve()
    fuzz = root / "tests" / "fuzz"
    problems = []

    sources = {p.stem for p in fuzz.glob("fuzz*.cpp") if p.stem != "fuzzReplayMain"}
    registered = {}
    for line in (fuzz / "CMakeLists.txt").read_text().splitlines():
        m = re.match(r"brigade_fuzz_target\((fuzz\w+) \S+ (\w+)", line)
        if m:
            registered[m.group(1)] = m.group(2)

    def compare(what: str, names: set, against: str) -> None:
        for name in sorted(set(registered) - names):
            problems.append(f"{name} is registered in tests/fuzz/CMakeLists.txt but not {what}")
        for name in sorted(names - set(registered)):
            problems.append(f"{name} is {against} but not registered in tests/fuzz/CMakeLists.txt")

    compare("a source tests/fuzz/<target>.cpp", sources, "a source in tests/fuzz")
    for name, corpus in sorted(registered.items()):
        folder = fuzz / "corpus" / corpus
        if not folder.is_dir() or not any(p.is_file() for p in folder.iterdir()):
            problems.append(f"{name}: its corpus folder tests/fuzz/corpus/{corpus} holds no seed")

    script = root / "scripts" / "fuzz"
    listed = subprocess.run(["bash", str(script), "--list"], capture_output=True, text=True, cwd=root)
    if listed.returncode != 0:
        problems.append(f"scripts/fuzz --list failed ({listed.returncode}): {listed.stderr.strip()}")
    compare("in `scripts/fuzz --list`", set(listed.stdout.split()), "in `scripts/fuzz --list`")
    text = script.read_text()
    device = re.search(r"^\s*((?:fuzz\w+\|)*fuzz\w+)\)\s*$", text, re.M)
    for name in sorted(set(device.group(1).split("|")) if device else set()):
        if name not in registered:
            problems.append(f"scripts/fuzz gives {name} a GL device, but no such target is registered")

    readme = (root / "README.md").read_text()
    paragraph = re.search(r"`scripts/fuzz TARGET \[seconds\]`.*?\((.*?)\)", readme, re.S)
    if not paragraph:
        problems.append("README.md: no paragraph on `scripts/fuzz TARGET [seconds]` with its list of targets")
    else:
        compare("listed in README.md's fuzz paragraph", set(re.findall(r"`(fuzz\w+)`", paragraph.group(1))),
                "listed in README.md's fuzz paragraph")

    for problem in problems:
        print(problem)
    if not problems:
        print(f"{len(registered)} fuzz targets: sources, CMake, scripts/fuzz and README agree")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
