#!/usr/bin/env python3
"""Build benchmark of the script interface at its full size; run by hand, not by CI.

Writes a synthetic declaration with the figures of the finished interface (163 classes of which 17 inline,
8 non-copyable and 29 lists, 846 functions, 745 methods, 228 getters, 198 setters, 30 statics, 78
constructible classes, 682 constants) in the proportions of its four families, over synthetic engine headers
that include what the real families will (GLFW, OpenAL, Bullet, Dear ImGui, Recast/Detour). It generates the
units with tools/binding_generator and builds both instances' units with ninja, with the compiler and flags
the configured build uses for its own generated units, and reports:

  1. the full build of every unit with -j JOBS (all cores by default);
  2. for each family, the rebuild after one function is added to its declaration (generator run included).

    bench/binding_build.py [--build DIR] [--jobs N] [--keep DIR]

Targets: the full build under 60 s wall time, a one-family change under 20 s.
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
GENERATOR = os.path.join(ROOT, "tools", "binding_generator", "generate.py")
RUNTIME = os.path.join(ROOT, "binding", "api", "runtime.bind")
FULL_TARGET, FAMILY_TARGET = 60.0, 20.0

# name, class prefix, classes, lists, inline, non-copyable, functions, methods (five per list included),
# members, statics, constructible (lists included), constants, the libraries the family's headers include.
FAMILIES = [
    ("foundation_math", "F", 25, 10, 8, 0, 262, 68, 27, 18, 22, 170, ["cmath", "cstdio"]),
    ("rendering", "R", 52, 10, 8, 0, 198, 115, 69, 12, 21, 240, ["GLFW/glfw3.h"]),
    ("scene", "S", 43, 7, 1, 6, 64, 385, 52, 0, 19, 110, ["btBulletDynamicsCommon.h"]),
    ("input_tools", "I", 43, 2, 0, 2, 322, 177, 50, 0, 16, 162, ["imgui.h", "AL/al.h", "AL/alc.h", "DetourCrowd.h"]),
]
LIBRARY_INCLUDES = ["/usr/include/bullet", "/usr/include/imgui", "/usr/include/recastnavigation"]

SCALARS = ["float", "int", "bool", "uint32_t", "double", "uint16_t", "size_t", "int64_t"]
DEFAULTS = {"float": "0.5f", "int": "1", "bool": "true", "uint32_t": "7", "double": "2.0", "uint16_t": "3",
            "size_t": "4", "int64_t": "-1"}


class Cls:
    def __init__(self, name, storage, family):
        self.name = name
        self.storage = storage  # inline, heap, noncopyable, list
        self.family = family
        self.element = None  # lists: the element's C++ spelling
        self.members = []  # (C++ type, name)
        self.statics = []
        self.constructors = []  # parameter lists
        self.methods = []  # (result, name, parameters)
        self.arithmetic = False

    @property
    def cpp(self):
        return f"std::vector<{self.element}>" if self.storage == "list" else f"sy::{self.name}"


class Synthetic:
    """A family-by-family declaration and the engine header each family's declaration includes."""

    def __init__(self, seed=1):
        self.rng = random.Random(seed)
        self.classes = []  # every class so far, in order
        self.families = []  # (name, bind text, header text)

    # -- types for parameters and results

    def usable(self, copyable=True):
        return [c for c in self.classes if c.storage != "list" and (not copyable or c.storage != "noncopyable")]

    def parameter(self, k):
        """A parameter's spelling, and its scalar type when it is one (it may then take a default)."""
        r = self.rng.random()
        classes = self.usable(copyable=False)
        lists = [c for c in self.classes if c.storage == "list"]
        if r < 0.45 or not classes:
            t = self.rng.choice(SCALARS)
            return f"{t} a{k}", t
        if r < 0.55:
            return (f"const char *a{k}" if self.rng.random() < 0.5 else f"const std::string &a{k}"), None
        if r < 0.6 and lists:
            return f"const {self.rng.choice(lists).cpp} &a{k}", None
        c = self.rng.choice(classes)
        if c.storage == "noncopyable":
            return f"sy::{c.name} &a{k}", None
        form = self.rng.choice(["const &", "&", "value"])
        if form == "value":
            return f"sy::{c.name} a{k}", None
        return f"{'const ' if form == 'const &' else ''}sy::{c.name} &a{k}", None

    def parameters(self, count, defaults=True):
        """count parameters: some signatures end with an out-parameter, others with scalars that take defaults.
        Overloads take no defaults, so that the engine's own overloads stay unambiguous."""
        params = [self.parameter(k) for k in range(count)]
        spellings = [p for p, _ in params]
        if self.rng.random() < 0.1:
            return spellings + [f"out float &o{count}"]
        wanted = self.rng.choice([0, 0, 0, 1, 2]) if defaults else 0
        for k in range(count - 1, count - 1 - wanted, -1):
            if k < 0 or params[k][1] is None:
                break
            spellings[k] += f" = {DEFAULTS[params[k][1]]}"
        return spellings

    def result(self):
        r = self.rng.random()
        copyable = self.usable()
        if r < 0.3:
            return "void"
        if r < 0.6 or not copyable:
            return self.rng.choice(SCALARS)
        if r < 0.68:
            return self.rng.choice(["std::string", "const char *"])
        c = self.rng.choice(self.usable(copyable=False))
        if c.storage == "noncopyable":
            return f"sy::{c.name} &"
        return self.rng.choice([f"sy::{c.name}", f"sy::{c.name}", f"const sy::{c.name} &", f"sy::{c.name} *"])

    # -- one family

    def family(self, name, prefix, classes, lists, inline, noncopyable, functions, methods, members, statics,
               constructible, constants, libraries):
        rng = self.rng
        own = []
        kinds = ["inline"] * inline + ["noncopyable"] * noncopyable + ["list"] * lists
        kinds += ["heap"] * (classes - len(kinds))
        for k, storage in enumerate(kinds):
            c = Cls(f"{prefix}{k}{'List' if storage == 'list' else ''}", storage, name)
            if storage == "list":
                taken = {x.element for x in self.classes if x.storage == "list"}
                choices = [s for s in ("int", "uint16_t", "uint32_t", "std::string", "float") if s not in taken]
                choices += [f"sy::{e.name}" for e in self.usable() if f"sy::{e.name}" not in taken]
                c.element = rng.choice(choices)
            own.append(c)
            self.classes.append(c)
        plain = [c for c in own if c.storage != "list"]
        # Members: inline classes hold up to four floats; the others scalars, texts and value classes.
        inline_classes = [c for c in plain if c.storage == "inline"]
        budget = members
        for n, c in enumerate(inline_classes):
            count = min(rng.choice([2, 3, 3, 4]), budget - (len(inline_classes) - n - 1))
            c.members = [("float", m) for m in ("x", "y", "z", "w")[: max(1, count)]]
            budget -= len(c.members)
            c.arithmetic = rng.random() < 0.7
        left = budget
        others = [c for c in plain if c.storage != "inline"]
        for n in range(max(0, left)):
            c = others[n % len(others)]
            values = [v for v in self.usable() if v.storage == "inline" and v is not c]
            t = rng.choice(SCALARS + ["std::string"] + [f"sy::{v.name}" for v in values[-6:]])
            c.members.append((t, f"m{len(c.members)}"))
        for n in range(statics):
            c = inline_classes[n % len(inline_classes)]
            c.statics.append(f"K{len(c.statics)}")
        for c in [c for c in plain if c.storage != "list"][: constructible - lists]:
            for count in sorted(rng.sample(range(0, 5), rng.choice([1, 2, 3]))):
                c.constructors.append(self.parameters(count, defaults=False))
        declared = methods - 5 * lists
        for n in range(declared):
            c = plain[n % len(plain)]
            count = rng.choice([0, 1, 1, 2, 2, 3, 4])
            c.methods.append((self.result(), f"M{n}", self.parameters(count)))
            if rng.random() < 0.15:  # an overload
                c.methods.append((self.result(), f"M{n}", self.parameters(count + 1, defaults=False)))
        fns = []
        for n in range(functions):
            fns.append((self.result(), f"{prefix}_Function{n}", self.parameters(rng.choice([0, 1, 2, 2, 3, 3, 4, 5]))))
            if rng.random() < 0.15:
                count = len(fns[-1][2]) + 1
                fns.append((self.result(), f"{prefix}_Function{n}", self.parameters(count, defaults=False)))
        self.families.append((name, self.bind(name, prefix, own, fns, constants), self.header(name, own, fns, libraries)))

    def bind(self, name, prefix, own, functions, constants):
        lines = [f"family {name}", f'include "synthetic/{name}.h"', "namespace sy", ""]
        counted = {"getters": 0, "setters": 0, "methods": 0, "statics": 0, "constructible": 0}
        for c in own:
            flags = {"inline": " : inline", "noncopyable": " : noncopyable", "list": " : list", "heap": ""}[c.storage]
            lines.append(f"class {c.name} = {c.cpp}{flags}")
            for t, m in c.members:
                lines.append(f"\tmember {t} {m}")
            for s in c.statics:
                lines.append(f"\tstatic sy::{c.name} {s} = sy::{c.name}::{s}")
            for params in c.constructors:
                lines.append(f"\tconstructor({', '.join(params)})")
            for result, m, params in c.methods:
                lines.append(f"\tmethod {result} {m}({', '.join(params)})")
            if c.arithmetic:
                for op in "+-*/":
                    lines.append(f"\toperator sy::{c.name} {op}(const sy::{c.name} &v)")
                    lines.append(f"\toperator sy::{c.name} {op}(float k)")
                lines.append(f"\toperator bool ==(const sy::{c.name} &v)")
            lines.append("")
            counted["getters"] += len(c.members) + len(c.statics)
            counted["setters"] += len(c.members)
            counted["methods"] += len({m for _, m, _ in c.methods}) + (5 if c.storage == "list" else 0)
            counted["statics"] += len(c.statics)
            counted["constructible"] += 1 if c.constructors or c.storage == "list" else 0
        for result, fn, params in functions:
            lines.append(f"function {result} {fn}({', '.join(params)})")
        lines.append("")
        lines.append(f"constants {prefix}Constant")
        lines += [f"\t{prefix}C_{k} {k * 3}" for k in range(constants)]
        lines.append("")
        counts = " ".join(f"{k} {v}" for k, v in counted.items())
        functions_named = len({fn for _, fn, _ in functions})
        lines.append(f"expect classes {len(own)} functions {functions_named} {counts} constants {constants} variables 0")
        return "\n".join(lines) + "\n"

    def header(self, name, own, functions, libraries):
        lines = ["#pragma once", ""]
        lines += [f"#include <{h}>" for h in libraries + ["cstdint", "functional", "string", "vector"]]
        for earlier, _, _ in self.families:
            lines.append(f'#include "synthetic/{earlier}.h"')
        lines += ["", "namespace sy {", ""]
        for c in own:
            if c.storage != "list":
                lines.append(f"struct {c.name};")
        for c in own:
            if c.storage == "list":
                continue
            lines.append(f"struct {c.name} {{")
            for t, m in c.members:
                lines.append(f"\t{t} {m}{{}};")
            for s in c.statics:
                lines.append(f"\tstatic const {c.name} {s};")
            if c.storage == "noncopyable":
                lines.append(f"\t{c.name}(const {c.name} &) = delete;")
                lines.append(f"\t{c.name} &operator=(const {c.name} &) = delete;")
            if c.constructors or c.storage == "noncopyable":
                lines.append(f"\t{c.name}();")
            for params in c.constructors:
                if params:
                    lines.append(f"\t{c.name}({cpp_params(params)});")
            for result, m, params in c.methods:
                lines.append(f"\t{result} {m}({cpp_params(params)});")
            lines.append("\tint Added(int v); // not bound yet: the rebuild benchmark binds it")
            lines.append("};")
            if c.arithmetic:
                for op in "+-*/":
                    lines.append(f"{c.name} operator{op}(const {c.name} &a, const {c.name} &b);")
                    lines.append(f"{c.name} operator{op}(const {c.name} &a, float k);")
                lines.append(f"bool operator==(const {c.name} &a, const {c.name} &b);")
            lines.append("")
        for result, fn, params in functions:
            lines.append(f"{result} {fn}({cpp_params(params)});")
        lines.append("// Not bound yet: the rebuild benchmark adds it to the family's declaration.")
        lines.append(f"int {name}_Added(int v, float w = 0.5f);")
        lines += ["", "} // namespace sy", ""]
        return "\n".join(lines)

    def module(self):
        order = " ".join(c.name for c in self.classes)
        return f"families runtime {' '.join(n for n, _, _ in self.families)}\norder {order}\n"


