"""Everything of one bound class: member getters and setters, static constants, methods, constructors,
operators, the list methods of list classes, the debugger view, the name tables, the key dispatch and the two
metatables, which the module entry registers through the class's frame."""

from dataclasses import dataclass, field

from model import resolve_args
from wrappers import Call, refuse_read_only_box, self_check
from writer import literal, message

OPERATOR_NAMES = {"+": "add", "-": "sub", "*": "mul", "/": "div", "==": "eq"}


@dataclass
class ClassNames:
    """The (name, wrapper) pairs of a class's name tables, in declaration order."""

    getters: list = field(default_factory=list)
    setters: list = field(default_factory=list)
    methods: list = field(default_factory=list)
    statics: list = field(default_factory=list)


class ClassEmitter:
    def __init__(self, types, wrappers):
        self.types = types
        self.wrappers = wrappers

    def emit(self, out, t):
        names = ClassNames()
        out(f"// {t.bound}")
        t.kind.storage_check(out, t)
        self.members(out, t, names)
        self.statics(out, t, names)
        if t.kind.is_list:
            self.list_methods(out, t, names)
        self.methods(out, t, names)
        self.constructors(out, t)
        operators = self.operators(out, t)
        if t.cls.members:
            self.debugger_view(out, t)
        self.name_tables(out, t, names)
        self.key_dispatch(out, t)
        self.metatables(out, t, operators)

    # -- members and constants

    def members(self, out, t, names):
        b = t.bound
        for m in t.cls.members:
            mt, mode = self.types.resolve(m.spelling, m.where)
            if mode != "value":
                raise ValueError(f"{m.where}: member '{m.name}' must be held by value")
            getter, setter = f"get_{m.name}_of_{b}", f"set_{m.name}_of_{b}"
            names.getters.append((m.name, getter))
            names.setters.append((m.name, setter))
            out.open(f"int {getter}(lua_State *L) {{")
            self_check(out, t, f"get member {m.name} of {b}")
            if mt.is_class and not m.copy:
                # A box into the parent's object, which it keeps alive.
                out(f"{mt.kind.reference_box(out, mt, True)}->object = &self->{m.name};")
                out("qv::bind::keep_parent(L, -1, 1);")
            else:
                out(mt.kind.push(out, mt, f"self->{m.name}"))
            out("return 1;")
            out.close()
            out.open(f"int {setter}(lua_State *L) {{")
            self_check(out, t, f"set member {m.name} of {b}")
            refuse_read_only_box(out, 1, f"cannot set member {m.name} of a read-only {b}")
            out(f"if (!({mt.kind.check(out, mt, 2)}))")
            text = f"incorrect type for argument 1 to set member {m.name} of {b}, expected {mt.bound} {m.name}"
            out(f"\treturn luaL_error(L, {message(text)});")
            mt.kind.assign(out, mt, f"self->{m.name}", 2)
            out("return 0;")
            out.close()
            out()

    def statics(self, out, t, names):
        for s in t.cls.statics:
            st, _ = self.types.resolve(s.spelling, s.where)
            getter = f"get_{s.name}_of_{t.bound}"
            names.statics.append((s.name, getter))
            out.open(f"int {getter}(lua_State *L) {{")
            # A copy: the engine's constant stays out of reach of writes through the box.
            out(st.kind.push_copy(out, st, s.value))
            out("return 1;")
            out.close()
            out()

    # -- methods, constructors, operators

    def methods(self, out, t, names):
        overloads = {}
        for sig in t.cls.methods:
            overloads.setdefault(sig.name, []).append(sig)
        for name, sigs in overloads.items():
            calls = [
                Call.resolved(self.types, "method", t, name, s.params, s.result, s.callee, s.where, s.checked, s.otherwise,
                              s.guard)
                for s in sigs
            ]
            wrapper = f"method_{name}_of_{t.bound}"
            self.wrappers.method(out, wrapper, calls)
            names.methods.append((name, wrapper))

    def constructors(self, out, t):
        if not t.cls.constructors:
            return
        calls = [
            Call("constructor", t, t.bound, resolve_args(self.types, s.params, s.where), None, s.callee, s.where)
            for s in t.cls.constructors
        ]
        self.wrappers.constructor(out, f"construct_{t.bound}", calls)

    def operators(self, out, t):
        """The operator wrappers; gives the symbols, in declaration order."""
        by_symbol = {}
        for op in t.cls.operators:
            by_symbol.setdefault(op.symbol, []).append(op)
        for symbol, ops in by_symbol.items():
            calls = [
                Call.resolved(self.types, "operator", t, symbol, [op.param], op.result, op.callee, op.where) for op in ops
            ]
            self.wrappers.operator(out, f"{OPERATOR_NAMES[symbol]}_operator_of_{t.bound}", calls)
        return list(by_symbol)

    # -- list classes

    def list_methods(self, out, t, names):
        """The five methods, length and constructor every list class has."""
        b = t.bound
        e = t.element
        size_t = self.types.by_bound.get("size_t")
        if size_t is None:
            raise ValueError(f"{t.where}: list classes need the scalar size_t")

        def start(name, count, changes=True):
            out.open(f"int method_{name}_of_{b}(lua_State *L) {{")
            out(f"if (lua_gettop(L) != {count})")
            out(f"\treturn luaL_error(L, {message(f'incorrect number of arguments to method {name} of {b}')});")
            self_check(out, t, f"method {name} of {b}")
            if changes:
                refuse_read_only_box(out, 1, f"cannot call method {name} on a read-only {b}")
            names.methods.append((name, f"method_{name}_of_{b}"))

        def argument(name, type, param):
            if type.kind.accepts_all:
                return
            out(f"if (!({type.kind.check(out, type, 2)}))")
            text = f"incorrect type for argument 1 to method {name} of {b}, expected {type.bound} {param}"
            out(f"\treturn luaL_error(L, {message(text)});")

        start("clear", 1)
        out("self->clear();")
        out("return 0;")
        out.close()
        start("reserve", 2)
        argument("reserve", size_t, "size")
        out("const size_t size = qv::bind::to_integer<size_t>(L, 2);")
        # Element storage beyond 1 GiB is refused, not tried: under the sanitizers a failed allocation aborts.
        out("bool reserved = size <= self->max_size() && size <= (size_t(1) << 30) / sizeof(*self->data());")
        out.open("if (reserved) {")
        out.open("try {")
        out("self->reserve(size);")
        out.close("} catch (...) {")
        out.depth += 1
        out("reserved = false;")
        out.close()
        out.close()
        out("if (!reserved)")
        out(f"\treturn luaL_error(L, {message(f'cannot reserve room for that many elements in {b}')});")
        out("return 0;")
        out.close()
        start("push_back", 2)
        argument("push_back", e, "v")
        # What can raise in the element's conversion (a registry reference) comes before anything of C++.
        e.kind.prepare(out, e, "v", 2)
        out.open(f"return qv::bind::run_guarded(L, {literal(f'method push_back of {b}')}, [&] {{")
        out(f"{e.cpp} v{{}};")
        e.kind.assign_prepared(out, e, "v", "v", 2)
        out("self->push_back(std::move(v));")
        out("return 0;")
        out.close("});")
        out.close()
        start("size", 1, changes=False)
        out("qv::bind::push_integer(L, self->size());")
        out("return 1;")
        out.close()
        start("at", 2, changes=False)
        argument("at", size_t, "idx")
        out("const uint64_t idx = qv::bind::to_integer<uint64_t>(L, 2);")
        out("if (idx >= self->size())")
        out('\treturn luaL_error(L, "Invalid index");')
        out(e.kind.push_element(out, e, "(*self)[size_t(idx)]"))
        out("return 1;")
        out.close()
        out.open(f"int len_{b}(lua_State *L) {{")
        self_check(out, t, f"# operator of {b}")
        out("qv::bind::push_integer(L, self->size());")
        out("return 1;")
        out.close()
        self.list_constructor(out, t)

    def list_constructor(self, out, t):
        b = t.bound
        seq = t.sequence
        out.open(f"int construct_{b}(lua_State *L) {{")
        out("lua_rotate(L, 1, -1);")
        out("lua_pop(L, 1);")
        out("const int n = lua_gettop(L);")
        out("if (n != 0 && n != 1)")
        out(f"\treturn luaL_error(L, {message(f'incorrect number of arguments to {b} constructor')});")
        out(f"if (n == 1 && !({seq.kind.check(out, seq, 1)}))")
        text = f"incorrect type for argument 1 to {b} constructor, expected {seq.bound} sequence"
        out(f"\treturn luaL_error(L, {message(text)});")
        out(f"qv::bind::WrappedObject *box = {t.kind.new_box(out, t)};")
        t.kind.construct_into(out, t, "box", "")
        out.open("if (n == 1) {")
        out.open(f"return qv::bind::run_guarded(L, {literal(f'{b} constructor')}, [&] {{")
        out(f"{out.triple(seq, 'to_c')}(L, 1, box->object);")
        out("return 1;")
        out.close("});")
        out.close()
        out("return 1;")
        out.close()
        out()

    # -- what the metatables serve

    def debugger_view(self, out, t):
        b = t.bound
        out.open(f"int debugger_extand_{b}_class(lua_State *L) {{")
        self_check(out, t, f"__debugger_extand of {b}")
        out("lua_createtable(L, 0, 0);")
        shown = []
        for k, m in enumerate(t.cls.members, 1):
            out(f"lua_pushstring(L, {literal(m.name)});")
            out(f"lua_rawseti(L, -2, {k});")
            mt, _ = self.types.resolve(m.spelling, m.where)
            if mt.kind.in_debugger_view:
                shown.append((m, mt))
        for m, mt in shown:
            out(mt.kind.push(out, mt, f"self->{m.name}"))
            out(f"lua_setfield(L, -2, {literal(m.name)});")
        out("return 1;")
        out.close()
        out()

    def name_tables(self, out, t, names):
        """The six name tables, built at library load from constant lists, and the indexes read through."""
        b = t.bound
        for table, entries in (
            ("instance_getters", names.getters + names.statics),
            ("instance_methods", names.methods),
            ("instance_setters", names.setters),
            ("class_getters", names.statics),
            ("class_methods", []),
            ("class_setters", []),
        ):
            if not entries:
                out(f"const qv::bind::NameTable {b}_{table} = qv::bind::name_table(qv::bind::no_names);")
                continue
            out.open(f"const luaL_Reg {b}_{table}_list[] = {{")
            for name, wrapper in entries:
                out(f"{{{literal(name)}, {wrapper}}},")
            out("{nullptr, nullptr},")
            out.close("};")
            out(f"const qv::bind::NameTable {b}_{table} = qv::bind::name_table({b}_{table}_list);")
        out(f"const qv::bind::KeyIndex {b}_instance_keys({b}_instance_getters, {b}_instance_methods);")
        out(f"const qv::bind::KeyIndex {b}_instance_setter_keys({b}_instance_setters);")
        out(f"const qv::bind::KeyIndex {b}_class_keys({b}_class_getters, {b}_class_methods);")
        out(f"const qv::bind::KeyIndex {b}_class_setter_keys({b}_class_setters);")
        out()

    def key_dispatch(self, out, t):
        """__index and __newindex of the boxes and of the class table; list classes take integer keys too."""
        b = t.bound
        e = t.element
        out.open(f"int index_{b}_instance(lua_State *L) {{")
        if t.kind.is_list:
            out.open("if (lua_isinteger(L, 2)) {")
            self_check(out, t, f"index of {b}")
            out("const int64_t position = int64_t(static_cast<int32_t>(lua_tointegerx(L, 2, nullptr))) - 1;")
            out("if (position < 0 || uint64_t(position) >= self->size())")
            out('\treturn luaL_error(L, "invalid lookup");')
            out(e.kind.push_element(out, e, "(*self)[size_t(position)]"))
            out("return 1;")
            out.close()
        out(f"return qv::bind::index_names(L, {b}_instance_keys);")
        out.close()
        out.open(f"int newindex_{b}_instance(lua_State *L) {{")
        if t.kind.is_list:
            out.open("if (lua_isinteger(L, 2)) {")
            self_check(out, t, f"index of {b}")
            refuse_read_only_box(out, 1, f"cannot assign an element of a read-only {b}")
            if not e.kind.accepts_all:
                out(f"if (!({e.kind.check(out, e, 3)}))")
                out(f"\treturn luaL_error(L, {message('invalid type in assignation, expected ' + e.c_type)});")
            out("const int64_t position = int64_t(static_cast<int32_t>(lua_tointegerx(L, 2, nullptr))) - 1;")
            out("if (position < 0 || uint64_t(position) >= self->size())")
            out('\treturn luaL_error(L, "invalid assignation");')
            e.kind.prepare(out, e, "v", 3)
            e.kind.assign_prepared(out, e, "(*self)[size_t(position)]", "v", 3)
            out("return 0;")
            out.close()
        out(f"return qv::bind::newindex_names(L, {b}_instance_setter_keys);")
        out.close()
        out.open(f"int index_{b}_class(lua_State *L) {{")
        out(f"return qv::bind::index_names(L, {b}_class_keys);")
        out.close()
        out.open(f"int newindex_{b}_class(lua_State *L) {{")
        out(f"return qv::bind::newindex_names(L, {b}_class_setter_keys);")
        out.close()
        out()

    def metatables(self, out, t, operators):
        """The class table's and the boxes' metatables, and the frame the module entry registers them from.
        The boxes' __gc is the frame's to add: value classes have none."""
        b = t.bound
        c = t.cls
        out.open(f"const luaL_Reg {b}_class_meta[] = {{")
        out(f'{{"__index", index_{b}_class}},')
        out(f'{{"__newindex", newindex_{b}_class}},')
        if c.constructors or t.kind.is_list:
            out(f'{{"__call", construct_{b}}},')
        out("{nullptr, nullptr},")
        out.close("};")
        out.open(f"const luaL_Reg {b}_instance_meta[] = {{")
        out(f'{{"__index", index_{b}_instance}},')
        out(f'{{"__newindex", newindex_{b}_instance}},')
        if c.members:
            out(f'{{"__debugger_extand", debugger_extand_{b}_class}},')
        out(f'{{"__eq", {"eq_operator_of_" + b if "==" in operators else "qv::bind::default_eq"}}},')
        if t.kind.is_list:
            out(f'{{"__len", len_{b}}},')
        for symbol in operators:
            if symbol != "==":
                name = OPERATOR_NAMES[symbol]
                out(f'{{"__{name}", {name}_operator_of_{b}}},')
        out("{nullptr, nullptr},")
        out.close("};")
        out(f"extern const qv::bind::ClassFrame {b}_frame;")
        out(f"const qv::bind::ClassFrame {b}_frame = {{{literal(b)}, {b}_class_meta, {b}_instance_meta, {t.kind.finalized(t)}}};")
        out()
