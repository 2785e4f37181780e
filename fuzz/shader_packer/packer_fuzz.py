#!/usr/bin/env python3
"""Mutation fuzzing of the shader packer through its command-line entry, in process.

    packer_fuzz.py PACKER ITERATIONS SEED_FILE...

Every input, the seeds cut, flipped and spliced with GLSL and preprocessor tokens and packed under a few -D
options, must end in status 0 with a file written, or in status 1 with exactly one "shader_packer: " line and
no file. The mutations come from a fixed random seed, so a failure repeats; the failing input is written next
to the output folder's name.
"""

import contextlib
import importlib.util
import io
import os
import random
import sys
import tempfile

TOKENS = ["{", "}", ";", ",", "(", ")", "[", "]", "[]", "/*", "*/", "//", "\n", "#version 450\n", "#define X\n",
          "layout(binding = ", "layout(", "rgba8", "uniform ", "buffer ", "in ", "out ", "flat ", "struct S ",
          "vec4 ", "mat4 ", "sampler2D ", "uimage3D ", "float ", "= 1.0", "0x10", "99999999999", "65535", "-1",
          "u_name", "\xe9", "\0", "const ", "shared ", "#if ", "#ifdef X\n", "#ifndef ", "#elif ", "#else\n",
          "#endif\n", "#undef X\n", "defined(X)", "defined ", "&&", "||", "!", "==", "<<", "/ 0", "\\\n",
          "#error e\n", "#define F(a) a\n"]
DEFINES = ["X", "X=1", "X=", "X=0x10", "FORWARD_PIPELINE=1", "DEPTH_ONLY=1", "SLOT0_SHADOWS=1", "USE_SKINNING=1",
           "GL_X", "1X", "X=(1"]


def load_packer(path):
    spec = importlib.util.spec_from_file_location("shader_packer", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


def mutate(rng, text):
    for _ in range(rng.randint(1, 4)):
        at = rng.randint(0, len(text))
        choice = rng.random()
        if choice < 0.2:
            text = text[:at]
        elif choice < 0.45 and text:
            at = min(at, len(text) - 1)
            text = text[:at] + chr(rng.randint(1, 127)) + text[at + 1:]
        elif choice < 0.6:
            text = text[:at] + text[rng.randint(at, len(text)):]
        else:
            text = text[:at] + rng.choice(TOKENS) * rng.choice([1, 1, 2, 300]) + text[at:]
    return text


def main(argv):
    packer = load_packer(argv[0])
    iterations = int(argv[1])
    seeds = []
    for path in argv[2:]:
        with open(path, encoding="utf-8") as f:
            seeds.append((os.path.splitext(path)[1], f.read()))
    rng = random.Random(20240611)
    with tempfile.TemporaryDirectory() as folder:
        for i in range(iterations):
            extension, seed = rng.choice(seeds)
            source = mutate(rng, seed)
            options = [item for d in rng.sample(DEFINES, rng.randint(0, 3)) for item in ("-D", d)]
            input_path = os.path.join(folder, "input" + extension)
            output_path = os.path.join(folder, "output")
            with open(input_path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.write(source)
            if os.path.exists(output_path):
                os.remove(output_path)
            err = io.StringIO()
            try:
                with contextlib.redirect_stderr(err):
                    status = packer.main(options + [input_path, output_path])
            except Exception as e:  # what the packer must never let out
                status = "%s: %s" % (type(e).__name__, e)
            lines = err.getvalue().splitlines()
            written = os.path.exists(output_path)
            fine = (status == 0 and written and not lines) or (
                status == 1 and not written and len(lines) == 1 and lines[0].startswith("shader_packer: "))
            if not fine:
                print("packer_fuzz: input %d with %r gave %r, %r; its source:\n%r" % (i, options, status, lines, source),
                      file=sys.stderr)
                return 1
    print("packer_fuzz: %d inputs" % iterations)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
