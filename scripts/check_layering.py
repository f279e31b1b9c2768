#!/usr/bin/env python3
"""Checks the folder layering over the #include lines of the tree.

The order is ZV_FOLDERS in the top CMakeLists.txt: a folder may include only
itself and the folders before it. Test programs (*_test.cpp) and test support
(files under a testing/ subfolder, *TestFixture.h, *TestSupport.h, *Recorder.h,
*RenderSupport.h) may also include testing/. A screen folder's production code
never includes another screen folder; it opens other screens through
screens/ZVScreens (tests may share a neighbour's fixture).

The folder table of docs/ARCHITECTURE.md must list the folders in that order,
each with exactly the folders its production code includes.

Each folder's zv_module() in its CMakeLists.txt must name exactly those folders
too: in DEPS the ones its headers include (its users see them), in
PRIVATE_DEPS the ones only its sources include.

Exit 0 when the tree keeps the rules, 1 with one line per broken rule.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# downloadui/ holds the download views only (no screen); it sits below screens/.
SCREEN_FOLDERS = {
    "liveui", "storeui", "accountui", "vodui", "playerui", "xmppui", "medialib",
    "payui", "homeui", "remoteui",
}

# Includes that break the rules today and stand until their fix lands; each
# is named, so a new one fails at once. These lists only shrink.
#
# Screen folders whose production code still includes another screen folder:
KNOWN_SCREEN_EDGES = set()
# Files that include a folder after their own ("file -> folder"):
KNOWN_UPWARD: set = set()

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
TEST_SUPPORT = re.compile(r'(_test\.cpp|TestFixture\.h|TestSupport\.h|Recorder\.h|RenderSupport\.h)$')


def folder_order(root):
    text = open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8").read()
    m = re.search(r"set\(ZV_FOLDERS(.*?)\)", text, re.S)
    if not m:
        sys.exit("check_layering: no ZV_FOLDERS in CMakeLists.txt")
    return m.group(1).split()


def folder_of(path, folders):
    best = None
    for f in folders:
        if path == f or path.startswith(f + "/"):
            if best is None or len(f) > len(best):
                best = f
    return best


def is_test_code(rel):
    return bool(TEST_SUPPORT.search(rel)) or "/testing/" in "/" + rel


def check(root):
    folders = folder_order(root)
    rank = {f: i for i, f in enumerate(folders)}
    problems = []
    for f in folders:
        base = os.path.join(root, f)
        if not os.path.isdir(base):
            continue
        for dirpath, _, files in os.walk(base):
            for name in files:
                if not name.endswith((".h", ".hpp", ".cpp", ".c")):
                    continue
                full = os.path.join(dirpath, name)
                rel = os.path.relpath(full, root)
                if folder_of(rel, folders) != f:
                    continue  # a nested folder of its own (platform/core in platform)
                text = open(full, encoding="utf-8", errors="replace").read()
                for inc in INCLUDE.findall(text):
                    g = folder_of(inc, folders)
                    if g is None or g == f:
                        continue
                    line = text[:text.find('"' + inc + '"')].count("\n") + 1
                    where = f"{rel}:{line}: includes {inc}"
                    if rank[g] > rank[f] and not (g == "testing" and is_test_code(rel)):
                        if f"{rel} -> {g}" in KNOWN_UPWARD:
                            continue
                        problems.append(f"{where} ({g}/ comes after {f}/)")
                    elif (f in SCREEN_FOLDERS and g in SCREEN_FOLDERS and not is_test_code(rel)
                          and f"{f} -> {g}" not in KNOWN_SCREEN_EDGES):
                        problems.append(f"{where} (screen folder {f}/ includes screen folder {g}/)")
    return problems


# The folders the table in docs/ARCHITECTURE.md leaves out: test peers and tools.
UNTABLED = {"testing", "bench", "fuzz"}
TABLE_ROW = re.compile(r"^\|\s*`([a-z/]+)/`\s*\|(.*)$", re.M)


def included_folders(root, folder, folders, endings=(".h", ".hpp", ".cpp", ".c")):
    """The other folders that a folder's production files (no tests, no test support) include."""
    found = set()
    for dirpath, _, files in os.walk(os.path.join(root, folder)):
        for name in files:
            if not name.endswith(endings):
                continue
            rel = os.path.relpath(os.path.join(dirpath, name), root)
            if folder_of(rel, folders) != folder or is_test_code(rel):
                continue
            text = open(os.path.join(dirpath, name), encoding="utf-8", errors="replace").read()
            for inc in INCLUDE.findall(text):
                g = folder_of(inc, folders)
                if g and g != folder:
                    found.add(g)
    return found