def cpp_params(params):
    """The C++ spelling of declared parameters: without out and with the defaults kept."""
    return ", ".join(p.removeprefix("out ") for p in params)


def compile_command(build):
    """The compiler and flags the configured build uses for its own generated units."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    for entry in entries:
        if entry["file"].endswith("bind_Lua_gen_core.cpp"):
            words = entry["command"].split()
            kept, skip = [], False
            for w in words:
                if skip:
                    skip = False
                elif w in ("-o", "-c"):
                    skip = True
                else:
                    kept.append(w)
            return kept
    sys.exit("binding_build: no generated unit in the build's compile_commands.json; build the project first")


def plan(api, out):
    run = subprocess.run(
        [sys.executable, GENERATOR, "--api", RUNTIME, "--api", api, "--out", out, "--plan"],
        capture_output=True, text=True,
    )
    if run.returncode:
        sys.exit(run.stderr)
    return run.stdout.split()


def write_ninja(work, api, out, compiler, units):
    generated = [os.path.join(out, f"bind_Lua_{u}.cpp") for u in units] + [os.path.join(out, "bind_Lua.h")]
    instance_files = [(p, u, os.path.join(out, f"bind_Lua_{p}_{u}.cpp")) for p in ("gen", "qv_lua") for u in units]
    inputs = [os.path.join(api, f) for f in sorted(os.listdir(api))] + [RUNTIME]
    generate = (
        f"{sys.executable} {GENERATOR} --api {RUNTIME} --api {api} --out {out} --instance gen_:luaopen_quorvel "
        f"--instance qv_lua_ --units {','.join(units)} --quiet"
    )
    lines = [
        "rule generate",
        f"  command = {generate}",
        "  restat = 1",
        "rule cxx",
        f"  command = /usr/bin/time -f '%U %S' -o $out.time {' '.join(compiler)} -MD -MF $out.d -o $out -c $in",
        "  deps = gcc",
        "  depfile = $out.d",
        f"build {out}/bind_Lua.stamp | {' '.join(generated + [f for _, _, f in instance_files])}: generate {' '.join(inputs)}",
    ]
    for prefix, unit, source in instance_files:
        lines.append(f"build obj/{prefix}_{unit}.o: cxx {source} || {out}/bind_Lua.stamp")
    with open(os.path.join(work, "build.ninja"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


def ninja(work, jobs):
    start = time.monotonic()
    run = subprocess.run(["ninja", "-C", work, "-j", str(jobs)], capture_output=True, text=True)
    elapsed = time.monotonic() - start
    if run.returncode:
        sys.exit(run.stdout[-4000:] + run.stderr[-2000:])
    return elapsed


def compile_times(work):
    """The processor time (user and system) each compilation took, in seconds, by object."""
    times = {}
    objects = os.path.join(work, "obj")
    for name in os.listdir(objects):
        if name.endswith(".time"):
            with open(os.path.join(objects, name), encoding="utf-8") as f:
                times[name[: -len(".time")]] = sum(float(v) for v in f.read().split())
    return times


def count_lines(out, units):
    total = 0
    for u in units:
        with open(os.path.join(out, f"bind_Lua_{u}.cpp"), encoding="utf-8") as f:
            total += f.read().count("\n")
    return total


def rebuild(work, api, out, compiler, jobs, family, change):
    """Adds a function at the end of the family's declaration, or a method to its first class, and rebuilds;
    gives the time and how many of the family's units changed."""
    path = os.path.join(api, f"{family}.bind")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    head, _, expect = text.rpartition("expect classes ")
    what = "functions" if change == "function" else "methods"
    words = expect.split()
    count = int(words[words.index(what) + 1])
    expect = expect.replace(f"{what} {count} ", f"{what} {count + 1} ", 1)
    if change == "function":
        head += f"function int {family}_Added(int v, float w = 0.5f)\n"
    else:
        first = head.index("\n", head.index("\nclass ") + 1)
        head = head[: first + 1] + "\tmethod int Added(int v)\n" + head[first + 1 :]
    before = {}
    for name in os.listdir(out):
        with open(os.path.join(out, name), encoding="utf-8") as f:
            before[name] = f.read()
    with open(path, "w", encoding="utf-8") as f:
        f.write(head + "expect classes " + expect)
    units = plan(api, out)
    write_ninja(work, api, out, compiler, units)
    elapsed = ninja(work, jobs)
    changed = 0
    for u in units:
        if u == family or u.startswith(family + "_"):
            with open(os.path.join(out, f"bind_Lua_{u}.cpp"), encoding="utf-8") as f:
                changed += f.read() != before.get(f"bind_Lua_{u}.cpp")
    return elapsed, changed


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"), help="a configured and built build folder")
    parser.add_argument("--jobs", type=int, default=os.cpu_count(), help="parallel compilations (all cores)")
    parser.add_argument("--keep", help="work in this folder and leave it, instead of a temporary one")
    args = parser.parse_args(argv)
    compiler = compile_command(args.build) + [f"-I{d}" for d in LIBRARY_INCLUDES]

    work = args.keep or tempfile.mkdtemp(prefix="binding_build.")
    os.makedirs(work, exist_ok=True)
    api, out, headers = (os.path.join(work, d) for d in ("api", "generated", "include/synthetic"))
    for d in (api, out, headers, os.path.join(work, "obj")):
        os.makedirs(d, exist_ok=True)
    compiler.append(f"-I{os.path.join(work, 'include')}")

    synthetic = Synthetic()
    for family in FAMILIES:
        synthetic.family(*family)
    for name, bind, header in synthetic.families:
        with open(os.path.join(api, f"{name}.bind"), "w", encoding="utf-8") as f:
            f.write(bind)
        with open(os.path.join(headers, f"{name}.h"), "w", encoding="utf-8") as f:
            f.write(header)
    with open(os.path.join(api, "module.bind"), "w", encoding="utf-8") as f:
        f.write(synthetic.module())

    units = plan(api, out)
    write_ninja(work, api, out, compiler, units)
    full = ninja(work, args.jobs)
    lines = count_lines(out, units)
    print(f"binding_build: {len(units)} units per instance, {lines} generated lines, {2 * len(units)} compilations")
    print(f"full build, -j {args.jobs}: {full:.1f} s (target {FULL_TARGET:.0f} s)")
    times = compile_times(work)
    longest = max(times, key=times.get)
    total = sum(times.values())
    print(f"  processor time of the compilations: {total:.0f} s; the longest, {longest}, {times[longest]:.1f} s")
    print(f"  which on {os.cpu_count()} otherwise idle cores takes at least {max(times[longest], total / os.cpu_count()):.1f} s")

    # Two changes per family: a function added at the end of its declaration, which changes its last unit, and
    # a method added to its first class, which moves every cut after it and so changes every unit of the
    # family.
    worst = 0.0
    for name, _, _ in synthetic.families:
        for change in ("function", "method"):
            elapsed, changed = rebuild(work, api, out, compiler, args.jobs, name, change)
            worst = max(worst, elapsed)
            print(f"{name}: a {change} added, {changed} of its units changed per instance: {elapsed:.1f} s")
    print(f"worst one-family rebuild: {worst:.1f} s (target {FAMILY_TARGET:.0f} s)")
    if not args.keep:
        shutil.rmtree(work)
    return 0 if full < FULL_TARGET and worst < FAMILY_TARGET else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
