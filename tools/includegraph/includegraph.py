#!/usr/bin/env python3
"""The include graph of the module folders and the layering check.

The module order is the BRIGADE_MODULES list of the top CMakeLists.txt, lowest first. Every source
and header of a module folder belongs to that module (a sub-folder that is not a module of its own
belongs to the nearest module above it). Each `#include "..."` that names a file of another module is
an edge of the graph.

Without options the tool prints the graph (each module and the modules it includes, with the number
of includes), the cycles between modules, the includes that go up the order and the included modules
that the including module's library does not link (its DEPS in brigade_module).

With --check it prints only what breaks the layering and exits with 1 when there is any: an include
that goes up the order and is not on the allow-list, or an included module whose library is not
declared. It also reports allow-list entries that no longer match an include, so the list only
shrinks.
"""

import argparse
import os
import re
import sys

SOURCE_SUFFIXES = ('.h', '.hpp', '.inl', '.c', '.cc', '.cpp', '.y', '.l')
INCLUDE_RE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_cmake_list(text, name):
    """The items of `set(<name> ...)` in a CMake file, in order (comments dropped first: they may
    hold parentheses)."""
    text = re.sub(r'#[^\n]*', '', text)
    m = re.search(r'set\(\s*' + re.escape(name) + r'\b(.*?)\)', text, re.S)
    return m.group(1).split() if m else []


def module_order(root):
    with open(os.path.join(root, 'CMakeLists.txt'), encoding='utf-8') as f:
        text = f.read()
    order = read_cmake_list(text, 'BRIGADE_MODULES')
    if not order:
        sys.exit('includegraph: no BRIGADE_MODULES list in CMakeLists.txt')
    return order


def library_of(root, modules):
    """Folder -> (library target, declared dependencies) from each folder's brigade_module call.

    Sub-folders compiled into a library with SUBDIRS map to that library. Link dependencies added
    with target_link_libraries or INTERFACE_LINK_LIBRARIES anywhere in the module folders count too.
    """
    libs = {}
    deps = {}
    extra = []
    for mod in modules:
        path = os.path.join(root, mod, 'CMakeLists.txt')
        if not os.path.exists(path):
            continue
        with open(path, encoding='utf-8') as f:
            text = re.sub(r'#[^\n]*', '', f.read())
        for call in re.finditer(r'brigade_module\((.*?)\)', text, re.S):
            words = call.group(1).split()
            target = words[0]
            section = None
            declared = []
            subdirs = []
            for w in words[1:]:
                if w in ('DEPS', 'LIBS', 'SUBDIRS'):
                    section = w
                elif section == 'DEPS':
                    declared.append(w)
                elif section == 'SUBDIRS':
                    subdirs.append(w)
            libs[mod] = target
            deps.setdefault(target, set()).update(declared)
            for sub in subdirs:
                folder = os.path.normpath(os.path.join(mod, sub))
                libs.setdefault(folder, target)
        for call in re.finditer(r'target_link_libraries\(\s*(\w+)\s+(?:PUBLIC|PRIVATE|INTERFACE)?(.*?)\)', text, re.S):
            extra.append((call.group(1), call.group(2).split()))
        for call in re.finditer(r'set_property\(\s*TARGET\s+(\w+)\s+APPEND\s+PROPERTY\s+INTERFACE_LINK_LIBRARIES(.*?)\)', text, re.S):
            extra.append((call.group(1), call.group(2).split()))
    for target, more in extra:
        deps.setdefault(target, set()).update(w for w in more if w not in ('PUBLIC', 'PRIVATE', 'INTERFACE'))
    return libs, deps


def closure(deps, target):
    seen = set()
    todo = [target]
    while todo:
        t = todo.pop()
        for d in deps.get(t, ()):
            if d not in seen:
                seen.add(d)
                todo.append(d)
    return seen


def scan(root, order):
    """(module of each file, list of (file, line, header, from module, to module))."""
    # The deepest listed folder that holds a file is its module: a folder compiled into another
    # module's library but listed on its own (KXLIB/Graph3D/Disp) is a module of its own, an unlisted
    # sub-folder (KXLIB/Core/Base) belongs to the module above it.
    by_depth = sorted(order, key=lambda m: -len(m))

    def module_of(rel):
        for mod in by_depth:
            if rel.startswith(mod + '/'):
                return mod
        return None

    tops = sorted({m.split('/')[0] for m in order})
    edges = []
    unlisted = set()
    for top in tops:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if not name.endswith(SOURCE_SUFFIXES):
                    continue
                rel = os.path.relpath(os.path.join(dirpath, name), root)
                src = module_of(rel)
                if src is None:
                    unlisted.add(os.path.dirname(rel))
                    continue
                with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE_RE.match(line)
                        if not m:
                            continue
                        header = m.group(1)
                        if not os.path.exists(os.path.join(root, header)):
                            continue  # generated, a system header or relative to the file
                        dst = module_of(header)
                        if dst is None:
                            unlisted.add(os.path.dirname(header))
                        if dst and dst != src:
                            edges.append((rel, number, header, src, dst))
    return edges, sorted(unlisted)


