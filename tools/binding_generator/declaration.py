"""Reads the declaration files (*.bind) into plain records; types stay C++ spellings until resolution."""

import re
from dataclasses import dataclass, field

from spelling import last_group, split_top_level, tokens


class DeclarationError(Exception):
    pass


@dataclass
class Where:
    path: str
    line: int

    def __str__(self):
        return f"{self.path}:{self.line}"


@dataclass
class Param:
    spelling: str  # C++ type as declared
    name: str
    default: str = None  # C++ expression
    direction: str = "in"  # in, out, inout, inplace
    list_only: bool = False  # a list parameter without the plain-table form
    held: bool = False  # a box the callee may keep alive past the call


@dataclass
class Signature:
    where: Where
    result: str  # C++ type, "void" for none
    name: str
    params: list
    callee: str = None  # C++ callee when it is not the default
    checked: str = None  # pointer results: test (object, result) that a kept result box passes at every use
    otherwise: str = None  # pointer results: the value whose owning copy stands for a null result
    guard: str = None  # a function called with the call's name after the conversions, before the call


@dataclass
class Member:
    where: Where
    spelling: str
    name: str
    copy: bool = False  # read as an owning copy instead of a reference into the parent


@dataclass
class Static:
    where: Where
    spelling: str
    name: str
    value: str


@dataclass
class Operator:
    where: Where
    result: str
    symbol: str
    param: Param
    callee: str = None  # a function of (left, right) used instead of the C++ operator


@dataclass
class ClassDecl:
    where: Where
    bound: str
    c_type: str
    family: str
    storage: str = "heap"  # inline, in_box, heap, noncopyable
    is_list: bool = False
    dense: bool = False  # a list whose plain-table form refuses a table with holes
    base: str = None
    members: list = field(default_factory=list)
    statics: list = field(default_factory=list)
    constructors: list = field(default_factory=list)
    methods: list = field(default_factory=list)
    operators: list = field(default_factory=list)


@dataclass
class Constant:
    where: Where
    name: str
    value: int


@dataclass
class ConstantGroup:
    """The integer constants of one enumeration, in the order the module table is filled."""

    where: Where
    enum: str  # the enumeration's name
    engine: str = None  # the engine's enum type, whose enumerators the values are checked against
    constants: list = field(default_factory=list)


@dataclass
class Variable:
    """A read-only module variable: its getter evaluates value at every read."""

    where: Where
    spelling: str
    name: str
    value: str


@dataclass
class TypeDecl:
    """A bound type without a class table: scalar, string, pointer, callback, Lua value, enum or alias."""

    where: Where
    kind: str
    bound: str
    c_type: str
    family: str
    lookup: str = None  # pointers: the engine's test that an address is one it handed out
    fallback: str = None  # callbacks: the result, of the arguments a0, a1, ..., when the Lua function gives none


@dataclass
class Conversion:
    """An engine type that scripts pass and receive as a bound class's values, converted by two functions."""

    where: Where
    spelling: str  # the engine type ("ImVec2", or "ImVec4 *" for a pointer to one)
    target: str  # the engine spelling of the bound class
    to_engine: str  # function of the class's value (its address for a pointer) giving the engine value
    from_engine: str = None  # function of the engine value giving the class's value; results need it


@dataclass
class Comment:
    """A block of whole-line comments, which the reference carries over."""

    where: Where  # its first line
    text: str  # its lines joined by blanks
    opens_paragraph: bool  # a blank line (or the start of the file) comes before it
    next_line: int = None  # the line right after it, None when that one is blank or the file ends
    next_word: str = None  # the first word of that line


@dataclass
class Family:
    name: str
    path: str
    includes: list = field(default_factory=list)
    namespace: str = "qv"  # where module functions are looked up when no callee is given
    expect: dict = field(default_factory=dict)
    expect_where: Where = None
    types: list = field(default_factory=list)
    classes: list = field(default_factory=list)
    functions: list = field(default_factory=list)
    constant_groups: list = field(default_factory=list)
    variables: list = field(default_factory=list)
    conversions: list = field(default_factory=list)
    comments: list = field(default_factory=list)


@dataclass
class Module:
    """The module-wide part: the family order, the registration order of the classes, the figures of the
    finished interface (targets, reported) and the figures that must hold already (expect, enforced)."""

    families: list = field(default_factory=list)
    order: list = field(default_factory=list)
    targets: dict = field(default_factory=dict)
    expect: dict = field(default_factory=dict)
    expect_where: Where = None


