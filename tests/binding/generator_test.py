#!/usr/bin/env python3
"""What the binding generator refuses: each declaration here is wrong in one way, and the generator must
stop with a message that names the place."""

import os
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
GENERATOR = os.path.join(ROOT, "tools", "binding_generator", "generate.py")
RUNTIME = os.path.join(ROOT, "binding", "api", "runtime.bind")

GOOD = """family test
class Pair = fx::Pair : inline
	member float a
	constructor(float a)
	method void Set(float a)
function int Twice(int v, int k = 2)
expect classes 1 functions 1 getters 1 setters 1 methods 1 statics 0 constructible 1
"""


def generate(text, module=None):
    with tempfile.TemporaryDirectory() as api, tempfile.TemporaryDirectory() as out:
        with open(os.path.join(api, "test.bind"), "w") as f:
            f.write(text)
        if module is not None:
            with open(os.path.join(api, "module.bind"), "w") as f:
                f.write(module)
        run = subprocess.run(
            [sys.executable, GENERATOR, "--api", RUNTIME, "--api", api, "--out", out, "--quiet"],
            capture_output=True,
            text=True,
        )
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
        self.assertEqual(files, ["bind_Lua.cpp", "bind_Lua.h", "bind_Lua_gen.cpp"])

    def test_counts_must_match_the_stated_figures(self):
        self.refused(GOOD.replace("functions 1", "functions 2"), "test.bind:7", "declares 1 functions, expected 2")
        self.refused(GOOD.replace("methods 1 ", ""), "'expect' lacks methods")
        self.refused(GOOD.replace("expect classes", "# expect classes"), "states no 'expect' counts")

    def test_every_type_must_be_bound(self):
        self.refused(GOOD.replace("int Twice(int v", "int Twice(qv::Unknown v"), "test.bind:6", "no bound type for 'qv::Unknown'")
        self.refused(GOOD.replace("member float a", "member double *a"), "test.bind:3")

    def test_defaults_are_trailing(self):
        self.refused(GOOD.replace("int v, int k = 2", "int v = 1, int k"), "test.bind:6", "follows a parameter with a default")

    def test_names_are_unique(self):
        twice = GOOD.replace("function int", "class Pair = fx::Other\nfunction int")
        self.refused(twice.replace("classes 1", "classes 2"), "'Pair' is declared twice")

    def test_classes_need_a_place_in_the_registration_order(self):
        self.refused(GOOD, "class Pair is missing from the registration order", module="order Vec3\n")

    def test_out_parameters_are_references(self):
        self.refused(GOOD.replace("int v, int k = 2", "out int v"), "must be a reference or pointer")

    def test_unknown_lines_are_named(self):
        self.refused(GOOD.replace("method void", "methd void"), "test.bind:5", "unknown class entry 'methd'")


if __name__ == "__main__":
    unittest.main()