def cycles(modules, graph):
    """Strongly connected components of more than one module (Tarjan), in module order."""
    index = {}
    low = {}
    stack = []
    on = set()
    out = []
    counter = [0]

    def visit(v):
        index[v] = low[v] = counter[0]
        counter[0] += 1
        stack.append(v)
        on.add(v)
        for w in sorted(graph.get(v, ())):
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            comp = []
            while True:
                w = stack.pop()
                on.discard(w)
                comp.append(w)
                if w == v:
                    break
            if len(comp) > 1:
                out.append(comp)

    sys.setrecursionlimit(10000)
    for v in modules:
        if v not in index:
            visit(v)
    rank = {m: i for i, m in enumerate(modules)}
    out = [sorted(c, key=rank.get) for c in out]
    return sorted(out, key=lambda c: rank[c[0]])


def read_allow(path):
    allowed = set()
    if path and os.path.exists(path):
        with open(path, encoding='utf-8') as f:
            for line in f:
                line = line.split('#', 1)[0].strip()
                if line:
                    parts = line.split()
                    if len(parts) != 2:
                        sys.exit('includegraph: %s: expected "<file> <included header>": %s' % (path, line))
                    allowed.add((parts[0], parts[1]))
    return allowed


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--root', default=os.path.normpath(os.path.join(os.path.dirname(__file__), '..', '..')))
    parser.add_argument('--allow', help='allow-list of upward includes ("<file> <header>" a line)')
    parser.add_argument('--check', action='store_true', help='report only what breaks the layering; exit 1 on any')
    args = parser.parse_args()
    root = os.path.abspath(args.root)
    allow_path = args.allow or os.path.join(root, 'cmake', 'LayeringAllowed.txt')

    order = module_order(root)
    rank = {m: i for i, m in enumerate(order)}
    edges, unlisted = scan(root, order)
    libs, deps = library_of(root, order)
    allowed = read_allow(allow_path)

    upward = [e for e in edges if rank[e[4]] > rank[e[3]]]
    # An include on the allow-list needs no declared link: the allowed includes are the ones whose
    # modules still call each other, which CMake links as cyclic static libraries where declared.
    missing = {}
    for rel, number, header, src, dst in edges:
        a, b = libs.get(src), libs.get(dst)
        if a and b and a != b and b not in deps.get(a, ()) and (rel, header) not in allowed:
            missing.setdefault((src, dst), (rel, number, header, a, b))

    if args.check:
        failures = 0
        used = set()
        for rel, number, header, src, dst in upward:
            if (rel, header) in allowed:
                used.add((rel, header))
                continue
            print('%s:%d: error: %s includes "%s" of %s, which is above it in the module order (BRIGADE_MODULES)'
                  % (rel, number, src, header, dst))
            failures += 1
        for (src, dst), (rel, number, header, a, b) in sorted(missing.items()):
            print('%s:%d: error: %s includes "%s" of %s, but its library %s does not declare %s in its DEPS'
                  % (rel, number, src, header, dst, a, b))
            failures += 1
        for rel, header in sorted(allowed - used):
            print('%s: error: the allow-list names "%s %s", which is no longer an upward include: remove it'
                  % (os.path.relpath(allow_path, root), rel, header))
            failures += 1
        for folder in unlisted:
            print('%s: error: a folder with sources that is in no module of BRIGADE_MODULES' % folder)
            failures += 1
        if failures:
            print('Layering check: %d error(s). A folder includes only folders below it in BRIGADE_MODULES.' % failures)
            return 1
        return 0

    graph = {}
    counts = {}
    for rel, number, header, src, dst in edges:
        graph.setdefault(src, set()).add(dst)
        counts[(src, dst)] = counts.get((src, dst), 0) + 1
    print('Module include graph (%d modules, lowest first; "^" marks a module above the includer):' % len(order))
    for mod in order:
        outs = sorted(graph.get(mod, ()), key=rank.get)
        listed = ', '.join('%s%s (%d)' % ('^' if rank[d] > rank[mod] else '', d, counts[(mod, d)]) for d in outs)
        print('  %s -> %s' % (mod, listed or '-'))
    found = cycles(order, graph)
    print()
    print('Cycles between modules: %d' % len(found))
    for i, comp in enumerate(found, 1):
        print('  %d. %s' % (i, ', '.join(comp)))
    print()
    print('Includes up the module order: %d' % len(upward))
    for rel, number, header, src, dst in upward:
        mark = ' (allowed)' if (rel, header) in allowed else ''
        print('  %s:%d: %s -> %s "%s"%s' % (rel, number, src, dst, header, mark))
    print()
    print('Included modules whose library is not declared in DEPS: %d' % len(missing))
    for (src, dst), (rel, number, header, a, b) in sorted(missing.items()):
        print('  %s (%s) -> %s (%s), first at %s:%d' % (src, a, dst, b, rel, number))
    if unlisted:
        print()
        print('Folders with sources outside every module: %s' % ', '.join(unlisted))
    return 0


if __name__ == '__main__':
    sys.exit(main())