_IDENT = r"[A-Za-z_][A-Za-z_0-9]*"
_TYPE_KINDS = ("scalar", "string", "pointer", "callback", "lua_value", "enum", "alias")
_OPERATORS = ("+", "-", "*", "/", "==")


def _parse_param(text, where):
    direction, list_only, held = "in", False, False
    words = text.split(None, 1)
    while words and words[0] in ("out", "inout", "inplace", "list_only", "held"):
        if words[0] == "list_only":
            list_only = True
        elif words[0] == "held":
            held = True
        else:
            direction = words[0]
        text = words[1] if len(words) > 1 else ""
        words = text.split(None, 1)
    default = None
    pieces = split_top_level(text, "=")
    if len(pieces) == 2:
        text, default = pieces
    elif len(pieces) != 1:
        raise DeclarationError(f"{where}: cannot read parameter '{text}'")
    toks = tokens(text)
    if len(toks) < 2 or not re.fullmatch(_IDENT, toks[-1]):
        raise DeclarationError(f"{where}: parameter '{text}' needs a type and a name")
    name = toks[-1]
    spelling = text[: text.rstrip().rfind(name)].strip()
    return Param(spelling, name, default, direction, list_only, held)


def _parse_params(text, where):
    text = text.strip()
    if not text or text == "void":
        return []
    params = [_parse_param(p, where) for p in split_top_level(text)]
    seen_default = False
    for p in params:
        if p.default is not None:
            seen_default = True
        elif seen_default and p.direction != "out":
            raise DeclarationError(f"{where}: parameter '{p.name}' follows a parameter with a default value")
    return params


def _parse_signature(text, where, with_result=True):
    """'R Name(params) [= callee]' (or 'Name(params)' without a result)."""
    callee = checked = otherwise = None
    group = last_group(text)
    tail, _, options = group[2].partition(" : ") if group else ("", "", "")
    if tail.startswith(":"):
        tail, options = "", tail[1:]
    if tail.startswith("="):
        callee = tail[1:].strip()
    elif tail:
        raise DeclarationError(f"{where}: unexpected '{tail}'")
    for option in split_top_level(options) if options.strip() else []:
        word, _, value = option.strip().partition(" ")
        if word == "checked" and value.strip():
            checked = value.strip()
        elif word == "otherwise" and value.strip():
            otherwise = value.strip()
        else:
            raise DeclarationError(f"{where}: unknown result option '{option.strip()}'")
    if not group:
        raise DeclarationError(f"{where}: missing parameter list in '{text}'")
    head, inner, _ = group
    toks = tokens(head)
    if not toks or not re.fullmatch(_IDENT, toks[-1]):
        raise DeclarationError(f"{where}: missing name in '{text}'")
    name = toks[-1]
    result = head[: head.rstrip().rfind(name)].strip()
    if with_result and not result:
        raise DeclarationError(f"{where}: missing result type in '{text}'")
    return Signature(where, result or "void", name, _parse_params(inner, where), callee, checked, otherwise)


def _parse_class_line(cls, text, where):
    word, _, rest = text.partition(" ")
    rest = rest.strip()
    if word == "member":
        copy = rest.startswith("copy ")
        if copy:
            rest = rest[5:].strip()
        toks = tokens(rest)
        name = toks[-1]
        cls.members.append(Member(where, rest[: rest.rfind(name)].strip(), name, copy))
    elif word == "static":
        decl, _, value = rest.partition("=")
        toks = tokens(decl)
        if not value.strip() or len(toks) < 2:
            raise DeclarationError(f"{where}: a static needs 'static <type> <name> = <value>'")
        name = toks[-1]
        cls.statics.append(Static(where, decl[: decl.rfind(name)].strip(), name, value.strip()))
    elif word.startswith("constructor"):
        group = last_group(text)
        if not group or group[0] != "constructor" or (group[2] and not group[2].startswith("=")):
            raise DeclarationError(f"{where}: a constructor reads 'constructor(<parameters>) [= <function>]'")
        callee = group[2][1:].strip() if group[2] else None
        if callee == "":
            raise DeclarationError(f"{where}: a constructor's '=' names the function that makes the object")
        cls.constructors.append(Signature(where, cls.c_type, cls.bound, _parse_params(group[1], where), callee))
    elif word == "method":
        cls.methods.append(_parse_signature(rest, where))
    elif word == "operator":
        group = last_group(rest)
        if not group:
            raise DeclarationError(f"{where}: an operator reads 'operator <result> <symbol>(<parameter>)'")
        head, inner, tail = group
        callee = None
        if tail.startswith("="):
            callee = tail[1:].strip()
        elif tail:
            raise DeclarationError(f"{where}: unexpected '{tail}'")
        symbol = next((s for s in sorted(_OPERATORS, key=len, reverse=True) if head.endswith(s)), None)
        if not symbol:
            raise DeclarationError(f"{where}: unknown operator in '{text}'")
        params = _parse_params(inner, where)
        if len(params) != 1:
            raise DeclarationError(f"{where}: an operator takes exactly one parameter, the right operand")
        cls.operators.append(Operator(where, head[: -len(symbol)].strip(), symbol, params[0], callee))
    else:
        raise DeclarationError(f"{where}: unknown class entry '{word}'")


