#!/usr/bin/env python3
"""Packs a GLSL source into the kit's compiled shader file (current version, GLSL code).

    shader_packer.py [--kind vertex|fragment|compute] [-D NAME[=VALUE]]... INPUT OUTPUT

The kind comes from the extension when not given: .vert vertex, .frag fragment, .comp compute.
The source is GLSL without its #version line (the back end adds it). Each -D puts "#define NAME VALUE"
(VALUE 1 when not given) at the top of the packed code, followed by "#line 1" so that the compiler's line
numbers stay those of the source. The packer runs the conditionals (#if, #ifdef, #ifndef, #elif, #else,
#endif with defined, integer arithmetic, comparisons, !, && and ||) under those defines and the source's
own #define and #undef, as the GLSL compiler will: only the active code's global declarations make
the uniform table and the hashes:

- uniforms of type vec4, mat3 or mat4 (arrays too) are value uniforms; samplers are sampler entries;
  images and buffer blocks are binding entries that carry no value;
- the input hash covers the stage's `in` variables, the output hash its `out` variables, each as the
  sorted list of "type name[size]", so a vertex and a fragment shader link exactly when the vertex
  outputs and the fragment inputs are the same set.
"""

import argparse
import os
import re
import struct
import sys
import tempfile

VERSION = 11
KINDS = {"vertex": b"V", "fragment": b"F", "compute": b"C"}
EXTENSIONS = {".vert": "vertex", ".frag": "fragment", ".comp": "compute"}

SAMPLER, END, VEC4, MAT3, MAT4 = range(5)
FRAGMENT_FLAG = 0x10
VALUE_TYPES = {"vec4": (VEC4, 1), "mat3": (MAT3, 3), "mat4": (MAT4, 4)}  # type, registers per element
BINDING_IMAGE, BINDING_BUFFER = 1, 2  # register count of binding entries: the kind of binding
DIMENSIONS = {"1D": 1, "2D": 2, "2DArray": 3, "3D": 4, "Cube": 5, "CubeArray": 6}
COMPONENTS = {"": 0, "i": 1, "u": 2}
NO_FORMAT = 85  # the kit's format count: no format
IMAGE_FORMATS = {"rgba8": 59, "rgba16f": 66, "rgba32f": 70, "rg32f": 52, "r32f": 40, "r8": 29, "rg16f": 48,
                 "r16f": 36, "rgba32ui": 69, "rgba32i": 68, "r32ui": 39, "r32i": 38}
QUALIFIERS = {"flat", "smooth", "noperspective", "centroid", "sample", "highp", "mediump", "lowp", "readonly",
              "writeonly", "coherent", "volatile", "restrict", "invariant", "precise"}
STORAGE = ("in", "out", "uniform", "buffer", "shared", "const")


class PackError(Exception):
    pass


def fnv1a(text):
    h = 0x811C9DC5
    for byte in text.encode():
        h = ((h ^ byte) * 0x01000193) & 0xFFFFFFFF
    return h


def strip_comments(source):
    """Removes // and /* */ comments in one pass; a block comment leaves its newlines, so lines keep their numbers."""
    out = []
    i, n = 0, len(source)
    while True:
        j = source.find("/", i)
        if j < 0 or j + 1 >= n:
            out.append(source[i:])
            return "".join(out)
        out.append(source[i:j])
        if source[j + 1] == "/":
            end = source.find("\n", j)
            i = n if end < 0 else end
        elif source[j + 1] == "*":
            end = source.find("*/", j + 2)
            if end < 0:
                raise PackError("unterminated comment")
            out.append("\n" * source.count("\n", j, end))
            i = end + 2
        else:
            out.append("/")
            i = j + 1


IDENTIFIER = re.compile(r"[A-Za-z_]\w*")
MAX_NESTING = 64  # parentheses, unary operators and macro expansions inside one condition
# Longest first, so that '<<' is not read as two '<'.
OPERATORS = ("||", "&&", "==", "!=", "<=", ">=", "<<", ">>", "(", ")", "!", "~", "+", "-", "*", "/", "%", "<", ">",
             "&", "^", "|")
BINARY = {"||": 1, "&&": 2, "|": 3, "^": 4, "&": 5, "==": 6, "!=": 6, "<": 7, ">": 7, "<=": 7, ">=": 7,
          "<<": 8, ">>": 8, "+": 9, "-": 9, "*": 10, "/": 10, "%": 10}


