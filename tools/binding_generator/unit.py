"""The generated unit as a whole: bind_Lua.cpp (compiled once per instance) and bind_Lua.h."""

from emit import (
    Call,
    Wrappers,
    Writer,
    X,
    check_expr,
    element_assign,
    element_push,
    literal,
    message,
    object_expr,
    push_stmt,
    scalar_to,
    self_check,
    tag,
    value_cpp,
)
from model import resolve_args, resolve_result


class Interface:
    """The resolved declaration: classes in registration order, module functions in family order."""

    def __init__(self, module, families, types):
        self.families = families
        self.types = types
        by_bound = {c.bound: c for f in families for c in f.classes}
        if module.order:
            self.classes = [types.by_bound[name] for name in module.order if name in by_bound]
        else:
            self.classes = [types.by_bound[c.bound] for f in families for c in f.classes]
        self.functions = []  # (name, [Call]): each family's overloads together, in declaration order
        for family in families:
            named = {}
            for sig in family.functions:
                call = Call(
                    "function",
                    None,
                    sig.name,
                    resolve_args(types, sig.params, sig.where),
                    resolve_result(types, sig.result, sig.where),
                    sig.callee or f"{family.namespace}::{sig.name}",
                    sig.where,
                )
                named.setdefault(sig.name, []).append(call)
            self.functions += named.items()


def engine_enumerator(engine, name):
    """The engine's enumerator behind constant name: beside a plain enum (qv::LogLevel: qv::LL_Normal), or,
    for the kit's enums wrapped in a struct (bgfx::TextureFormat::Enum), in the struct and without the
    constant's prefix (TF_BC1: bgfx::TextureFormat::BC1)."""
    if engine.endswith("::Enum"):
        return engine[: -len("Enum")] + name.split("_", 1)[-1]
    scope = engine.rpartition("::")[0]
    return f"{scope}::{name}" if scope else name


