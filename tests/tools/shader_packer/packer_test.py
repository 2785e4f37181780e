#!/usr/bin/env python3
"""The shader packer's defines and conditionals, and the batch packer of pipeline program variants.

    packer_test.py SHADER_PACKER PIPELINE_PACKER
"""

import contextlib
import importlib.util
import io
import json
import os
import struct
import sys
import tempfile
import unittest


def load(path, name):
    spec = importlib.util.spec_from_file_location(name, path)
    module = importlib.util.module_from_spec(spec)
    sys.modules[name] = module
    spec.loader.exec_module(module)
    return module


packer = load(sys.argv[1], "shader_packer")
batch = load(sys.argv[2], "pack_pipeline_program")


def uniforms(source, defines=()):
    return [u[0] for u in packer.parse(source, defines)[2]]


def run(module, args):
    err = io.StringIO()
    with contextlib.redirect_stderr(err), contextlib.redirect_stdout(io.StringIO()) as out:
        status = module.main(args)
    return status, err.getvalue(), out.getvalue()


def code_of(packed):
    """The code of a packed file."""
    count = struct.unpack_from("<H", packed, 12)[0]
    at = 14
    for _ in range(count):
        at += 1 + packed[at] + 1 + 1 + 2 + 2 + 2 + 2
    size = struct.unpack_from("<I", packed, at)[0]
    return packed[at + 4:at + 4 + size].decode()


SOURCE = """uniform vec4 u_always;
#ifdef A
uniform vec4 u_a;
#else
uniform vec4 u_not_a;
#endif
#ifndef B
uniform vec4 u_not_b;
#endif
#if defined(A) && (B + 1) * 2 >= 6 || !defined(C) && C == 0
uniform vec4 u_expression;
#elif defined C && C != 5
uniform vec4 u_c;
#  if C > 2
uniform vec4 u_big_c;
#  endif
#else
uniform vec4 u_other;
#endif
#if 0
#if 1 / 0
#error never read
#endif
uniform vec4 u_never;
#endif
#define D (A + 1)
#if D == 3 && \\
    D != 4
uniform vec4 u_d;
#endif
#undef D
#ifdef D
uniform vec4 u_undefined;
#endif
void main() {}
"""


