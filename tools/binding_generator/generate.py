#!/usr/bin/env python3
"""Generates the script interface from its declaration.

    generate.py --api DIR --out DIR [--name bind_Lua] [--instance PREFIX[:ENTRY]]... [--test-hooks]
                [--plan | --units NAME,...]
    generate.py --api DIR --reference DIR [--check]

Reads DIR/module.bind (family order, class registration order, whole-module figures) when present and
every other DIR/*.bind as one API family; checks the counts each family states; writes NAME.h (the exported
functions of every instance), one body NAME_<unit>.cpp per unit (the core, then each family's units) and
one NAME_<prefix>_<unit>.cpp per instance and unit, which compiles the body under the instance's prefix.
Files whose content did not change are left alone, so the build compiles only what changed; NAME.stamp
marks the run.

--plan prints the units, one per line, and writes nothing: the build learns its sources from it. --units
refuses to write another set of units than the one the build was planned with.

--reference writes the script API reference into DIR: one Markdown page per family and the index README.md.
With --check it writes nothing and fails, naming the pages, when DIR does not hold exactly that reference.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from declaration import DeclarationError, Module, read_family, read_module  # noqa: E402
from model import build_types  # noqa: E402
from reference import REGENERATE, pages  # noqa: E402
from units import Interface, Units  # noqa: E402


def family_counts(family):
    methods = 0
    for c in family.classes:
        methods += len({m.name for m in c.methods}) + (5 if c.is_list else 0)
    return {
        "classes": len(family.classes),
        "functions": len({f.name for f in family.functions}),
        "getters": sum(len(c.members) + len(c.statics) for c in family.classes),
        "setters": sum(len(c.members) for c in family.classes),
        "methods": methods,
        "statics": sum(len(c.statics) for c in family.classes),
        "constructible": sum(1 for c in family.classes if c.constructors or c.is_list),
        "constants": sum(len(g.constants) for g in family.constant_groups),
        "variables": len(family.variables),
    }


def totals(families):
    result = {}
    for family in families:
        for what, n in family_counts(family).items():
            result[what] = result.get(what, 0) + n
    return result


def check_counts(families):
    for family in families:
        counts = family_counts(family)
        if family.expect_where is None:
            raise DeclarationError(f"{family.path}: the family states no 'expect' counts")
        for what, expected in family.expect.items():
            if what not in counts:
                raise DeclarationError(f"{family.expect_where}: unknown count '{what}'")
            if counts[what] != expected:
                raise DeclarationError(
                    f"{family.expect_where}: family {family.name} declares {counts[what]} {what}, expected {expected}"
                )
        missing = sorted(set(counts) - set(family.expect))
        if missing:
            raise DeclarationError(f"{family.expect_where}: 'expect' lacks {', '.join(missing)}")


def check_module_counts(module, families):
    """The figures of module.bind's 'expect' line hold for the whole interface already."""
    counts = totals(families)
    for what, expected in module.expect.items():
        if what not in counts:
            raise DeclarationError(f"{module.expect_where}: unknown count '{what}'")
        if counts[what] != expected:
            raise DeclarationError(f"{module.expect_where}: the interface declares {counts[what]} {what}, expected {expected}")


def check_module_names(families):
    """Constants, classes and functions share the module table, and a variable is read only where the table
    has no field of its name: every name is used once."""
    seen = {}

    def claim(name, what, where):
        if name in seen:
            raise DeclarationError(f"{where}: {what} {name} reuses the name of the {seen[name]}")
        seen[name] = f"{what} at {where}"

    for family in families:
        for group in family.constant_groups:
            for c in group.constants:
                claim(c.name, "constant", c.where)
    for family in families:
        for c in family.classes:
            claim(c.bound, "class", c.where)
    for family in families:
        functions = {}
        for f in family.functions:
            functions.setdefault(f.name, f.where)
        for name, where in functions.items():
            claim(name, "function", where)
    for family in families:
        for v in family.variables:
            claim(v.name, "variable", v.where)


def check_order(module, families):
    if not module.order:
        return
    declared = [c for f in families for c in f.classes]
    for c in declared:
        if c.bound not in module.order:
            raise DeclarationError(f"{c.where}: class {c.bound} is missing from the registration order")
    if len(set(module.order)) != len(module.order):
        raise DeclarationError("module.bind: a class appears twice in the registration order")


def summary(module, families):
    parts = []
    for what, n in totals(families).items():
        target = module.targets.get(what)
        parts.append(f"{n}/{target} {what}" if target is not None else f"{n} {what}")
    return ", ".join(parts)


def write(path, text):
    """Leaves a file that already holds text untouched: the build then sees no change and compiles nothing again."""
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, path)