def _parse_constant(group, text, where):
    """'NAME [value]': without a value, one more than the constant before (0 for the first)."""
    words = text.split()
    if len(words) not in (1, 2) or not re.fullmatch(_IDENT, words[0]):
        raise DeclarationError(f"{where}: a constant reads '<name> [<integer>]'")
    if len(words) == 2:
        try:
            value = int(words[1], 0)
        except ValueError:
            raise DeclarationError(f"{where}: '{words[1]}' is no integer") from None
    else:
        value = group.constants[-1].value + 1 if group.constants else 0
    if not -(2**63) <= value < 2**63:
        raise DeclarationError(f"{where}: {words[0]} does not fit a Lua integer")
    group.constants.append(Constant(where, words[0], value))


def _pairs(text, where, word):
    values = text.split()
    if len(values) % 2:
        raise DeclarationError(f"{where}: '{word}' takes pairs of <what> <count>")
    try:
        return {values[i]: int(values[i + 1]) for i in range(0, len(values), 2)}
    except ValueError:
        raise DeclarationError(f"{where}: '{word}' takes pairs of <what> <count>") from None


def _strip_comment(raw):
    """Drops a '#' comment that starts a line or follows a blank, outside string literals."""
    quote = None
    for i, c in enumerate(raw):
        if quote:
            if c == quote and raw[i - 1] != "\\":
                quote = None
        elif c in "\"'":
            quote = c
        elif c == "#" and (i == 0 or raw[i - 1] in " \t"):
            return raw[:i].rstrip()
    return raw.rstrip()


def _parse_conversion(rest, where):
    """'<engine spelling> = <class spelling> : <to engine>[, <from engine>]'."""
    head, _, functions = rest.partition(" : ")
    spelling, _, target = head.partition("=")
    names = [f.strip() for f in functions.split(",")] if functions.strip() else []
    if not spelling.strip() or not target.strip() or len(names) not in (1, 2) or not all(names):
        raise DeclarationError(f"{where}: a conversion reads 'convert <type> = <class type> : <to engine>[, <from engine>]'")
    return Conversion(where, spelling.strip(), target.strip(), names[0], names[1] if len(names) == 2 else None)


