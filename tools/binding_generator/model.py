"""The resolved interface: bound types with their tags, and every signature's parameters as bound types."""

import zlib
from dataclasses import dataclass, field

import kinds
from declaration import DeclarationError
from spelling import canonical, split_top_level


def crc32(name):
    return zlib.crc32(name.encode("utf-8")) & 0xFFFFFFFF


@dataclass(eq=False)
class BoundType:
    kind: kinds.Kind  # what checks, converts and pushes its values
    bound: str  # the script name: type word in messages, suffix of the conversion functions
    c_type: str  # the engine spelling, key of the second registry
    cpp: str  # the C++ type code uses for a value of it
    family: str
    where: object = None
    cls: object = None  # ClassDecl for classes
    element: "BoundType" = None  # lists and sequences
    sequence: "BoundType" = None  # a list class's plain-table companion
    dense: bool = False  # sequences: a table with a hole inside its length is refused
    derived: list = field(default_factory=list)  # classes whose boxes this class's check accepts too
    lookup: str = None  # pointers: the engine function telling an address it handed out from any other
    result_spelling: str = None  # callbacks: the result as the engine spells it
    arg_spellings: list = None  # callbacks: the arguments as the engine spells them
    result: "BoundType" = None  # callbacks: the bound result type, None for void
    args: list = None  # callbacks: (BoundType, passing mode) of every argument
    fallback: str = None  # callbacks: the result when the Lua function raises or gives no value of its type

    @property
    def tag(self):
        return crc32(self.bound)

    @property
    def registered(self):
        return self.kind.registered

    @property
    def is_class(self):
        return self.kind.is_class


@dataclass
class Arg:
    """One parameter of a resolved signature."""

    type: BoundType
    name: str
    mode: str  # value, ref, const_ref, ptr
    direction: str = "in"
    default: str = None
    table_form: bool = False  # a list parameter that also takes a plain table
    held: bool = False  # passed with a hold on its box (qv::bind::HeldBox)
    convert: str = None  # the function turning the class's value into the engine's type
    spelling: str = None  # the engine's spelling of the parameter's type
    changes: bool = False  # a class argument the callee may write into: refused when its box is read-only


@dataclass
class Result:
    type: BoundType  # None for void
    mode: str  # value, ref, const_ref, ptr
    convert: str = None  # the function turning the engine's value into the class's


class Types:
    """Every bound type by engine spelling and by script name."""

    def __init__(self):
        self.by_spelling = {}
        self.by_bound = {}
        self.aliases = {}
        self.ordered = []
        self.conversions = {}  # engine spelling ("ImVec2", "ImVec4 *") -> (class, declaration.Conversion)

    def add(self, t):
        key = canonical(t.c_type)
        if t.bound in self.by_bound:
            raise DeclarationError(f"{t.where}: '{t.bound}' is declared twice")
        if key in self.by_spelling and t.kind is not kinds.SEQUENCE:
            raise DeclarationError(f"{t.where}: engine type '{t.c_type}' is bound twice")
        self.by_bound[t.bound] = t
        if t.kind is not kinds.SEQUENCE:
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

    def resolve_call(self, spelling, where):
        """resolve for a parameter or result: also a converted engine type, as (class, mode, conversion)."""
        s = canonical(spelling)
        mode = "value"
        if s.endswith(" &"):
            s, mode = s[:-2], "ref"
        if s.startswith("const "):
            s, mode = s[6:], ("const_ref" if mode == "ref" else "value")
        if s.endswith(" *") and mode == "value":
            inner = s[:-2]
            s, mode = (inner[6:] if inner.startswith("const ") else inner) + " *", "ptr"
        if s in self.conversions:
            t, conversion = self.conversions[s]
            return t, mode, conversion
        t, mode = self.resolve(spelling, where)
        return t, mode, None


def _declared_kind(d):
    if d.kind == "scalar":
        return kinds.scalar_kind(canonical(d.c_type))
    if d.kind == "string":
        return kinds.TEXT if canonical(d.c_type) == "const char *" else kinds.STRING
    return {"enum": kinds.ENUMERATION, "pointer": kinds.POINTER, "callback": kinds.CALLBACK, "lua_value": kinds.LUA_VALUE}[
        d.kind
    ]