class Conditionals(unittest.TestCase):
    def test_only_the_active_code_makes_the_uniform_table(self):
        cases = [
            ((), ["u_always", "u_not_a", "u_not_b", "u_expression"]),  # !defined(C) && C == 0: undefined is 0
            ((("A", "1"),), ["u_always", "u_a", "u_not_b", "u_expression"]),
            ((("A", "2"), ("B", "2")), ["u_always", "u_a", "u_expression", "u_d"]),
            ((("A", "2"), ("B", "1"), ("C", "3")), ["u_always", "u_a", "u_c", "u_big_c", "u_d"]),
            ((("C", "0x1"),), ["u_always", "u_not_a", "u_not_b", "u_c"]),
            ((("B", ""),), ["u_always", "u_not_a", "u_expression"]),  # B + 1 reads as + 1
            ((("C", "5"),), ["u_always", "u_not_a", "u_not_b", "u_other"]),
        ]
        for defines, expected in cases:
            with self.subTest(defines=defines):
                self.assertEqual(uniforms(SOURCE, defines), expected)

    def test_arithmetic_follows_c(self):
        cases = ["-7 / 2 == -3", "-7 % 2 == -1", "1 << 4 == 16", "(5 & 3) == 1 && (5 | 3) == 7 && (5 ^ 3) == 6",
                 "~0 == -1", "2 + 3 * 4 == 14", "010 == 8 && 0x10 == 16 && 3u == 3", "1 < 2 && 2 <= 2 && 3 > 2",
                 "!0 && !!5", "(0 || 1) && !(1 && 0)", "-(1) == -1 && +2 == 2"]
        for expression in cases:
            with self.subTest(expression=expression):
                self.assertEqual(uniforms("#if %s\nuniform vec4 u_yes;\n#endif\n" % expression), ["u_yes"])

    def test_the_hashes_describe_the_active_varyings(self):
        vertex = "in vec3 a_position;\n#ifdef UV\nin vec2 a_uv;\nout vec2 v_uv;\n#endif\nout vec3 v_n;\nvoid main() {}\n"
        plain = "in vec3 v_n;\nin vec2 v_uv;\nout vec4 o;\nvoid main() {}\n"
        fragment = packer.pack(plain, "fragment")
        with_uv, without = packer.pack(vertex, "vertex", [("UV", "1")]), packer.pack(vertex, "vertex")
        self.assertEqual(with_uv[8:12], fragment[4:8], "the output hash with UV is the fragment's input hash")
        self.assertNotEqual(without[8:12], fragment[4:8])
        self.assertNotEqual(with_uv[4:8], without[4:8], "the input hash follows the defines too")

    def test_defines_head_the_packed_code(self):
        source = "void main() {}\n"
        self.assertEqual(code_of(packer.pack(source, "fragment")), source)
        self.assertEqual(code_of(packer.pack(source, "fragment", [("A", "1"), ("B", "x y")])),
                         "#define A 1\n#define B x y\n#line 1\n" + source)
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "s.frag")
            with open(path, "w") as f:
                f.write(source)
            status, err, _ = run(packer, ["-D", "A", "-DB=2", "-DC=", path, path + ".fsb"])
            self.assertEqual((status, err), (0, ""))
            with open(path + ".fsb", "rb") as f:
                self.assertEqual(code_of(f.read()), "#define A 1\n#define B 2\n#define C \n#line 1\n" + source)

    def test_refusals_name_their_line_and_leave_no_file(self):
        cases = [
            ("#if 1\n#else\n#else\n#endif\n", [], "line 3: #else after #else"),
            ("#ifdef A\n#else\n#elif 1\n#endif\n", [], "line 3: #elif after #else"),
            ("#endif\n", [], "line 1: #endif without #if"),
            ("#if 1\nvoid main() {}\n", [], "#if without #endif"),
            ("#if\n#endif\n", [], "line 1: a condition without an expression"),
            ("#if 1 / (2 - 2)\n#endif\n", [], "divides by zero"),
            ("#if 1 +\n#endif\n", [], "ends too early"),
            ("#if (1 2\n#endif\n", [], "misses a ')'"),
            ("#if 1 2\n#endif\n", [], "cannot read '2'"),
            ("#if 1 @ 2\n#endif\n", [], "cannot read '@'"),
            ("#if 08\n#endif\n", [], "the number '08'"),
            ("#define F(x) x\n#if F(1)\n#endif\n", [], "function-like macro 'F'"),
            ("#if " + "(" * 200 + "1" + ")" * 200 + "\n#endif\n", [], "nests too deeply"),
            ("#ifdef\n#endif\n", [], "#ifdef needs one name"),
            ("#define A 1\n#define A 2\n", [], "'A' is defined again"),
            ("#error stop here\n", [], "#error stop here"),
            ("#include <x>\n", [], "unknown directive '#include'"),
            ("#version 450\n", [], "#version"),
            ("void main() {}\n", ["-D", "1A"], "not a name"),
            ("void main() {}\n", ["-D", "GL_A"], "reserved"),
            ("void main() {}\n", ["-D", "A__B"], "reserved"),
            ("#define A 2\n", ["-D", "A=1"], "'A' is defined again"),
        ]
        with tempfile.TemporaryDirectory() as folder:
            for source, options, message in cases:
                with self.subTest(source=source, options=options):
                    path, output = os.path.join(folder, "bad.frag"), os.path.join(folder, "bad.fsb")
                    with open(path, "w") as f:
                        f.write(source)
                    status, err, _ = run(packer, options + [path, output])
                    self.assertEqual(status, 1)
                    self.assertTrue(err.startswith("shader_packer: ") and err.count("\n") == 1, err)
                    self.assertIn(message, err)
                    self.assertFalse(os.path.exists(output))

    def test_inactive_groups_are_not_read(self):
        source = "#if 0\n#bogus\n#if 1 / 0\n#endif\n#elif 1\nuniform vec4 u_taken;\n#elif 1 / 0\n#endif\n"
        self.assertEqual(uniforms(source), ["u_taken"])