def check_define_name(name):
    if not IDENTIFIER.fullmatch(name):
        raise PackError("cannot define '%s': not a name" % name)
    # GLSL keeps these for itself: defining them is a compile error.
    if name.startswith("GL_") or "__" in name:
        raise PackError("cannot define '%s': names starting with GL_ or holding __ are reserved" % name)


def condition_tokens(text):
    tokens, i = [], 0
    while i < len(text):
        c = text[i]
        if c.isspace():
            i += 1
            continue
        match = IDENTIFIER.match(text, i) or re.compile(r"\d\w*").match(text, i)
        if match:
            tokens.append(match.group())
            i = match.end()
            continue
        operator = next((op for op in OPERATORS if text.startswith(op, i)), None)
        if operator is None:
            raise PackError("cannot read '%s' in a condition" % c)
        tokens.append(operator)
        i += len(operator)
    return tokens


def integer(token):
    match = re.fullmatch(r"(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9]\d*)[uU]?", token)
    if not match:
        raise PackError("cannot read the number '%s' in a condition" % token)
    digits = match.group(1)
    return int(digits, 16 if digits[:2] in ("0x", "0X") else 8 if digits.startswith("0") and len(digits) > 1 else 10)


class Condition:
    """One #if or #elif expression under the macros defined so far: 'defined' first, then object-like macros
    expanded; any other name is 0."""

    def __init__(self, text, macros):
        self.macros = macros
        self.tokens = self.expand(self.resolve_defined(condition_tokens(text)), set(), 0)
        self.at = 0

    def resolve_defined(self, tokens):
        out, i = [], 0
        while i < len(tokens):
            if tokens[i] != "defined":
                out.append(tokens[i])
                i += 1
                continue
            if tokens[i + 1:i + 2] == ["("] and tokens[i + 3:i + 4] == [")"]:
                name, i = tokens[i + 2], i + 4
            elif i + 1 < len(tokens):
                name, i = tokens[i + 1], i + 2
            else:
                name = ""
            if not IDENTIFIER.fullmatch(name):
                raise PackError("'defined' needs a name")
            out.append("1" if name in self.macros else "0")
        return out

    def expand(self, tokens, expanding, depth):
        if depth > MAX_NESTING:
            raise PackError("macros nest too deeply in a condition")
        out = []
        for token in tokens:
            if not IDENTIFIER.fullmatch(token):
                out.append(token)
            elif token not in self.macros or token in expanding:
                out.append("0")  # as in C and in the compilers of desktop GLSL
            else:
                params, body = self.macros[token]
                if params is not None:
                    raise PackError("the function-like macro '%s' cannot be read in a condition" % token)
                out += self.expand(self.resolve_defined(condition_tokens(body)), expanding | {token}, depth + 1)
        return out

    def value(self):
        if not self.tokens:
            raise PackError("a condition without an expression")
        value = self.binary(0, 0)
        if self.at < len(self.tokens):
            raise PackError("cannot read '%s' in a condition" % self.tokens[self.at])
        return value

    def next(self):
        if self.at >= len(self.tokens):
            raise PackError("a condition ends too early")
        self.at += 1
        return self.tokens[self.at - 1]

    def binary(self, lowest, depth):
        left = self.unary(depth)
        while self.at < len(self.tokens) and BINARY.get(self.tokens[self.at], 0) > lowest:
            operator = self.next()
            right = self.binary(BINARY[operator], depth + 1)
            left = self.apply(operator, left, right)
        return left

    def unary(self, depth):
        if depth > MAX_NESTING:
            raise PackError("a condition nests too deeply")
        token = self.next()
        if token == "(":
            value = self.binary(0, depth + 1)
            if self.next() != ")":
                raise PackError("a condition misses a ')'")
            return value
        if token in ("!", "~", "-", "+"):
            value = self.unary(depth + 1)
            return {"!": int(not value), "~": ~value, "-": -value, "+": value}[token]
        return integer(token)

    @staticmethod
    def apply(operator, a, b):
        if operator in ("/", "%"):
            if b == 0:
                raise PackError("a condition divides by zero")
            quotient = abs(a) // abs(b) * (1 if (a < 0) == (b < 0) else -1)  # toward zero, as in C
            return quotient if operator == "/" else a - quotient * b
        if operator in ("<<", ">>") and not 0 <= b < 64:
            raise PackError("a condition shifts by %d" % b)
        return {"||": lambda: int(bool(a or b)), "&&": lambda: int(bool(a and b)), "|": lambda: a | b,
                "^": lambda: a ^ b, "&": lambda: a & b, "==": lambda: int(a == b), "!=": lambda: int(a != b),
                "<": lambda: int(a < b), ">": lambda: int(a > b), "<=": lambda: int(a <= b),
                ">=": lambda: int(a >= b), "<<": lambda: a << b, ">>": lambda: a >> b, "+": lambda: a + b,
                "-": lambda: a - b, "*": lambda: a * b}[operator]()


