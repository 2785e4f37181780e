"""The resolved interface: bound types with their tags, and every signature's parameters as bound types."""

import zlib
from dataclasses import dataclass, field

from declaration import DeclarationError
from spelling import canonical, split_top_level

# C++ integer spellings and whether they are floating point; everything else of kind scalar is an integer.
_FLOATS = ("float", "double")


def crc32(name):
    return zlib.crc32(name.encode("utf-8")) & 0xFFFFFFFF


@dataclass(eq=False)
class BoundType:
    kind: str  # scalar, string, const_char_ptr, pointer, callback, enum, class, sequence
    bound: str  # the script name: type word in messages, suffix of the conversion functions
    c_type: str  # the engine spelling, key of the second registry
    cpp: str  # the C++ type code uses for a value of it
    family: str
    where: object = None
    cls: object = None  # ClassDecl for classes
    element: "BoundType" = None  # lists and sequences
    sequence: "BoundType" = None  # a list class's plain-table companion
    derived: list = field(default_factory=list)  # classes whose boxes this class's check accepts too
    result: str = None  # callbacks: result spelling
    args: list = None  # callbacks: argument spellings

    @property
    def tag(self):
        return crc32(self.bound)

    @property
    def registered(self):
        return self.kind not in ("const_char_ptr", "enum")

    @property
    def is_float(self):
        return self.kind == "scalar" and self.cpp in _FLOATS

    @property
    def is_bool(self):
        return self.kind == "scalar" and self.cpp == "bool"

    @property
    def is_integer(self):
        return self.kind == "enum" or (self.kind == "scalar" and not self.is_float and not self.is_bool)

    @property
    def storage(self):
        return self.cls.storage if self.cls else None


@dataclass
class Arg:
    """One parameter of a resolved signature."""

    type: BoundType
    name: str
    mode: str  # value, ref, const_ref, ptr
    direction: str = "in"
    default: str = None
    table_form: bool = False  # a list parameter that also takes a plain table


@dataclass
class Result:
    type: BoundType  # None for void
    mode: str  # value, ref, const_ref, ptr


class Types:
    """Every bound type by engine spelling and by script name."""

    def __init__(self):
        self.by_spelling = {}
        self.by_bound = {}
        self.aliases = {}
        self.ordered = []

    def add(self, t):
        key = canonical(t.c_type)
        if t.bound in self.by_bound:
            raise DeclarationError(f"{t.where}: '{t.bound}' is declared twice")
        if key in self.by_spelling and t.kind != "sequence":
            raise DeclarationError(f"{t.where}: engine type '{t.c_type}' is bound twice")
        self.by_bound[t.bound] = t
        if t.kind != "sequence":
            self.by_spelling[key] = t
        self.ordered.append(t)
        return t

    def find(self, spelling):
        key = canonical(spelling)
        key = self.aliases.get(key, key)
        return self.by_spelling.get(key)

    def resolve(self, spelling, where):
        """The bound type and passing mode of a C++ parameter or result spelling."""
        s = canonical(spelling)
        mode = "value"
        if s.endswith(" &"):
            s = s[:-2]
            mode = "ref"
        t = self.find(s)
        if t is None and s.startswith("const "):
            s = s[6:]
            mode = "const_ref" if mode == "ref" else "value"
            t = self.find(s)
        if t is None and s.endswith(" *") and mode == "value":
            inner = s[:-2]
            if inner.startswith("const "):
                inner = inner[6:]
            t = self.find(inner)
            if t is not None:
                mode = "ptr"
        if t is None:
            raise DeclarationError(f"{where}: no bound type for '{spelling}'")
        return t, mode


def build_types(families):
    types = Types()
    for family in families:
        for d in family.types:
            if d.kind == "alias":
                types.aliases[canonical(d.bound)] = canonical(d.c_type)
                continue
            kind = d.kind
            cpp = d.c_type
            if kind == "string" and canonical(d.c_type) == "const char *":
                kind = "const_char_ptr"
            t = BoundType(kind, d.bound, d.c_type, cpp, d.family, d.where)
            if kind == "callback":
                inner = canonical(d.c_type)
                if not inner.startswith("std::function<") or not inner.endswith(")>"):
                    raise DeclarationError(f"{d.where}: a callback type is a std::function<R(A...)>")
                inner = inner[len("std::function<") : -1]
                result, _, args = inner.partition("(")
                t.result = result
                t.args = split_top_level(args[:-1])
            types.add(t)
        for cls in family.classes:
            t = BoundType("class", cls.bound, cls.c_type, cls.c_type, family.name, cls.where, cls=cls)
            types.add(t)
    # List elements and plain-table companions, once every element type is known.
    for t in list(types.ordered):
        if t.kind == "class" and t.cls.is_list:
            c = canonical(t.c_type)
            if not c.startswith("std::vector<") or not c.endswith(">"):
                raise DeclarationError(f"{t.where}: a list class binds a std::vector")
            element, _ = types.resolve(c[len("std::vector<") : -1], t.where)
            t.element = element
            name = "LuaTableOf" + element.bound
            t.sequence = types.add(BoundType("sequence", name, name, c, t.family, t.where, element=element))
    for t in types.ordered:
        if t.kind == "class" and t.cls.base:
            base = types.by_bound.get(t.cls.base)
            if base is None or base.kind != "class":
                raise DeclarationError(f"{t.where}: unknown base class '{t.cls.base}'")
            base.derived.append(t)
    return types


def resolve_args(types, params, where):
    args = []
    for p in params:
        t, mode = types.resolve(p.spelling, where)
        if mode == "ptr" and t.kind != "class" and p.direction == "in":
            raise DeclarationError(f"{where}: pointer parameter '{p.name}' to '{t.bound}' must be out or inout")
        if p.direction != "in" and mode not in ("ref", "ptr"):
            raise DeclarationError(f"{where}: {p.direction} parameter '{p.name}' must be a reference or pointer")
        table = t.kind == "class" and t.cls.is_list and not p.list_only and p.direction == "in"
        args.append(Arg(t, p.name, mode, p.direction, p.default, table))
    return args


def resolve_result(types, spelling, where):
    if canonical(spelling) == "void":
        return Result(None, "value")
    t, mode = types.resolve(spelling, where)
    if mode == "ptr" and t.kind != "class":
        raise DeclarationError(f"{where}: a result that points to '{t.bound}' is not bound")
    return Result(t, mode)