def build_types(families):
    types = Types()
    for family in families:
        for d in family.types:
            if d.kind == "alias":
                types.aliases[canonical(d.bound)] = canonical(d.c_type)
                continue
            t = BoundType(_declared_kind(d), d.bound, d.c_type, d.c_type, d.family, d.where, lookup=d.lookup, fallback=d.fallback)
            if t.kind is kinds.CALLBACK:
                inner = canonical(d.c_type)
                if not inner.startswith("std::function<") or not inner.endswith(")>"):
                    raise DeclarationError(f"{d.where}: a callback type is a std::function<R(A...)>")
                inner = inner[len("std::function<") : -1]
                result, _, args = inner.partition("(")
                t.result_spelling = result
                t.arg_spellings = split_top_level(args[:-1])
            types.add(t)
        for cls in family.classes:
            try:
                kind = kinds.class_kind(cls)
            except ValueError as e:
                raise DeclarationError(str(e)) from None
            types.add(BoundType(kind, cls.bound, cls.c_type, cls.c_type, family.name, cls.where, cls=cls))
    # List elements and plain-table companions, once every element type is known.
    for t in list(types.ordered):
        if t.kind.is_list:
            c = canonical(t.c_type)
            if not c.startswith("std::vector<") or not c.endswith(">"):
                raise DeclarationError(f"{t.where}: a list class binds a std::vector")
            element, _ = types.resolve(c[len("std::vector<") : -1], t.where)
            t.element = element
            name = "LuaTableOf" + element.bound
            t.sequence = types.add(
                BoundType(kinds.SEQUENCE, name, name, c, t.family, t.where, element=element, dense=t.cls.dense)
            )
    for t in types.ordered:
        if t.is_class and t.cls.base:
            base = types.by_bound.get(t.cls.base)
            if base is None or not base.is_class:
                raise DeclarationError(f"{t.where}: unknown base class '{t.cls.base}'")
            base.derived.append(t)
    for family in families:
        for c in family.conversions:
            target = types.find(c.target)
            if target is None or not target.is_class:
                raise DeclarationError(f"{c.where}: '{c.target}' is no bound class to convert '{c.spelling}' to")
            key = canonical(c.spelling)
            if key in types.conversions or types.find(key) is not None:
                raise DeclarationError(f"{c.where}: engine type '{c.spelling}' is bound twice")
            types.conversions[key] = (target, c)
    # What the engine passes to a callback and what it expects back.
    for t in types.ordered:
        if t.kind is kinds.CALLBACK:
            t.args = [types.resolve(a, t.where) for a in t.arg_spellings]
            t.result = resolve_result(types, t.result_spelling, t.where).type
    return types


def writable_target(spelling):
    """Whether a parameter spelled so lets the callee write into the object it refers or points to."""
    s = canonical(spelling)
    if s.endswith(" &") or s.endswith(" *"):
        return not s.startswith("const ")
    return False


def resolve_args(types, params, where):
    args = []
    for p in params:
        t, mode, conversion = types.resolve_call(p.spelling, where)
        # An out-parameter or an inout one is a box of the wrapper's own; the others are the script's.
        changes = t.is_class and p.direction in ("in", "inplace") and writable_target(p.spelling)
        if conversion:
            if p.direction != "in" or p.held or mode == "ref":
                raise DeclarationError(f"{where}: converted parameter '{p.name}' is passed in, by value, constant reference or pointer")
            args.append(Arg(t, p.name, mode, p.direction, p.default, False, False, conversion.to_engine, p.spelling, changes))
            continue
        if p.direction == "inplace" and (not t.is_class or mode != "ref" or p.default):
            raise DeclarationError(f"{where}: inplace parameter '{p.name}' must be a class argument passed by reference")
        if mode == "ptr" and not t.is_class and p.direction == "in":
            raise DeclarationError(f"{where}: pointer parameter '{p.name}' to '{t.bound}' must be out or inout")
        if p.direction != "in" and mode not in ("ref", "ptr"):
            raise DeclarationError(f"{where}: {p.direction} parameter '{p.name}' must be a reference or pointer")
        if p.held and (not t.is_class or p.direction != "in" or mode not in ("ref", "const_ref") or p.default):
            raise DeclarationError(f"{where}: held parameter '{p.name}' must be a class argument passed by reference")
        table = t.sequence is not None and not p.list_only and p.direction == "in" and not p.held
        args.append(Arg(t, p.name, mode, p.direction, p.default, table, p.held, spelling=p.spelling, changes=changes))
    return args


def _optional_inner(spelling):
    """X of a std::optional<X> spelling, else None."""
    s = canonical(spelling)
    if s.startswith("std::optional<") and s.endswith(">"):
        return s[len("std::optional<") : -1]
    return None


def resolve_result(types, spelling, where):
    if canonical(spelling) == "void":
        return Result(None, "value")
    inner = _optional_inner(spelling)
    if inner is not None:
        t, mode = types.resolve(inner, where)
        if mode != "value" or not isinstance(t.kind, kinds.Scalar):
            raise DeclarationError(f"{where}: an optional result holds a number, boolean or enumeration by value")
        return Result(BoundType(kinds.OPTIONAL, f"optional {t.bound}", spelling, spelling, t.family, where, element=t), "value")
    t, mode, conversion = types.resolve_call(spelling, where)
    if conversion:
        if mode != "value" or not conversion.from_engine:
            raise DeclarationError(f"{where}: a converted result is a value that '{conversion.spelling}' converts back")
        return Result(t, mode, conversion.from_engine)
    if mode == "ptr" and not t.is_class:
        raise DeclarationError(f"{where}: a result that points to '{t.bound}' is not bound")
    return Result(t, mode)