def define(macros, text):
    """'NAME body' or 'NAME(a, b) body' of a #define."""
    match = re.match(r"([A-Za-z_]\w*)(\(([^)]*)\))?", text)
    if not match:
        raise PackError("#define needs a name")
    name = match.group(1)
    check_define_name(name)
    params = None if match.group(2) is None else tuple(p.strip() for p in match.group(3).split(","))
    body = " ".join(text[match.end():].split())
    if name in macros and macros[name] != (params, body):
        raise PackError("'%s' is defined again with another value" % name)
    macros[name] = (params, body)


def active_code(source, macros):
    """The source (comments stripped) with every directive and every line of an inactive group blanked, so
    that lines keep their numbers. macros maps a name to (parameters or None, body) and is updated."""
    lines = source.split("\n")
    out = []
    groups = []  # per open #if: [enclosing group active, this branch active, a branch was taken, #else seen]
    active = True
    i = 0
    while i < len(lines):
        line = lines[i]
        number = i + 1
        i += 1
        directive = re.match(r"\s*#\s*(\w*)(.*)", line)
        if not directive:
            out.append(line if active else "")
            continue
        while line.endswith("\\") and i < len(lines):  # a directive continued on the next line
            line = line[:-1] + lines[i]
            out.append("")
            i += 1
        out.append("")
        directive = re.match(r"\s*#\s*(\w*)(.*)", line)
        word, rest = directive.group(1), directive.group(2).strip()
        try:
            if word in ("if", "ifdef", "ifndef"):
                taken = False
                if active:
                    if word == "if":
                        taken = bool(Condition(rest, macros).value())
                    else:
                        if not IDENTIFIER.fullmatch(rest):
                            raise PackError("#%s needs one name" % word)
                        taken = (rest in macros) == (word == "ifdef")
                groups.append([active, taken, taken, False])
            elif word in ("elif", "else", "endif"):
                if not groups:
                    raise PackError("#%s without #if" % word)
                group = groups[-1]
                if word == "endif":
                    groups.pop()
                elif group[3]:
                    raise PackError("#%s after #else" % word)
                elif word == "else":
                    group[1], group[2], group[3] = not group[2], True, True
                else:
                    group[1] = group[0] and not group[2] and bool(Condition(rest, macros).value())
                    group[2] = group[2] or group[1]
            elif not active:
                pass  # other directives of an inactive group are not read
            elif word == "define":
                define(macros, rest)
            elif word == "undef":
                macros.pop(rest, None)
            elif word == "error":
                raise PackError("#error %s" % rest)
            elif word == "version":
                raise PackError("leave the #version line to the back end")
            elif word not in ("", "extension", "pragma", "line") or (not word and rest):
                raise PackError("unknown directive '#%s'" % word)
        except PackError as e:
            raise PackError("line %d: %s" % (number, e))
        active = all(g[1] for g in groups)
    if groups:
        raise PackError("#if without #endif")
    return "\n".join(out)