def read_family(path):
    family = None
    block = None  # the class or constant group that indented lines belong to
    guard = None  # what the functions and methods declared from here on call before the engine
    comments, comment, after_blank = [], None, True
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    for number, raw in enumerate(lines, 1):
        where = Where(path, number)
        if raw.strip().startswith("#"):
            if comment is None:
                comment = Comment(where, "", after_blank)
            comment.text = (comment.text + " " + raw.strip()[1:].strip()).strip()
            continue
        if comment is not None:
            if raw.strip():
                comment.next_line, comment.next_word = number, raw.split()[0]
            comments.append(comment)
            comment = None
        after_blank = not raw.strip()
        text = _strip_comment(raw)
        if not text.strip():
            continue
        indented = text[0] in " \t"
        text = text.strip()
        if indented:
            if block is None:
                raise DeclarationError(f"{where}: indented line outside a class or constant group")
            if isinstance(block, ConstantGroup):
                _parse_constant(block, text, where)
            else:
                _parse_class_line(block, text, where)
                if text.startswith("method") and block.methods:
                    block.methods[-1].guard = guard
            continue
        block = None
        word, _, rest = text.partition(" ")
        rest = rest.strip()
        if word == "family":
            family = Family(rest, path)
            continue
        if family is None:
            raise DeclarationError(f"{where}: a declaration file starts with 'family <name>'")
        if word == "include":
            family.includes.append(rest.strip('"'))
        elif word == "namespace":
            family.namespace = rest
        elif word == "expect":
            family.expect = _pairs(rest, where, word)
            family.expect_where = where
        elif word in _TYPE_KINDS:
            m = re.fullmatch(r"(\S+)\s*=\s*(.+?)(?:\s+:\s+(.*))?", rest)
            if not m:
                raise DeclarationError(f"{where}: '{word}' reads '{word} <name> = <C++ type>'")
            decl = TypeDecl(where, word, m.group(1), m.group(2).strip(), family.name)
            if m.group(3):
                flag, _, function = m.group(3).strip().partition(" ")
                if flag not in ("lookup", "fallback") or not function.strip():
                    raise DeclarationError(f"{where}: unknown type flag '{m.group(3).strip()}'")
                if flag == "lookup" and word != "pointer":
                    raise DeclarationError(f"{where}: only a pointer type has a lookup")
                if flag == "fallback" and word != "callback":
                    raise DeclarationError(f"{where}: only a callback type has a fallback")
                setattr(decl, flag, function.strip())
            family.types.append(decl)
        elif word == "class":
            m = re.fullmatch(r"(" + _IDENT + r")\s*=\s*(.+?)(?:\s+:\s+(.*))?", rest)
            if not m:
                raise DeclarationError(f"{where}: a class reads 'class <name> = <C++ type> [: <flags>]'")
            cls = block = ClassDecl(where, m.group(1), m.group(2).strip(), family.name)
            for flag in [f.strip() for f in (m.group(3) or "").split(",") if f.strip()]:
                if flag in ("inline", "in_box", "heap", "noncopyable"):
                    cls.storage = flag
                elif flag == "list":
                    cls.is_list = True
                elif flag == "dense":
                    cls.dense = True
                elif flag.startswith("base "):
                    cls.base = flag[5:].strip()
                else:
                    raise DeclarationError(f"{where}: unknown class flag '{flag}'")
            if cls.dense and not cls.is_list:
                raise DeclarationError(f"{where}: only a list class is dense")
            family.classes.append(cls)
        elif word == "function":
            family.functions.append(_parse_signature(rest, where))
            family.functions[-1].guard = guard
        elif word == "guard":
            guard = rest or None
        elif word == "convert":
            family.conversions.append(_parse_conversion(rest, where))
        elif word == "constants":
            m = re.fullmatch(r"(" + _IDENT + r")(?:\s*=\s*(.+))?", rest)
            if not m:
                raise DeclarationError(f"{where}: a constant group reads 'constants <enum> [= <engine enum type>]'")
            block = ConstantGroup(where, m.group(1), m.group(2).strip() if m.group(2) else None)
            family.constant_groups.append(block)
        elif word == "variable":
            decl, _, value = rest.partition("=")
            toks = tokens(decl)
            if not value.strip() or len(toks) < 2 or not re.fullmatch(_IDENT, toks[-1]):
                raise DeclarationError(f"{where}: a variable reads 'variable <type> <name> = <value>'")
            name = toks[-1]
            family.variables.append(Variable(where, decl[: decl.rfind(name)].strip(), name, value.strip()))
        else:
            raise DeclarationError(f"{where}: unknown declaration '{word}'")
    if family is None:
        raise DeclarationError(f"{path}: empty declaration file")
    family.comments = comments + ([comment] if comment else [])
    return family


def read_module(path):
    module = Module()
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            text = _strip_comment(raw).strip()
            if not text:
                continue
            word, _, rest = text.partition(" ")
            if word == "families":
                module.families += rest.split()
            elif word == "order":
                module.order += rest.split()
            elif word == "target":
                module.targets.update(_pairs(rest, Where(path, number), word))
            elif word == "expect":
                module.expect.update(_pairs(rest, Where(path, number), word))
                module.expect_where = Where(path, number)
            else:
                raise DeclarationError(f"{path}:{number}: unknown module entry '{word}'")
    return module