class Batch(unittest.TestCase):
    VERTEX = "in vec3 a_position;\n#ifdef USE_SKINNING\nin vec4 a_weight;\n#endif\nvoid main() {}\n"
    FRAGMENT = "out vec4 o;\n#ifdef SHADE\nuniform vec4 u_shade;\n#endif\nvoid main() {}\n"

    def program(self, folder, features, vertex=VERTEX):
        path = os.path.join(folder, "fx.json")
        with open(path, "w") as f:
            json.dump({"features": features}, f)
        for extension, text in ((".vert", vertex), (".frag", self.FRAGMENT)):
            with open(os.path.join(folder, "fx" + extension), "w") as f:
                f.write(text)
        return path

    def test_features_become_variant_bits_and_defines(self):
        self.assertEqual([batch.feature_define(f) for f in ("OptionalBaseColorOpacityMap", "OptionalSkinning",
                                                            "NormalMapInWorldSpace", "DiffuseUV1")],
                         ["USE_BASE_COLOR_OPACITY_MAP", "USE_SKINNING", "USE_NORMAL_MAP_IN_WORLD_SPACE",
                          "USE_DIFFUSE_UV1"])
        cases = [
            (["OptionalSkinning", "Unknown", 3, "OptionalAlphaCut"], ["USE_SKINNING", "USE_ALPHA_CUT"]),
            ("OptionalSkinning", ["USE_SKINNING"]),
            ({"b": "OptionalAlphaCut", "a": "OptionalSkinning"}, ["USE_SKINNING", "USE_ALPHA_CUT"]),
            (["OptionalSkinning", "OptionalSkinning"], ["USE_SKINNING", "USE_SKINNING"]),
            (7, []),
        ]
        for features, bits in cases:
            with self.subTest(features=features), tempfile.TemporaryDirectory() as folder:
                path = self.program(folder, features)
                stem = os.path.join(folder, "out", "fx")
                args = [path, stem, "--pipeline", "forward", "--config", "1:SHADE=1", "--config", "9"]
                status, err, listed = run(batch, args + ["--list"])
                self.assertEqual((status, err), (0, ""))
                names = ["%s_var-%d_pipe-forward-cfg-%d" % (stem, v, c) for v in range(1 << len(bits)) for c in (1, 9)]
                self.assertEqual(listed.split(), [n + e for n in names for e in (".vsb", ".fsb")])
                self.assertFalse(os.path.exists(os.path.dirname(stem)), "--list writes nothing")

                self.assertEqual(run(batch, args), (0, "", ""))
                for v in range(1 << len(bits)):
                    for c in (1, 9):
                        name = "%s_var-%d_pipe-forward-cfg-%d" % (stem, v, c)
                        on = ["#define %s 1\n" % d for i, d in enumerate(bits) if v >> i & 1]
                        config = ["#define SHADE 1\n"] if c == 1 else []
                        for extension in (".vsb", ".fsb"):
                            with open(name + extension, "rb") as f:
                                packed = f.read()
                            head = "".join(config + on) + ("#line 1\n" if config or on else "")
                            self.assertTrue(code_of(packed).startswith(head), (name, code_of(packed)[:80]))
                        with open(name + ".fsb", "rb") as f:
                            self.assertEqual(b"u_shade" in f.read()[:40], c == 1)

    def test_failures_are_one_line_naming_the_defines(self):
        with tempfile.TemporaryDirectory() as folder:
            path = self.program(folder, ["OptionalSkinning"], vertex="#ifdef USE_SKINNING\n#error no bones\n#endif\n")
            stem = os.path.join(folder, "fx")
            cases = [
                ([path, stem, "--pipeline", "forward", "--config", "1"], "USE_SKINNING=1): line 2: #error no bones"),
                ([path, stem, "--pipeline", "forward", "--config", "x:A"], "the index is a number"),
                ([path, stem, "--pipeline", "forward", "--config", "1:GL_A"], "reserved"),
                ([path, stem, "--pipeline", "a/b", "--config", "1"], "not a file name part"),
                ([path + ".missing", stem, "--pipeline", "forward", "--config", "1"], ".missing"),
            ]
            for args, message in cases:
                with self.subTest(args=args):
                    status, err, _ = run(batch, args)
                    self.assertEqual(status, 1)
                    self.assertTrue(err.startswith("pack_pipeline_program: ") and err.count("\n") == 1, err)
                    self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