def global_statements(text):
    """Yields (text, block) for every declaration at file scope of the active code; block is the body of an
    interface block."""
    depth, start, i = 0, 0, 0
    block_start = None
    head = None
    while i < len(text):
        c = text[i]
        if c == "{":
            if depth == 0:
                head = text[start:i].strip()
                block_start = i + 1
            depth += 1
        elif c == "}":
            depth -= 1
            if depth < 0:
                raise PackError("unbalanced '}'")
            if depth == 0:
                if ")" in re.sub(r"layout\s*\([^)]*\)", "", head):
                    start = i + 1  # a function body
                    head = None
                else:
                    head = (head, text[block_start:i])
        elif c == ";" and depth == 0:
            if isinstance(head, tuple):
                yield head[0], head[1]
            else:
                statement = text[start:i].strip()
                if statement:
                    yield statement, None
            head = None
            start = i + 1
        i += 1
    if depth != 0:
        raise PackError("unbalanced '{'")


def split_layout(statement):
    layout = {}
    match = re.match(r"layout\s*\(([^)]*)\)\s*", statement)
    if match:
        for item in match.group(1).split(","):
            key, _, value = item.partition("=")
            layout[key.strip()] = value.strip()
        statement = statement[match.end():]
    return layout, statement


def declarators(rest):
    """'a, b[4]' -> [('a', None), ('b', 4)]"""
    result = []
    for part in rest.split(","):
        match = re.fullmatch(r"\s*(\w+)\s*(?:\[\s*(\d*)\s*\])?\s*(?:=.*)?", part)
        if not match:
            raise PackError("cannot read the declaration '%s'" % part.strip())
        size = match.group(2)
        if size and len(size) > 9:
            raise PackError("cannot read the array size of '%s'" % match.group(1))
        result.append((match.group(1), int(size) if size else (0 if size == "" else None)))
    return result


def binding_of(layout, counters, kind):
    if "binding" in layout:
        text = layout["binding"]
        # GLSL's integer forms: decimal, octal after a 0, hexadecimal after 0x.
        forms = ((r"[1-9]\d{0,8}", 10), (r"0[0-7]{0,11}", 8), (r"0[xX][0-9a-fA-F]{1,8}", 16))
        base = next((base for form, base in forms if re.fullmatch(form, text)), None)
        if base is None or int(text, base) > 0xFFFF:
            raise PackError("cannot read the binding '%s'" % text)
        return int(text, base)
    value = counters[kind]
    counters[kind] += 1
    return value


def parse(source, defines=()):
    """defines: (name, value) pairs in force before the first line."""
    macros = {}
    for name, value in defines:
        define(macros, "%s %s" % (name, value))
    inputs, outputs, uniforms = [], [], []
    counters = {"sampler": 0, "image": 0, "buffer": 0, "register": 0}
    for statement, block in global_statements(active_code(strip_comments(source), macros)):
        layout, rest = split_layout(statement)
        words = rest.split()
        storage = []
        while words and (words[0] in QUALIFIERS or words[0] in STORAGE):
            word = words.pop(0)
            if word in STORAGE:
                storage.append(word)
        if block is not None:
            if "buffer" in storage:
                name = words[0] if words else "buffer"
                uniforms.append((name, END, 1, binding_of(layout, counters, "buffer"), BINDING_BUFFER, 0, 0, NO_FORMAT))
            elif "uniform" in storage:
                raise PackError("uniform blocks are not carried by the kit; declare the uniforms one by one")
            continue  # structs
        if not storage or storage[0] in ("const", "shared") or not words:
            continue  # constants, shared memory, 'layout(local_size_x = 16) in;', precision statements
        type_name, rest = words[0], " ".join(words[1:])
        entries = declarators(rest)
        if storage[0] in ("in", "out"):
            for name, size in entries:
                text = "%s %s%s" % (type_name, name, "" if size is None else "[%d]" % size)
                (inputs if storage[0] == "in" else outputs).append(text)
            continue
        for name, size in entries:
            count = 1 if size is None else size
            if count < 1 or count > 0xFFFF:
                raise PackError("uniform '%s' has an array size the kit cannot carry" % name)
            sampler = re.fullmatch(r"([iu]?)sampler(1D|2D|3D|Cube|2DArray|CubeArray)(Shadow)?", type_name)
            image = re.fullmatch(r"([iu]?)image(1D|2D|3D|Cube|2DArray|CubeArray)", type_name)
            if type_name in VALUE_TYPES:
                uniform_type, registers = VALUE_TYPES[type_name]
                register = counters["register"]
                counters["register"] += registers * count
                if register > 0xFFFF:
                    raise PackError("uniform '%s' lies beyond the kit's 65536 registers" % name)
                uniforms.append((name, uniform_type, count, register, count, 0, 0, NO_FORMAT))
            elif sampler:
                uniforms.append((name, SAMPLER, count, binding_of(layout, counters, "sampler"), count,
                                 COMPONENTS[sampler.group(1)], DIMENSIONS[sampler.group(2)], NO_FORMAT))
            elif image:
                image_format = next((IMAGE_FORMATS[k] for k in layout if k in IMAGE_FORMATS), NO_FORMAT)
                uniforms.append((name, END, count, binding_of(layout, counters, "image"), BINDING_IMAGE,
                                 COMPONENTS[image.group(1)], DIMENSIONS[image.group(2)], image_format))
            else:
                raise PackError("uniform '%s' is a %s; the kit carries vec4, mat3, mat4, samplers and images"
                                % (name, type_name))
    if len(uniforms) > 0xFFFF:
        raise PackError("%d uniforms; the kit carries at most 65535" % len(uniforms))
    seen = set()
    for name, *_ in uniforms:
        if len(name.encode()) > 255:
            raise PackError("uniform name '%s...' is longer than 255 bytes" % name[:32])
        if name in seen:
            raise PackError("uniform '%s' is declared twice" % name)
        seen.add(name)
    return inputs, outputs, uniforms


