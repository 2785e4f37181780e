#!/usr/bin/env python3
"""What the binding generator refuses (each declaration here is wrong in one way, and the generator must
stop with a message that names the place), how it cuts its output into units, and the script API reference it
writes."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "binding_generator", "generate.py")
API = os.path.join(ROOT, "binding", "api")
RUNTIME = os.path.join(API, "runtime.bind")
FIXTURE = os.path.join(ROOT, "tests", "binding", "fixture")
DOCUMENTED = os.path.join(ROOT, "tests", "lua")

GOOD = """family test
class Pair = fx::Pair : inline
	member float a
	constructor(float a)
	method void Set(float a)
function int Twice(int v, int k = 2)
class Handle = fx::Handle : inline
constants Mode = fx::Mode
	Mode_A
	Mode_B 4
variable int Limit = fx::limit
variable fx::Handle NoHandle = fx::no_handle
expect classes 2 functions 1 getters 1 setters 1 methods 1 statics 0 constructible 1 constants 2 variables 2
"""


def run_generator(*args):
    return subprocess.run([sys.executable, GENERATOR, *args, "--quiet"], capture_output=True, text=True)


def generate(text, module=None):
    with tempfile.TemporaryDirectory() as api, tempfile.TemporaryDirectory() as out:
        with open(os.path.join(api, "test.bind"), "w") as f:
            f.write(text)
        if module is not None:
            with open(os.path.join(api, "module.bind"), "w") as f:
                f.write(module)
        run = run_generator("--api", RUNTIME, "--api", api, "--out", out)
        return run.returncode, run.stderr, sorted(os.listdir(out)) if os.path.isdir(out) else []


class Refusals(unittest.TestCase):
    def refused(self, text, *fragments, module=None):
        status, err, _ = generate(text, module)
        self.assertEqual(status, 1, err)
        for fragment in fragments:
            self.assertIn(fragment, err)

    def test_a_good_declaration_generates_every_file(self):
        status, err, files = generate(GOOD)
        self.assertEqual(status, 0, err)
        units = ["core", "runtime", "test"]
        expected = ["bind_Lua.h", "bind_Lua.stamp"] + [f"bind_Lua_{u}.cpp" for u in units]
        self.assertEqual(files, sorted(expected + [f"bind_Lua_gen_{u}.cpp" for u in units]))

    def test_counts_must_match_the_stated_figures(self):
        self.refused(GOOD.replace("functions 1", "functions 2"), "test.bind:13", "declares 1 functions, expected 2")
        self.refused(GOOD.replace("methods 1 ", ""), "'expect' lacks methods")
        self.refused(GOOD.replace("expect classes", "# expect classes"), "states no 'expect' counts")

    def test_every_type_must_be_bound(self):
        self.refused(GOOD.replace("int Twice(int v", "int Twice(qv::Unknown v"), "test.bind:6", "no bound type for 'qv::Unknown'")
        self.refused(GOOD.replace("member float a", "member double *a"), "test.bind:3")

    def test_defaults_are_trailing(self):
        self.refused(GOOD.replace("int v, int k = 2", "int v = 1, int k"), "test.bind:6", "follows a parameter with a default")

    def test_names_are_unique(self):
        twice = GOOD.replace("function int", "class Pair = fx::Other\nfunction int")
        self.refused(twice.replace("classes 2", "classes 3"), "'Pair' is declared twice")

    def test_classes_need_a_place_in_the_registration_order(self):
        self.refused(GOOD, "class Pair is missing from the registration order", module="order Vec3\n")

    def test_out_parameters_are_references(self):
        self.refused(GOOD.replace("int v, int k = 2", "out int v"), "must be a reference or pointer")

    def test_held_parameters_are_class_arguments_by_reference(self):
        held = GOOD.replace("int Twice(int v, int k = 2)", "int Twice(held fx::Pair &p)")
        status, err, _ = generate(held)
        self.assertEqual(status, 0, err)
        for wrong in ("held int v", "held fx::Pair p", "held const fx::Pair *p", "out held fx::Pair &p"):
            self.refused(GOOD.replace("int v, int k = 2", wrong), "test.bind:6", "must be a class argument passed by reference")

    def test_inplace_parameters_are_class_arguments_by_reference(self):
        self.assertEqual(generate(GOOD.replace("int v, int k = 2", "inplace fx::Pair &p"))[0], 0)
        for wrong in ("inplace int &v", "inplace fx::Pair p", "inplace const fx::Pair &p", "inplace fx::Pair *p"):
            self.refused(GOOD.replace("int v, int k = 2", wrong), "test.bind:6", "must be a class argument passed by reference")

    def test_conversions_name_a_class_and_are_passed_in(self):
        converted = GOOD.replace("family test\n", "family test\nconvert fx::Polar = fx::Pair : fx::ToPolar\n")
        self.assertEqual(generate(converted.replace("int v, int k = 2", "fx::Polar p, int k = 2"))[0], 0)
        for wrong in ("out fx::Polar &p", "fx::Polar &p", "inout fx::Polar &p", "held const fx::Polar &p"):
            self.refused(converted.replace("int v, int k = 2", wrong), "test.bind:7", "converted parameter 'p'")
        # A result needs the function back.
        self.refused(converted.replace("function int Twice", "function fx::Polar Twice"), "test.bind:7", "a converted result")
        self.refused(converted.replace("fx::Pair :", "int :", 1), "test.bind:2", "'int' is no bound class")
        self.refused(converted.replace("fx::Pair :", "fx::Pair", 1), "test.bind:2", "a conversion reads")
        self.refused(converted.replace("fx::Polar =", "fx::Handle ="), "test.bind:2", "'fx::Handle' is bound twice")

    def test_optional_results_hold_scalars(self):
        self.refused(GOOD.replace("function int Twice", "function std::optional<fx::Pair> Twice"), "test.bind:6", "an optional result holds")
        self.refused(GOOD.replace("int Twice(int v", "int Twice(std::optional<int> v"), "test.bind:6", "no bound type")

    def test_only_a_list_is_dense(self):
        self.refused(GOOD.replace("fx::Pair : inline", "fx::Pair : inline, dense"), "test.bind:2", "only a list class is dense")

    def test_only_a_pointer_type_has_a_lookup(self):
        pointer = GOOD.replace("function int Twice", "pointer Thing = fx::Thing * : lookup fx::Known\nfunction int Twice")
        status, err, _ = generate(pointer)
        self.assertEqual(status, 0, err)
        self.refused(pointer.replace(": lookup fx::Known", ": lookup"), "test.bind:6", "unknown type flag 'lookup'")
        self.refused(pointer.replace(": lookup", ": live"), "test.bind:6", "unknown type flag 'live fx::Known'")
        self.refused(pointer.replace("pointer Thing = fx::Thing *", "scalar Thing = long long"), "test.bind:6",
                     "only a pointer type has a lookup")

    def test_inplace_parameters_are_class_arguments_by_reference(self):
        self.assertEqual(generate(GOOD.replace("int v, int k = 2", "inplace fx::Pair &p, int k = 2"))[0], 0)
        for wrong in ("inplace int &v", "inplace fx::Pair p", "inplace fx::Pair *p"):
            self.refused(GOOD.replace("int v, int k = 2", wrong), "test.bind:6", "inplace parameter")

    def test_only_a_callback_type_has_a_fallback(self):
        callback = GOOD.replace("function int Twice", "callback Count = std::function<int(int *)> : fallback a0 ? *a0 : 0\nfunction int Twice")
        status, err, _ = generate(callback)
        self.assertEqual(status, 0, err)
        self.refused(callback.replace("callback Count = std::function<int(int *)>", "scalar Count = long long"), "test.bind:6",
                     "only a callback type has a fallback")

    def test_unknown_lines_are_named(self):
        self.refused(GOOD.replace("method void", "methd void"), "test.bind:5", "unknown class entry 'methd'")
        self.refused(GOOD.replace("constructor(float a)", "constructor(float a) const"), "test.bind:4", "[= <function>]")
        self.refused(GOOD.replace("constructor(float a)", "constructor(float a) ="), "test.bind:4", "names the function")

    def test_module_figures_that_are_complete_are_enforced(self):
        self.refused(GOOD, "module.bind:1", "the interface declares 2 constants, expected 3", module="expect constants 3\n")
        status, err, _ = generate(GOOD, "expect constants 2\n")
        self.assertEqual(status, 0, err)

    def test_constants_classes_functions_and_variables_share_one_namespace(self):
        self.refused(GOOD.replace("Mode_B 4", "Twice 4"), "test.bind:6", "function Twice reuses the name of the constant")
        self.refused(GOOD.replace("int Limit", "int Mode_A"), "variable Mode_A reuses the name of the constant")
        self.refused(GOOD.replace("fx::Handle NoHandle", "fx::Handle Pair"), "variable Pair reuses the name of the class")

    def test_constants_are_integers(self):
        self.refused(GOOD.replace("Mode_B 4", "Mode_B 4.5"), "test.bind:10", "'4.5' is no integer")
        self.refused(GOOD.replace("Mode_B 4", "Mode_B 0x8000000000000000"), "does not fit a Lua integer")
        self.refused(GOOD.replace("\tMode_A\n", "Mode_A\n"), "test.bind:9", "unknown declaration 'Mode_A'")

    def test_variables_are_integers_or_classes_without_members(self):
        self.refused(GOOD.replace("int Limit", "float Limit"), "test.bind:11", "a module variable is an integer or a class")
        self.refused(GOOD.replace("fx::Handle NoHandle", "fx::Pair NoHandle"), "test.bind:12", "would let scripts write")
        self.refused(GOOD.replace("int Limit = fx::limit", "int Limit"), "'variable <type> <name> = <value>'")


def documented(name):
    """The (name, value) pairs or names of a data file of the Lua tests, in order."""
    with open(os.path.join(DOCUMENTED, name), encoding="utf-8") as f:
        text = f.read()
    pairs = re.findall(r'\{ "(\w+)", (-?\w+) \}', text)
    return [(n, int(v, 0)) for n, v in pairs] if pairs else re.findall(r'^\t"(\w+)",$', text, re.M)


def family(name, includes, functions):
    """A family including `includes` and declaring `functions` module functions named after it."""
    lines = [f"family {name}"] + [f'include "{i}"' for i in includes]
    lines += [f"function int {name}_{k}(int v, float w = 1.5f)" for k in range(functions)]
    lines.append(f"expect classes 0 functions {functions} getters 0 setters 0 methods 0 statics 0 constructible 0 constants 0 variables 0")
    return "\n".join(lines) + "\n"


class Units(unittest.TestCase):
    """The output is cut into a core unit and units per family, each family unit built from its own family."""

    def setUp(self):
        self.api = tempfile.TemporaryDirectory()
        self.out = tempfile.TemporaryDirectory()
        self.write("module.bind", "families runtime alpha beta\n")

    def tearDown(self):
        self.api.cleanup()
        self.out.cleanup()

    def write(self, name, text):
        with open(os.path.join(self.api.name, name), "w") as f:
            f.write(text)

    def generate(self, *extra):
        return run_generator("--api", RUNTIME, "--api", self.api.name, "--out", self.out.name, *extra)

    def read(self, name):
        with open(os.path.join(self.out.name, name), encoding="utf-8") as f:
            return f.read()

    def test_a_family_unit_includes_only_its_own_familys_headers(self):
        self.write("alpha.bind", family("alpha", ["engine/alpha.h", "engine/alpha_more.h"], 2))
        self.write("beta.bind", family("beta", ["engine/beta.h"], 1))
        run = self.generate()
        self.assertEqual(run.returncode, 0, run.stderr)
        included = {u: re.findall(r'^#include "(.+)"$', self.read(f"bind_Lua_{u}.cpp"), re.M) for u in ("alpha", "beta")}
        self.assertEqual(included["alpha"], ["binding/runtime/instance.h", "engine/alpha.h", "engine/alpha_more.h"])
        self.assertEqual(included["beta"], ["binding/runtime/instance.h", "engine/beta.h"])
        # The core holds the conversion triples of every type, so it sees every family.
        core = self.read("bind_Lua_core.cpp")
        for header in ("engine/alpha.h", "engine/beta.h", "foundation/time.h"):
            self.assertIn(f'#include "{header}"', core)

    def test_changing_one_family_leaves_the_other_families_units_untouched(self):
        self.write("alpha.bind", family("alpha", ["engine/alpha.h"], 3))
        self.write("beta.bind", family("beta", ["engine/beta.h"], 3))
        self.assertEqual(self.generate("--instance", "gen_:luaopen_quorvel", "--instance", "qv_lua_").returncode, 0)
        before = {}
        for name in os.listdir(self.out.name):
            path = os.path.join(self.out.name, name)
            os.utime(path, ns=(1_000_000_000, 1_000_000_000))
            before[name] = self.read(name)
        self.write("alpha.bind", family("alpha", ["engine/alpha.h"], 4))
        run = self.generate("--instance", "gen_:luaopen_quorvel", "--instance", "qv_lua_")
        self.assertEqual(run.returncode, 0, run.stderr)
        changed = sorted(
            name for name in before if os.stat(os.path.join(self.out.name, name)).st_mtime_ns != 1_000_000_000
        )
        self.assertEqual(changed, ["bind_Lua.stamp", "bind_Lua_alpha.cpp"])
        for name in before:
            if name not in changed:
                self.assertEqual(self.read(name), before[name], name)
        self.assertIn("alpha_3", self.read("bind_Lua_alpha.cpp"))

    def test_a_large_family_is_cut_into_units_that_keep_the_declaration_order(self):
        self.write("alpha.bind", family("alpha", ["engine/alpha.h"], 300))
        self.write("beta.bind", family("beta", [], 1))
        plan = self.generate("--plan")
        self.assertEqual(plan.returncode, 0, plan.stderr)
        units = plan.stdout.split()
        self.assertEqual(units[0], "core")
        self.assertGreater(len(units), 3)
        self.assertEqual(units[1:], ["runtime"] + [f"alpha_{k}" for k in range(1, len(units) - 2)] + ["beta"])
        self.assertEqual(os.listdir(self.out.name), [], "the plan writes nothing")
        self.assertEqual(self.generate("--units", ",".join(units)).returncode, 0)
        registered = []
        for unit in units[2:-1]:
            text = self.read(f"bind_Lua_{unit}.cpp")
            self.assertLess(text.count("\n"), 3500, unit)
            self.assertEqual(re.findall(r'^#include "(.+)"$', text, re.M), ["binding/runtime/instance.h", "engine/alpha.h"])
            table = text[text.index(f"{unit}_functions[] = {{") :]
            registered += re.findall(r'\{"(\w+)", function_\w+\}', table[: table.index("};")])
        self.assertEqual(registered, [f"alpha_{k}" for k in range(300)])
        stale = self.generate("--units", "core,runtime,alpha,beta")
        self.assertEqual(stale.returncode, 1)
        self.assertIn("configure the build again", stale.stderr)


def reference(*apis, extra=()):
    """The pages of the reference of the declarations apis: file name to text."""
    with tempfile.TemporaryDirectory() as out:
        args = [a for api in apis for a in ("--api", api)]
        run = run_generator(*args, "--reference", out, *extra)
        if run.returncode != 0:
            raise AssertionError(run.stderr)
        pages = {}
        for name in os.listdir(out):
            with open(os.path.join(out, name), encoding="utf-8") as f:
                pages[name] = f.read()
        return pages


def entry(page, heading):
    """The lines of the entry under '### heading', up to the next heading or group."""
    lines = page.split("\n")
    start = lines.index(f"### {heading}") + 1
    end = next((k for k in range(start, len(lines)) if lines[k].startswith(("#", "---"))), len(lines))
    return [line for line in lines[start:end] if line]


COMMENTED = """# The opening of the page.
family test
# A note of the family.
enum Mode = fx::Mode