def remove_stale(out, name, files):
    """Removes the units of an earlier cut that this run did not write."""
    for existing in os.listdir(out):
        earlier = existing == name + ".cpp" or existing.startswith(name + "_") and existing.endswith(".cpp")
        if earlier and existing not in files:
            os.remove(os.path.join(out, existing))


def check_reference(folder, expected):
    """The pages of folder that differ from the expected ones, are missing or are left over, as text; empty
    when the folder holds exactly the expected reference."""
    problems = []
    present = sorted(f for f in os.listdir(folder) if f.endswith(".md")) if os.path.isdir(folder) else []
    for name, text in expected.items():
        try:
            with open(os.path.join(folder, name), encoding="utf-8") as f:
                if f.read() != text:
                    problems.append(f"{name} differs")
        except OSError:
            problems.append(f"{name} is missing")
    problems += [f"{name} is not generated" for name in present if name not in expected]
    return ", ".join(problems)


def write_reference(folder, expected):
    os.makedirs(folder, exist_ok=True)
    for name, text in expected.items():
        write(os.path.join(folder, name), text)
    for name in os.listdir(folder):
        if name.endswith(".md") and name not in expected:
            os.remove(os.path.join(folder, name))


def main(argv):
    parser = argparse.ArgumentParser(description="Generates the script interface from its declaration.")
    parser.add_argument("--api", action="append", required=True, help="a declaration file or a folder of them")
    parser.add_argument("--out", help="folder the generated files go to")
    parser.add_argument("--name", default="bind_Lua", help="name of the generated unit")
    parser.add_argument("--instance", action="append", default=[], help="PREFIX[:MODULE_ENTRY], once per instance")
    parser.add_argument("--test-hooks", action="store_true", help="export the registry sizes for tests")
    parser.add_argument("--quiet", action="store_true")
    parser.add_argument("--plan", action="store_true", help="print the units and write nothing")
    parser.add_argument("--units", help="the units the build expects, separated by commas")
    parser.add_argument("--reference", help="folder the script API reference goes to")
    parser.add_argument("--check", action="store_true", help="with --reference: compare, write nothing")
    args = parser.parse_args(argv)
    if args.out is None and args.reference is None and not args.plan:
        parser.error("the generated files need --out, the reference --reference")
    instances = [tuple(i.split(":", 1)) if ":" in i else (i, None) for i in args.instance] or [("gen_", None)]

    try:
        module, paths = Module(), []
        for api in args.api:
            names = [os.path.join(api, f) for f in sorted(os.listdir(api))] if os.path.isdir(api) else [api]
            for path in names:
                if os.path.basename(path) == "module.bind":
                    module = read_module(path)
                elif path.endswith(".bind"):
                    paths.append(path)
        families = [read_family(p) for p in paths]
        by_name = {f.name: f for f in families}
        if len(by_name) != len(families):
            raise DeclarationError("two declaration files name the same family")
        if module.families:
            unknown = [f.name for f in families if f.name not in module.families]
            if unknown:
                raise DeclarationError(f"module.bind: family {unknown[0]} is not in the family order")
            families = [by_name[name] for name in module.families if name in by_name]
        check_counts(families)
        check_module_counts(module, families)
        check_order(module, families)
        types = build_types(families)
        check_module_names(families)
        if args.reference is not None:
            expected = pages(families, types)
            if args.check:
                problems = check_reference(args.reference, expected)
                if problems:
                    print(f"binding generator: the reference in {args.reference} is out of date ({problems}): "
                          f"run {REGENERATE} from the source folder", file=sys.stderr)
                    return 1
            else:
                write_reference(args.reference, expected)
            if args.out is None:
                return 0
        units = Units(Interface(module, families, types), args.name, instances[0][1], args.test_hooks)
        if args.plan:
            print("\n".join(units.names))
            return 0
        if args.units is not None and args.units.split(",") != units.names:
            raise ValueError(
                f"the declaration now makes the units {','.join(units.names)}, not the planned {args.units}: "
                "configure the build again"
            )
        files = units.files(instances)
    except (DeclarationError, ValueError) as e:
        print(f"binding generator: {e}", file=sys.stderr)
        return 1

    os.makedirs(args.out, exist_ok=True)
    for name, text in files.items():
        write(os.path.join(args.out, name), text)
    remove_stale(args.out, args.name, files)
    with open(os.path.join(args.out, args.name + ".stamp"), "w", encoding="utf-8") as f:
        f.write("\n".join(files) + "\n")
    if not args.quiet:
        print(f"binding generator: {args.name}: {summary(module, families)}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