class Unit:
    def __init__(self, interface, unit_name, module_entry=None, test_hooks=False):
        self.i = interface
        self.types = interface.types
        self.unit_name = unit_name
        self.module_entry = module_entry
        self.test_hooks = test_hooks
        self.body = Writer()
        self.defaults = []
        self.wrappers = Wrappers(self.body, self.defaults)

    # ------------------------------------------------------------------ the exported conversion triples

    def registered(self):
        return [t for t in self.types.ordered if t.registered]

    def triple(self, t):
        w = self.body
        b = t.bound
        if t.kind == "class":
            w.open(f"bool {X('check_' + b)}(lua_State *L, int idx) {{")
            w(f"return {check_expr(t, 'idx')};")
            w.close()
            w.open(f"void {X('to_c_' + b)}(lua_State *L, int idx, void *out) {{")
            w(f"*static_cast<void **>(out) = {object_expr(t, 'idx')};")
            w.close()
            w.open(f"int {X('from_c_' + b)}(lua_State *L, void *object, qv::bind::OwnershipPolicy policy) {{")
            obj = f"static_cast<{t.cpp} *>(object)"
            if t.storage == "inline":
                w(f"return qv::bind::push_inline(L, {tag(t)}, {literal(b)}, {obj}, policy);")
            elif t.storage == "noncopyable":
                refusal = literal(f"type {b} is non-copyable and non-moveable")
                w(f"return qv::bind::push_noncopyable(L, {tag(t)}, {literal(b)}, {obj}, policy, {refusal});")
            else:
                w(f"return qv::bind::push_heap(L, {tag(t)}, {literal(b)}, {obj}, policy);")
            w.close()
        elif t.kind == "sequence":
            e = t.element
            w.open(f"bool {X('check_' + b)}(lua_State *L, int idx) {{")
            w(f"return qv::bind::check_sequence(L, idx, [](lua_State *L, int i) {{ return {check_expr(e, 'i')}; }});")
            w.close()
            w.open(f"void {X('to_c_' + b)}(lua_State *L, int idx, void *out) {{")
            w.open(f"qv::bind::to_vector(L, idx, *static_cast<{t.cpp} *>(out), [](lua_State *L, int i, {e.cpp} &element) {{")
            element_assign(w, e, "element", "i")
            w.close("});")
            w.close()
            w.open(f"int {X('from_c_' + b)}(lua_State *L, void *object, qv::bind::OwnershipPolicy) {{")
            w.open(f"qv::bind::push_vector(L, *static_cast<const {t.cpp} *>(object), [](lua_State *L, const {e.cpp} &element) {{")
            w(element_push(e, "element"))
            w.close("});")
            w("return 1;")
            w.close()
        elif t.kind == "callback":
            w.open(f"bool {X('check_' + b)}(lua_State *L, int idx) {{")
            w(f"return {check_expr(t, 'idx')};")
            w.close()
            w.open(f"void {X('to_c_' + b)}(lua_State *L, int idx, void *out) {{")
            w(f"*static_cast<{t.cpp} *>(out) = callable_{b}{{qv::bind::hold_value(L, idx)}};")
            w.close()
            w.open(f"int {X('from_c_' + b)}(lua_State *L, void *, qv::bind::OwnershipPolicy) {{")
            w("lua_pushcfunction(L, qv::bind::noop_function);")
            w("return 1;")
            w.close()
        elif t.kind == "const_char_ptr":
            w.open(f"bool {X('check_' + b)}(lua_State *L, int idx) {{")
            w(f"return {check_expr(t, 'idx')};")
            w.close()
            w.open(
                f"void {X('to_c_' + b)}(lua_State *L, int idx, void *out, qv::bind::storage_const_char_ptr &storage) {{"
            )
            w("*static_cast<const char **>(out) = qv::bind::to_const_char_ptr(L, idx, storage);")
            w.close()
            w.open(f"int {X('from_c_' + b)}(lua_State *L, void *value, qv::bind::OwnershipPolicy) {{")
            w("qv::bind::push_const_char_ptr(L, *static_cast<const char *const *>(value));")
            w("return 1;")
            w.close()
        else:
            w.open(f"bool {X('check_' + b)}(lua_State *L, int idx) {{")
            w(f"return {check_expr(t, 'idx')};")
            w.close()
            w.open(f"void {X('to_c_' + b)}(lua_State *L, int idx, void *out) {{")
            if t.kind == "string":
                w("qv::bind::to_string(L, idx, *static_cast<std::string *>(out));")
            elif t.kind == "pointer":
                w(f"qv::bind::to_pointer(L, idx, {tag(t)}, static_cast<void **>(out));")
            else:
                w(f"*static_cast<{t.cpp} *>(out) = {scalar_to(t, 'idx')};")
            w.close()
            w.open(f"int {X('from_c_' + b)}(lua_State *L, void *value, qv::bind::OwnershipPolicy) {{")
            if t.kind == "pointer":
                w(push_stmt(t, "*static_cast<void *const *>(value)"))
            else:
                w(push_stmt(t, f"*static_cast<const {value_cpp(t)} *>(value)"))
            w("return 1;")
            w.close()
        w()

    def callable(self, t):
        """The callable a Lua function becomes for callback type t."""
        w = self.body
        args = [self.types.resolve(a, t.where) for a in t.args]
        params = ", ".join(f"{a}{'' if a.endswith(('*', '&')) else ' '}a{k}" for k, a in enumerate(t.args))
        w.open(f"struct callable_{t.bound} {{")
        w("std::shared_ptr<qv::bind::LuaValueRef> held;")
        w.open(f"{t.result} operator()({params}) const {{")
        w.open("const auto push = [&](lua_State *L) {")
        for k, (a, mode) in enumerate(args):
            if a.kind == "class":
                address = f"a{k}" if mode == "ptr" else f"&a{k}"
                w(f"qv::bind::push_reference(L, {tag(a)}, {literal(a.bound)}, {address});")
            elif mode == "ptr":
                w.open(f"if (a{k})")
                w(push_stmt(a, f"*a{k}"))
                w.close("else")
                w("\tlua_pushnil(L);")
            else:
                w(push_stmt(a, f"a{k}"))
        w(f"return {len(args)};")
        w.close("};")
        if t.result == "void":
            w("qv::bind::call_held(*held, 0, push, [](lua_State *) {});")
        else:
            w(f"{t.result} result = 0;")
            w.open("qv::bind::call_held(*held, 1, push, [&](lua_State *L) {")
            w("if (lua_isinteger(L, -1))")
            w(f"\tresult = static_cast<{t.result}>(lua_tointegerx(L, -1, nullptr));")
            w.close("});")
            w("return result;")
        w.close()
        w.close("};")
        w()

    # ------------------------------------------------------------------ classes

    def cls(self, t):
        w = self.body
        c = t.cls
        b = t.bound
        ws = self.wrappers
        getters, setters, methods, statics = [], [], [], []
        w(f"// {b}")
        for m in c.members:
            mt, mode = self.types.resolve(m.spelling, m.where)
            if mode != "value":
                raise ValueError(f"{m.where}: member '{m.name}' must be held by value")
            getters.append((m.name, f"get_{m.name}_of_{b}"))
            setters.append((m.name, f"set_{m.name}_of_{b}"))
            w.open(f"int get_{m.name}_of_{b}(lua_State *L) {{")
            self_check(w, t, f"get member {m.name} of {b}")
            if mt.kind == "class":
                if m.copy:
                    w(f"return {X('from_c_' + mt.bound)}(L, &self->{m.name}, qv::bind::Copy);")
                else:
                    w(f"qv::bind::push_box(L, {tag(mt)}, {literal(mt.bound)})->object = &self->{m.name};")
                    w("qv::bind::keep_parent(L, -1, 1);")
                    w("return 1;")
            else:
                w(push_stmt(mt, f"self->{m.name}"))
                w("return 1;")
            w.close()
            w.open(f"int set_{m.name}_of_{b}(lua_State *L) {{")
            self_check(w, t, f"set member {m.name} of {b}")
            w(f"if (!({check_expr(mt, 2)}))")
            w(f"\treturn luaL_error(L, {message(f'incorrect type for argument 1 to set member {m.name} of {b}, expected {mt.bound} {m.name}')});")
            if mt.kind == "class":
                w(f"self->{m.name} = *{object_expr(mt, 2)};")
            else:
                element_assign(w, mt, f"self->{m.name}", 2)
            w("return 0;")
            w.close()
            w()
        for s in c.statics:
            st, _ = self.types.resolve(s.spelling, s.where)
            statics.append((s.name, f"get_{s.name}_of_{b}"))
            w.open(f"int get_{s.name}_of_{b}(lua_State *L) {{")
            if st.kind == "class":
                # A copy: the engine's constant stays out of reach of writes through the box.
                w(f"return {X('from_c_' + st.bound)}(L, const_cast<{st.cpp} *>(&{s.value}), qv::bind::Copy);")
            else:
                w(push_stmt(st, s.value))
                w("return 1;")
            w.close()
            w()
        if c.is_list:
            self.list_wrappers(t, methods)
        overloads = {}
        for sig in c.methods:
            overloads.setdefault(sig.name, []).append(sig)
        for name, sigs in overloads.items():
            calls = [
                Call(
                    "method",
                    t,
                    name,
                    resolve_args(self.types, s.params, s.where),
                    resolve_result(self.types, s.result, s.where),
                    s.callee,
                    s.where,
                )
                for s in sigs
            ]
            ws.method(f"method_{name}_of_{b}", calls)
            methods.append((name, f"method_{name}_of_{b}"))
        constructible = bool(c.constructors) or c.is_list
        if c.constructors:
            calls = [
                Call("constructor", t, b, resolve_args(self.types, s.params, s.where), None, None, s.where)
                for s in c.constructors
            ]
            ws.constructor(f"construct_{b}", calls)
        operators = {}
        for op in c.operators:
            operators.setdefault(op.symbol, []).append(op)
        names = {"+": "add", "-": "sub", "*": "mul", "/": "div", "==": "eq"}
        for symbol, ops in operators.items():
            calls = [
                Call(
                    "operator",
                    t,
                    symbol,
                    resolve_args(self.types, [op.param], op.where),
                    resolve_result(self.types, op.result, op.where),
                    op.callee,
                    op.where,
                )
                for op in ops
            ]
            ws.operator(f"{names[symbol]}_operator_of_{b}", calls)
        if c.members:
            self.debugger(t)
        # Name tables.
        for table, entries in (
            ("instance_getters", getters + statics),
            ("instance_methods", methods),
            ("instance_setters", setters),
            ("class_getters", statics),
            ("class_methods", []),
            ("class_setters", []),
        ):
            w.open(f"const qv::bind::NameTable {b}_{table} = {{")
            for name, fn in entries:
                w(f"{{{literal(name)}, {fn}}},")
            w.close("};")
        w(f"const qv::bind::KeyIndex {b}_instance_keys({b}_instance_getters, {b}_instance_methods);")
        w(f"const qv::bind::KeyIndex {b}_class_keys({b}_class_getters, {b}_class_methods);")
        w()
        self.index_functions(t)
        # Metatables.
        w.open(f"const luaL_Reg {b}_class_meta[] = {{")
        w(f'{{"__index", index_{b}_class}},')
        w(f'{{"__newindex", newindex_{b}_class}},')
        if constructible:
            w(f'{{"__call", construct_{b}}},')
        w("{nullptr, nullptr},")
        w.close("};")
        w.open(f"const luaL_Reg {b}_instance_meta[] = {{")
        w('{"__gc", qv::bind::wrapped_Object_gc},')
        w(f'{{"__index", index_{b}_instance}},')
        w(f'{{"__newindex", newindex_{b}_instance}},')
        if c.members:
            w(f'{{"__debugger_extand", debugger_extand_{b}_class}},')
        w(f'{{"__eq", {"eq_operator_of_" + b if "==" in operators else "qv::bind::default_eq"}}},')
        if c.is_list:
            w(f'{{"__len", len_{b}}},')
        for symbol in operators:
            if symbol != "==":
                w(f'{{"__{names[symbol]}", {names[symbol]}_operator_of_{b}}},')
        w("{nullptr, nullptr},")
        w.close("};")
        w()

    def object_of(self, t):
        """Accepts the boxes of the derived classes as t, converting their addresses."""
        w = self.body
        b = t.bound
        w.open(f"{t.cpp} *object_of_{b}(lua_State *L, int idx) {{")
        w(f"if (void *object = qv::bind::box_object(L, idx, {tag(t)}))")
        w(f"\treturn static_cast<{t.cpp} *>(object);")
        for d in t.derived:
            w(f"if (void *object = qv::bind::box_object(L, idx, {tag(d)}))")
            w(f"\treturn static_cast<{t.cpp} *>(static_cast<{d.cpp} *>(object));")
        w("return nullptr;")
        w.close()
        w()

    def debugger(self, t):
        w = self.body
        b = t.bound
        w.open(f"int debugger_extand_{b}_class(lua_State *L) {{")
        self_check(w, t, f"__debugger_extand of {b}")
        w("lua_createtable(L, 0, 0);")
        shown = []
        for k, m in enumerate(t.cls.members, 1):
            w(f"lua_pushstring(L, {literal(m.name)});")
            w(f"lua_rawseti(L, -2, {k});")
            mt, _ = self.types.resolve(m.spelling, m.where)
            if mt.kind in ("scalar", "enum", "string"):
                shown.append((m, mt))
        for m, mt in shown:
            w(push_stmt(mt, f"self->{m.name}"))
            w(f"lua_setfield(L, -2, {literal(m.name)});")
        w("return 1;")
        w.close()
        w()

    def index_functions(self, t):
        w = self.body
        b = t.bound
        w.open(f"int index_{b}_instance(lua_State *L) {{")
        if t.cls.is_list:
            e = t.element
            w.open("if (lua_isinteger(L, 2)) {")
            self_check(w, t, f"index of {b}")
            w("const int64_t position = int64_t(static_cast<int32_t>(lua_tointegerx(L, 2, nullptr))) - 1;")
            w("if (position < 0 || uint64_t(position) >= self->size())")
            w('\treturn luaL_error(L, "invalid lookup");')
            w(element_push(e, "(*self)[size_t(position)]"))
            w("return 1;")
            w.close()
        w(f"return qv::bind::index_names(L, {b}_instance_keys);")
        w.close()
        w.open(f"int newindex_{b}_instance(lua_State *L) {{")
        if t.cls.is_list:
            e = t.element
            w.open("if (lua_isinteger(L, 2)) {")
            self_check(w, t, f"index of {b}")
            w(f"if (!({check_expr(e, 3)}))")
            w(f"\treturn luaL_error(L, {message('invalid type in assignation, expected ' + e.c_type)});")
            w("const int64_t position = int64_t(static_cast<int32_t>(lua_tointegerx(L, 2, nullptr))) - 1;")
            w("if (position < 0 || uint64_t(position) >= self->size())")
            w('\treturn luaL_error(L, "invalid assignation");')
            w.open("{")
            element_assign(w, e, "(*self)[size_t(position)]", 3)
            w.close()
            w("return 0;")
            w.close()
        w(f"return qv::bind::newindex_names(L, {b}_instance_setters);")
        w.close()
        w.open(f"int index_{b}_class(lua_State *L) {{")
        w(f"return qv::bind::index_names(L, {b}_class_keys);")
        w.close()
        w.open(f"int newindex_{b}_class(lua_State *L) {{")
        w(f"return qv::bind::newindex_names(L, {b}_class_setters);")
        w.close()
        w()

    def list_wrappers(self, t, methods):
        """The five methods, length and constructor every list class has."""
        w = self.body
        b = t.bound
        e = t.element
        seq = t.sequence

        def start(name, count):
            w.open(f"int method_{name}_of_{b}(lua_State *L) {{")
            w(f"if (lua_gettop(L) != {count})")
            w(f"\treturn luaL_error(L, {message(f'incorrect number of arguments to method {name} of {b}')});")
            self_check(w, t, f"method {name} of {b}")
            methods.append((name, f"method_{name}_of_{b}"))

        def argument(name, word, param):
            w(f"if (!({check_expr(word, 2)}))")
            text = f"incorrect type for argument 1 to method {name} of {b}, expected {word.bound} {param}"
            w(f"\treturn luaL_error(L, {message(text)});")

        size_t = self.types.by_bound.get("size_t")
        if size_t is None:
            raise ValueError(f"{t.where}: list classes need the scalar size_t")
        start("clear", 1)
        w("self->clear();")
        w("return 0;")
        w.close()
        start("reserve", 2)
        argument("reserve", size_t, "size")
        w("const size_t size = qv::bind::to_integer<size_t>(L, 2);")
        w("bool reserved = size <= self->max_size();")
        w.open("if (reserved) {")
        w.open("try {")
        w("self->reserve(size);")
        w.close("} catch (...) {")
        w.depth += 1
        w("reserved = false;")
        w.close()
        w.close()
        w("if (!reserved)")
        w(f"\treturn luaL_error(L, {message(f'cannot reserve room for that many elements in {b}')});")
        w("return 0;")
        w.close()
        start("push_back", 2)
        argument("push_back", e, "v")
        w.open(f"return qv::bind::run_guarded(L, {literal(f'method push_back of {b}')}, [&] {{")
        w(f"{e.cpp} v{{}};")
        element_assign(w, e, "v", 2)
        w("self->push_back(std::move(v));")
        w("return 0;")
        w.close("});")
        w.close()
        start("size", 1)
        w("qv::bind::push_integer(L, self->size());")
        w("return 1;")
        w.close()
        start("at", 2)
        argument("at", size_t, "idx")
        w("const uint64_t idx = qv::bind::to_integer<uint64_t>(L, 2);")
        w("if (idx >= self->size())")
        w('\treturn luaL_error(L, "Invalid index");')
        w(element_push(e, "(*self)[size_t(idx)]"))
        w("return 1;")
        w.close()
        w.open(f"int len_{b}(lua_State *L) {{")
        self_check(w, t, f"# operator of {b}")
        w("qv::bind::push_integer(L, self->size());")
        w("return 1;")
        w.close()
        w.open(f"int construct_{b}(lua_State *L) {{")
        w("lua_rotate(L, 1, -1);")
        w("lua_pop(L, 1);")
        w("const int n = lua_gettop(L);")
        w("if (n != 0 && n != 1)")
        w(f"\treturn luaL_error(L, {message(f'incorrect number of arguments to {b} constructor')});")
        w(f"if (n == 1 && !({check_expr(seq, 1)}))")
        text = f"incorrect type for argument 1 to {b} constructor, expected {seq.bound} sequence"
        w(f"\treturn luaL_error(L, {message(text)});")
        w(f"qv::bind::WrappedObject *box = qv::bind::push_box(L, {tag(t)}, {literal(b)});")
        w(f"box->object = new {t.cpp}();")
        w(f"box->deleter = &qv::bind::delete_heap<{t.cpp}>;")
        w.open("if (n == 1) {")
        w.open(f"return qv::bind::run_guarded(L, {literal(f'{b} constructor')}, [&] {{")
        w(f"{X('to_c_' + seq.bound)}(L, 1, box->object);")
        w("return 1;")
        w.close("});")
        w.close()
        w("return 1;")
        w.close()
        w()

    # ------------------------------------------------------------------ the unit

    def cpp(self):
        w = self.body
        i = self.i
        for t in i.classes:
            if t.storage == "inline":
                w(f"static_assert(qv::bind::fits_inline<{t.cpp}>, {literal(t.bound + ' does not fit in a box')});")
        w()
        w("namespace {")
        w()
        for t in self.types.ordered:
            if t.registered:
                w(f"[[maybe_unused]] constexpr uint32_t {tag(t)} = 0x{t.tag:08X}u; // {t.bound}")
        w()
        for t in self.types.ordered:
            if t.kind == "class" and t.derived:
                self.object_of(t)
        for t in self.types.ordered:
            if t.kind == "callback":
                self.callable(t)
        w("} // namespace")
        w()
        w("// Conversion triples, exported for every bound type.")
        w()
        for t in self.types.ordered:
            if t.registered or t.kind == "const_char_ptr":
                self.triple(t)
        w("namespace {")
        w()
        defaults_at = len(w.lines)
        for t in i.classes:
            self.cls(t)
        for name, calls in i.functions:
            self.wrappers.function(f"function_{name}", calls)
        w.open("const luaL_Reg quorvel_global_functions[] = {")
        for name, _ in i.functions:
            w(f"{{{literal(name)}, function_{name}}},")
        w("{nullptr, nullptr},")
        w.close("};")
        w()
        self.constants()
        self.variables()
        self.registries()
        w("} // namespace")
        w()
        self.exports()
        # Default argument values that are not literals, built at library load.
        if self.defaults:
            built = [f"const {cpp} {name} = {expr};" for name, cpp, expr in self.defaults]
            w.lines[defaults_at:defaults_at] = built + [""]
        return self.preamble() + w.text()

    def preamble(self):
        includes = []
        for family in self.i.families:
            for inc in family.includes:
                if inc not in includes:
                    includes.append(inc)
        lines = [
            f"// Generated by tools/binding_generator from the declaration of the script interface. Do not edit.",
            "// Compiled once per instance: QV_BIND_PREFIX names the instance's exported functions.",
            "#ifndef QV_BIND_PREFIX",
            "#error QV_BIND_PREFIX must name the instance (gen_ or qv_lua_)",
            "#endif",
            "#define QV_BIND_CAT2(a, b) a##b",
            "#define QV_BIND_CAT(a, b) QV_BIND_CAT2(a, b)",
            "#define QV_EXPORT(name) QV_BIND_CAT(QV_BIND_PREFIX, name)",
            "",
            f'#include "{self.unit_name}.h"',
            "",
        ]
        lines += [f'#include "{inc}"' for inc in includes]
        lines += ["", "#include <cstdint>", "#include <functional>", "#include <map>", "#include <memory>"]
        lines += ["#include <string>", "#include <type_traits>", "#include <vector>", ""]
        return "\n".join(lines) + "\n"

    def constants(self):
        """The integer constants in declaration order; a group that names its engine enum has each value
        checked by the compiler against the enumerator of the same name."""
        w = self.body
        groups = [g for f in self.i.families for g in f.constant_groups]
        for g in groups:
            if not g.engine:
                continue
            for c in g.constants:
                enumerator = engine_enumerator(g.engine, c.name)
                w(
                    f"static_assert(std::is_same_v<decltype({enumerator}), {g.engine}> && "
                    f"static_cast<long long>({enumerator}) == {c.value}LL, {literal(c.name + ' differs from the engine')});"
                )
        if not any(g.constants for g in groups):
            return
        w.open("const qv::bind::IntegerConstant integer_constants[] = {")
        for g in groups:
            for c in g.constants:
                value = f"{c.value}" if c.value != -(2**63) else "INT64_MIN"
                w(f"{{{literal(c.name)}, {value}}},")
        w.close("};")
        w()

    def variables(self):
        """The read-only module variables: a getter each, read through the module table's metatable."""
        w = self.body
        getters = []
        for family in self.i.families:
            for v in family.variables:
                t, _ = self.types.resolve(v.spelling, v.where)
                w.open(f"int get_{v.name}_variable(lua_State *L) {{")
                if t.kind == "class":
                    if t.cls.members:
                        # The box refers to the engine's own object, which may be read-only data.
                        raise ValueError(f"{v.where}: a module variable of class {t.bound} would let scripts write its members")
                    # Every read gives a new box on the engine's own object.
                    w(f"qv::bind::push_reference(L, {tag(t)}, {literal(t.bound)}, &({v.value}));")
                elif t.is_integer:
                    w(f"qv::bind::push_integer(L, static_cast<{t.cpp}>({v.value}));")
                else:
                    raise ValueError(f"{v.where}: a module variable is an integer or a class, not {t.bound}")
                w("return 1;")
                w.close()
                getters.append(v.name)
        w()
        w.open("const qv::bind::NameTable quorvel_variable_getters = {")
        for name in getters:
            w(f"{{{literal(name)}, get_{name}_variable}},")
        w.close("};")
        w("const qv::bind::NameTable quorvel_variable_setters = {};")
        w("const qv::bind::KeyIndex quorvel_variable_keys(quorvel_variable_getters);")
        w()
        w.open("int index_quorvel_var(lua_State *L) {")
        w("return qv::bind::index_names(L, quorvel_variable_keys);")
        w.close()
        w.open("int newindex_quorvel_var(lua_State *L) {")
        w("return qv::bind::newindex_names(L, quorvel_variable_setters);")
        w.close()
        w.open("const luaL_Reg quorvel_module_meta[] = {")
        w('{"__gc", qv::bind::module_gc},')
        w('{"__index", index_quorvel_var},')
        w('{"__newindex", newindex_quorvel_var},')
        w("{nullptr, nullptr},")
        w.close("};")
        w()

    def registries(self):
        w = self.body
        w.open("const qv::bind::TypeInfo type_info_list[] = {")
        for t in self.registered():
            w(
                f"{{{tag(t)}, {literal(t.c_type)}, {literal(t.bound)}, {X('check_' + t.bound)}, "
                f"{X('to_c_' + t.bound)}, {X('from_c_' + t.bound)}}},"
            )
        w.close("};")
        w("std::map<uint32_t, qv::bind::TypeInfo> type_tag_infos;")
        w("std::map<std::string, qv::bind::TypeInfo, std::less<>> type_infos;")
        w()
        w.open("void initialize_type_tag_infos() {")
        w("for (const qv::bind::TypeInfo &info : type_info_list)")
        w("\ttype_tag_infos[info.type_tag] = info;")
        w.close()
        w.open("void initialize_type_infos() {")
        w("for (const qv::bind::TypeInfo &info : type_info_list)")
        w("\ttype_infos[info.c_type] = info;")
        w.close()
        w()
        w("// Fills the registries and leaves the module table on top of L, in the interface's order: registries,")
        w("// banner (the module entry's alone), constants, classes, functions, then the metatable that serves the")
        w("// module variables. Every entry of every instance builds its table here.")
        w.open("[[maybe_unused]] int open_module(lua_State *L, bool log_banner) {")
        w("initialize_type_tag_infos();")
        w("initialize_type_infos();")
        w("if (log_banner)")
        w("\tqv::bind::log_module_banner(__DATE__, __TIME__);")
        w("lua_createtable(L, 0, 0);")
        if any(g.constants for f in self.i.families for g in f.constant_groups):
            w("qv::bind::set_integer_constants(L, integer_constants);")
        for t in self.i.classes:
            b = t.bound
            w(f"qv::bind::register_class(L, {literal(b)}, {b}_class_meta, {b}_instance_meta);")
        w("luaL_setfuncs(L, quorvel_global_functions, 0);")
        w("lua_createtable(L, 0, 0);")
        w("luaL_setfuncs(L, quorvel_module_meta, 0);")
        w("lua_setmetatable(L, -2);")
        w("return 1;")
        w.close()
        w()

    def exports(self):
        w = self.body
        w.open(f"qv::bind::TypeInfo *{X('get_bound_type_info')}(uint32_t type_tag) {{")
        w("auto found = type_tag_infos.find(type_tag);")
        w("return found == type_tag_infos.end() ? nullptr : &found->second;")
        w.close()
        w.open(f"qv::bind::TypeInfo *{X('get_c_type_info')}(const char *c_type) {{")
        w("auto found = type_infos.find(std::string_view(c_type ? c_type : \"\"));")
        w("return found == type_infos.end() ? nullptr : &found->second;")
        w.close()
        w.open(f"uint32_t {X('get_wrapped_object_type_tag')}(lua_State *L, int idx) {{")
        w("return qv::bind::box_tag(L, idx);")
        w.close()
        w.open(f"int {X('link_binding')}(qv::bind::TypeInfo *(*)(const char *)) {{")
        w("return 0;")
        w.close()
        if self.test_hooks:
            w.open(f"size_t {X('type_registry_sizes')}(size_t *by_c_type) {{")
            w("*by_c_type = type_infos.size();")
            w("return type_tag_infos.size();")
            w.close()
        if self.module_entry:
            w()
            w("#ifdef QV_BIND_MODULE")
            w(f'extern "C" int {self.module_entry}(lua_State *L) {{')
            w("\treturn open_module(L, true);")
            w("}")
            w("#endif")
        self.embedded_entries()

    def embedded_entries(self):
        """The entries of every instance compiled without the module entry (the embedded one, qv_lua_):
        <prefix>create_<module> builds the module entry's table in any state and logs nothing;
        <prefix>bind_<module> stores that table in a global, leaving the stack as it was."""
        if not self.module_entry:
            return
        module = self.module_entry.removeprefix("luaopen_")
        w = self.body
        w()
        w("#ifndef QV_BIND_MODULE")
        w(f'extern "C" int QV_EXPORT(create_{module})(lua_State *L) {{')
        w("\treturn open_module(L, false);")
        w("}")
        w(f'extern "C" int QV_EXPORT(bind_{module})(lua_State *L, const char *name) {{')
        w(f"\tQV_EXPORT(create_{module})(L);")
        w("\tlua_setglobal(L, name);")
        w("\treturn 1;")
        w("}")
        w("#endif")

    def header(self, prefixes):
        lines = [
            "// Generated by tools/binding_generator. Do not edit.",
            "// Exported functions of every instance of the script interface.",
            "#pragma once",
            "",
            '#include "binding/runtime/bind.h"',
            "",
        ]
        lines += ["", "#include <cstdint>", ""]
        for prefix, entry in prefixes:
            lines.append(f"// Instance {prefix}")
            for t in self.types.ordered:
                if not (t.registered or t.kind == "const_char_ptr"):
                    continue
                p = prefix + "%s_" + t.bound
                lines.append(f"bool {p % 'check'}(lua_State *L, int idx);")
                if t.kind == "const_char_ptr":
                    lines.append(
                        f"void {p % 'to_c'}(lua_State *L, int idx, void *out, qv::bind::storage_const_char_ptr &storage);"
                    )
                else:
                    lines.append(f"void {p % 'to_c'}(lua_State *L, int idx, void *out);")
                lines.append(f"int {p % 'from_c'}(lua_State *L, void *object, qv::bind::OwnershipPolicy policy);")
            lines.append(f"qv::bind::TypeInfo *{prefix}get_bound_type_info(uint32_t type_tag);")
            lines.append(f"qv::bind::TypeInfo *{prefix}get_c_type_info(const char *c_type);")
            lines.append(f"uint32_t {prefix}get_wrapped_object_type_tag(lua_State *L, int idx);")
            lines.append(f"int {prefix}link_binding(qv::bind::TypeInfo *(*get_c_type_info)(const char *));")
            if self.test_hooks:
                lines.append(f"size_t {prefix}type_registry_sizes(size_t *by_c_type);")
            if entry:
                lines.append(f'extern "C" int {entry}(lua_State *L);')
            lines.append("")
        return "\n".join(lines)