# About Pair.
class Pair = fx::Pair : inline
	member float a
	static fx::Pair Unit = fx::Pair::Unit
	constructor(float a)

# 1 to 2: the first group.
function int First(float x = 1.f, int p = 01777, fx::Mode m = fx::Mode_B, int one = 1)
# About Second alone.
function int Second(const fx::Pair &p = fx::Pair::Unit, const std::string &s = std::string(), const char *t = nullptr)
function int First(int x)

# About the guard.
guard fx::Require
function int Third(const fx::Pair &p = fx::Pair(2.5f), uint32_t flags = fx::flag_all, int n = 0x10, int k = fx::Unknown)
function void Fourth(qv::time_ns t, std::function<void(qv::time_ns)> f)
guard

# About the file itself.

constants Mode = fx::Mode
	Mode_A
	Mode_B 4
variable int FlagAll = fx::flag_all
variable int One = 1
expect classes 1 functions 4 getters 2 setters 1 methods 0 statics 1 constructible 1 constants 2 variables 2
"""


class Reference(unittest.TestCase):
    """The reference: what a script's author reads of each call, class, constant and variable."""

    def test_each_call_is_written_with_its_script_types_defaults_and_results(self):
        page = reference(RUNTIME, FIXTURE)["fixture.md"]
        cases = {
            # Defaults, the plain-table form of a list and a list alone, overloads.
            "Scale": ["- **Scale**(v: integer, factor: integer = 2, offset: integer = 0) → integer"],
            "Total": ["- **Total**(values: [intList](#intlist) or table of integer, extra: integer) → integer",
                      "- **Total**(values: [intList](#intlist) or table of integer, more: [intList](#intlist) or table of integer) → integer"],
            "Count": ["- **Count**(values: [intList](#intlist)) → integer"],
            # Out, inout and inplace parameters come back after the result, by name.
            "Split": ["- **Split**(v: number) → boolean, whole: number, fraction: number"],
            "Bounds": ["- **Bounds**(p: [Pair](#pair)) → low: [Pair](#pair), spread: number, high: [Pair](#pair)"],
            "Swap": ["- **Swap**(n: integer, p: [Pair](#pair)) → integer, n: integer, p: [Pair](#pair) (the argument itself)"],
            # What may be nil: optional values, texts, handles and objects by pointer; never a reference.
            "Maybe": ["- **Maybe**(v: integer) → integer or nil"],
            "Nothing": ["- **Nothing**() → string or nil"],
            "IssueToken": ["- **IssueToken**(n: integer) → integer ([Token](#token-handle)) or nil"],
            "FindTracked": ["- **FindTracked**(found: boolean) → [Tracked](#tracked) or nil"],
            "SharedPair": ["- **SharedPair**() → [Pair](#pair)"],
            # Enumerations name their constant group, callbacks their Lua function, converted types their class.
            "Flip": ["- **Flip**(m: integer ([Mode](#mode-constants))) → integer ([Mode](#mode-constants))"],
            "Blend": ["- **Blend**(blend: function([Pair](#pair), integer, string): number, with_pair: boolean) → number"],
            "HeldValue": ["- **HeldValue**() → any"],
            "Radius": ["- **Radius**(p: [Pair](#pair) = Polar(3, 0)) → number"],
            "Within": ["- **Within**(span: [Pair](#pair), pair: [Pair](#pair)) → boolean"],
        }
        for name, lines in cases.items():
            self.assertEqual(entry(page, name), lines, name)

    def test_each_class_is_written_with_its_constructors_fields_methods_and_operators(self):
        page = reference(RUNTIME, FIXTURE)["fixture.md"]
        pair = entry(page, "Pair")
        for line in ("- **Pair**(a: number, b: number)", "- **a**: number", "- **Pair.Unit**: [Pair](#pair)",
                     "- **Pair:Sum**() → number", "- Pair + number → [Pair](#pair)", "- Pair == [Pair](#pair) → boolean"):
            self.assertIn(line, pair)
        holder = entry(page, "Holder")
        self.assertIn("- **pair**: [Pair](#pair) (read as a box into the object)", holder)
        self.assertIn("- **corner**: [Pair](#pair) (read as a copy)", holder)
        self.assertIn("Passes wherever a [Pipeline](#pipeline) is asked for.", entry(page, "ForwardPipeline"))
        self.assertIn("No constructor: scripts get these from the engine.", entry(page, "Node"))
        tokens = entry(page, "TokenList")
        self.assertIn("- **TokenList**(values: table of integer ([Token](#token-handle)))", tokens)
        self.assertIn("- **TokenList:at**(idx: integer) → integer ([Token](#token-handle)) or nil: element idx, counting from 0", tokens)
        self.assertIn("One the engine no longer knows", entry(page, "Token (handle)")[0])
        self.assertEqual(entry(page, "Mode constants"), ["| Name | Value |", "| --- | --- |", "| Mode_A | 0 |", "| Mode_B | 1 |"])
        self.assertIn("- **NullNode**: [Node](#node)", page)

    def test_comments_describe_what_follows_and_defaults_read_as_lua(self):
        with tempfile.TemporaryDirectory() as api:
            with open(os.path.join(api, "test.bind"), "w") as f:
                f.write(COMMENTED)
            pages = reference(RUNTIME, api)
        page = pages["test.md"]
        self.assertTrue(page.startswith("# test\n\nThe opening of the page.\n\nA note of the family.\n\n"), page[:200])
        self.assertEqual(entry(page, "Pair")[0], "About Pair.")
        # A comment opening a paragraph of functions is the group's; the table positions in it mean nothing to a
        # script. A later form joins its name's entry.
        functions = page[page.index("## Functions") : page.index("## Classes")]
        self.assertIn("---\n\nThe first group.\n\n### First\n", functions)
        self.assertEqual(entry(page, "First"), [
            "- **First**(x: number = 1.0, p: integer = 1023, m: integer ([Mode](#mode-constants)) = Mode_B, one: integer = 1) → integer",
            "- **First**(x: integer) → integer",
        ])
        self.assertEqual(entry(page, "Second"), [
            '- **Second**(p: [Pair](#pair) = Pair.Unit, s: string = "", t: string = nil) → integer',
            "About Second alone.",
        ])
        self.assertIn("---\n\nAbout the guard.\n\n### Third\n", functions)
        self.assertEqual(entry(page, "Third"), [
            "- **Third**(p: [Pair](#pair) = Pair(2.5), flags: integer = FlagAll, n: integer = 0x10, k: integer = Unknown) → integer"
        ])
        self.assertEqual(entry(page, "Fourth"), ["- **Fourth**(t: integer (time_ns), f: function(integer (time_ns)))"])
        self.assertNotIn("file itself", page)
        self.assertIn("| [test](test.md) | 4 | 1 | 1 | 2 |", pages["README.md"])
        self.assertIn("[Fourth](test.md#fourth)", pages["README.md"])

    def test_the_check_names_every_page_that_is_not_the_generated_one(self):
        with tempfile.TemporaryDirectory() as api, tempfile.TemporaryDirectory() as out:
            with open(os.path.join(api, "test.bind"), "w") as f:
                f.write(GOOD)
            folder = os.path.join(out, "api")
            args = ["--api", RUNTIME, "--api", api, "--reference", folder]
            self.assertEqual(run_generator(*args).returncode, 0)
            self.assertEqual(sorted(os.listdir(folder)), ["README.md", "test.md"])
            self.assertEqual(run_generator(*args, "--check").returncode, 0)
            with open(os.path.join(folder, "test.md"), encoding="utf-8") as f:
                page = f.read()

            def edited():
                with open(os.path.join(folder, "test.md"), "w", encoding="utf-8") as f:
                    f.write(page.replace("Twice", "Thrice"))

            def left_over():
                with open(os.path.join(folder, "old.md"), "w", encoding="utf-8") as f:
                    f.write("# old\n")

            for damage, problem in (
                (edited, "test.md differs"),
                (lambda: os.remove(os.path.join(folder, "test.md")), "test.md is missing"),
                (left_over, "old.md is not generated"),
            ):
                damage()
                run = run_generator(*args, "--check")
                self.assertEqual(run.returncode, 1, problem)
                self.assertIn(problem, run.stderr)
                self.assertIn("run tools/binding_generator/generate.py --api binding/api --reference docs/api", run.stderr)
                # Writing the reference again mends it, and removes the page no family makes.
                self.assertEqual(run_generator(*args).returncode, 0)
                self.assertEqual(run_generator(*args, "--check").returncode, 0)
                self.assertEqual(sorted(os.listdir(folder)), ["README.md", "test.md"])