def parse_define(text):
    """NAME or NAME=VALUE of a -D option as (name, value)."""
    name, equals, value = text.partition("=")
    check_define_name(name)
    if "\n" in value or "\r" in value:
        raise PackError("the value of -D %s holds a line break" % name)
    return name, value if equals else "1"


def pack(source, kind, defines=()):
    """The compiled shader file of source under defines, (name, value) pairs."""
    inputs, outputs, uniforms = parse(source, defines)
    out = bytearray(KINDS[kind] + b"SH" + bytes([VERSION]))
    out += struct.pack("<II", fnv1a("\n".join(sorted(inputs))), fnv1a("\n".join(sorted(outputs))))
    out += struct.pack("<H", len(uniforms))
    for name, uniform_type, count, reg_index, reg_count, component, dimension, texture_format in uniforms:
        encoded = name.encode()
        flags = FRAGMENT_FLAG if kind == "fragment" else 0
        out += struct.pack("<B", len(encoded)) + encoded
        out += struct.pack("<BBHHBBH", uniform_type | flags, min(count, 255), reg_index, reg_count, component,
                           dimension, texture_format)
    if defines:
        source = "".join("#define %s %s\n" % d for d in defines) + "#line 1\n" + source
    code = source.encode()
    out += struct.pack("<I", len(code)) + code + b"\0"
    return bytes(out)


def one_line(text, limit=200):
    """A message as one line of at most limit characters: quoted source may hold newlines."""
    text = " ".join(str(text).split())
    return text if len(text) <= limit else text[:limit - 3] + "..."


def write_whole(path, data):
    """Writes data to path through a temporary file beside it: a reader never sees half a file."""
    folder = os.path.dirname(os.path.abspath(path))
    os.makedirs(folder, exist_ok=True)
    with tempfile.NamedTemporaryFile(dir=folder, delete=False) as f:
        f.write(data)
    os.replace(f.name, path)


def main(argv):
    parser = argparse.ArgumentParser(description="Packs a GLSL source into a compiled shader file.")
    parser.add_argument("--kind", choices=sorted(KINDS))
    parser.add_argument("-D", dest="defines", action="append", default=[], metavar="NAME[=VALUE]")
    parser.add_argument("input")
    parser.add_argument("output")
    args = parser.parse_args(argv)
    kind = args.kind or EXTENSIONS.get(os.path.splitext(args.input)[1])
    if not kind:
        print("shader_packer: %s: name the kind with --kind" % args.input, file=sys.stderr)
        return 2
    try:
        defines = [parse_define(d) for d in args.defines]
        with open(args.input, encoding="utf-8") as f:
            packed = pack(f.read(), kind, defines)
    except (OSError, UnicodeDecodeError, PackError) as e:
        print("shader_packer: %s: %s" % (args.input, one_line(e)), file=sys.stderr)
        return 1
    try:
        write_whole(args.output, packed)
    except OSError as e:
        print("shader_packer: %s: %s" % (args.output, one_line(e)), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