def direct_dependencies(root, folders):
    """Each folder's production code: the folders it includes."""
    return {f: included_folders(root, f, folders) for f in folders if os.path.isdir(os.path.join(root, f))}


def check_table(root):
    """The folder table of docs/ARCHITECTURE.md (between the layering markers) names,
    in the build's order, every folder and exactly the folders its code includes."""
    folders = folder_order(root)
    doc = open(os.path.join(root, "docs", "ARCHITECTURE.md"), encoding="utf-8").read()
    m = re.search(r"<!-- layering:begin -->(.*?)<!-- layering:end -->", doc, re.S)
    if not m:
        return ["docs/ARCHITECTURE.md: no folder table between the layering markers"]
    rows = [(f, set(re.findall(r"`([a-z/]+)/`", d))) for f, d in TABLE_ROW.findall(m.group(1))]
    problems = []
    actual = direct_dependencies(root, folders)
    expected_order = [f for f in folders if f in actual and f not in UNTABLED]
    if [f for f, _ in rows] != expected_order:
        problems.append("docs/ARCHITECTURE.md: the folder table is not the build's folder order: "
                        + " ".join(expected_order))
    for f, listed in rows:
        if f not in actual:
            continue
        missing = actual[f] - listed
        extra = listed - actual[f]
        if missing:
            problems.append(f"docs/ARCHITECTURE.md: {f}/ also includes {' '.join(sorted(missing))}")
        if extra:
            problems.append(f"docs/ARCHITECTURE.md: {f}/ no longer includes {' '.join(sorted(extra))}")
    return problems


MODULE = re.compile(r"zv_module\(NAME\s+(\S+)(.*?)\)\s*$", re.S | re.M)
SECTION = re.compile(r"\b(DEPS|PRIVATE_DEPS|TEST_DEPS|TESTING_DEPS)\b")


def module_lists(root, folders):
    """folder -> (library name, {section: [targets]}) for the folders made by zv_module()."""
    out = {}
    for f in folders:
        path = os.path.join(root, f, "CMakeLists.txt")
        if not os.path.exists(path):
            continue
        text = re.sub(r"#[^\n]*", "", open(path, encoding="utf-8").read())
        m = MODULE.search(text)
        if not m:
            continue
        parts = SECTION.split(m.group(2))
        sections = {k: v.split() for k, v in zip(parts[1::2], parts[2::2])}
        out[f] = (m.group(1), sections)
    return out


def check_deps(root):
    """DEPS and PRIVATE_DEPS name exactly the folders the production code includes."""
    folders = folder_order(root)
    modules = module_lists(root, folders)
    folder_of_lib = {lib: f for f, (lib, _) in modules.items()}
    actual = direct_dependencies(root, folders)
    problems = []
    for f, (lib, sections) in modules.items():
        public = {folder_of_lib[t] for t in sections.get("DEPS", []) if t in folder_of_lib}
        private = {folder_of_lib[t] for t in sections.get("PRIVATE_DEPS", []) if t in folder_of_lib}
        shown = included_folders(root, f, folders, (".h", ".hpp"))
        where = f"{f}/CMakeLists.txt"
        for g in sorted(actual.get(f, set()) - public - private):
            problems.append(f"{where}: {lib} includes {g}/ but does not name {modules[g][0]} in DEPS")
        for g in sorted((public | private) - actual.get(f, set())):
            problems.append(f"{where}: {lib} names {modules[g][0]} but includes nothing of {g}/")
        for g in sorted(private & shown):
            problems.append(f"{where}: {lib}'s headers include {g}/, so {modules[g][0]} belongs in DEPS")
        for g in sorted((public - shown) & actual.get(f, set())):
            problems.append(f"{where}: only {lib}'s sources include {g}/: {modules[g][0]} belongs in PRIVATE_DEPS")
    return problems


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else ROOT
    problems = check(root) + check_table(root) + check_deps(root)
    for p in problems:
        print(p)
    if problems:
        print(f"check_layering: {len(problems)} problem(s) with the folder layering", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