class TheDeclaration(unittest.TestCase):
    """The real declaration against the interface's documented lists, in the order they fix."""

    def test_constants_are_set_in_the_documented_order_with_their_values(self):
        generated = []
        with tempfile.TemporaryDirectory() as out:
            run = run_generator("--api", API, "--out", out)
            self.assertEqual(run.returncode, 0, run.stderr)
            plan = run_generator("--api", API, "--out", out, "--plan").stdout.split()
            for unit in plan:
                with open(os.path.join(out, f"bind_Lua_{unit}.cpp"), encoding="utf-8") as f:
                    cpp = f.read()
                start = cpp.find("_constants[] = {")
                if start >= 0:
                    block = cpp[start : cpp.index("};", start)]
                    generated += [(n, int(v)) for n, v in re.findall(r'\{"(\w+)", (-?\d+)\}', block)]
        self.assertEqual(generated, documented("interface_constants.lua"))

    def test_numbered_functions_hold_their_entries_of_the_function_table(self):
        registered = []
        with tempfile.TemporaryDirectory() as out:
            run = run_generator("--api", API, "--out", out)
            self.assertEqual(run.returncode, 0, run.stderr)
            for unit in run_generator("--api", API, "--out", out, "--plan").stdout.split():
                with open(os.path.join(out, f"bind_Lua_{unit}.cpp"), encoding="utf-8") as f:
                    cpp = f.read()
                start = cpp.find(f"{unit}_functions[] = {{")
                if start >= 0:
                    registered += re.findall(r'\{"(\w+)", function_\w+\}', cpp[start : cpp.index("};", start)])
        self.assertGreaterEqual(len(registered), 262)
        for name, number in documented("interface_function_entries.lua"):
            self.assertEqual(registered[number - 1], name, f"entry {number}")

    def test_classes_are_registered_in_the_documented_order(self):
        order = []
        with open(os.path.join(API, "module.bind"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("order "):
                    order += line.split()[1:]
        self.assertEqual(order, documented("interface_classes.lua"))


if __name__ == "__main__":
    unittest.main()
