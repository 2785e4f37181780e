"""Writes the C++ of the script interface: conversion triples, registries, wrappers, name tables, module entry.

Every wrapper makes all its checks before it builds anything that owns memory, so that luaL_error (a longjmp
in Debian's C build of Lua) never unwinds past a live C++ object. Result boxes are created right after the
checks, before any conversion, and the engine's result is built straight into them; the Lua work of the
conversions that can raise (a number's text, a callback's registry reference) comes right after them too.
Conversions, the engine call and the pushes then run inside qv::bind::run_guarded, so that no C++ exception
crosses Lua either, and a text result is pushed in protected mode while the locals it came from are alive.
"""

from dataclasses import dataclass

from overloads import alternatives, expand, groups


@dataclass
class Call:
    kind: str  # function, method, constructor, operator
    cls: object  # BoundType of the class, None for module functions
    name: str  # function or method name, operator symbol
    args: list
    result: object  # model.Result
    callee: str
    where: object


def X(name):
    """An exported function of the instance being compiled."""
    return f"QV_EXPORT({name})"


def tag(t):
    return f"tag_{t.bound}"


def literal(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def message(text):
    """A luaL_error format that prints text as it is."""
    return literal(text.replace("%", "%%"))


class Writer:
    def __init__(self):
        self.lines = []
        self.depth = 0

    def __call__(self, line=""):
        self.lines.append(("\t" * self.depth + line) if line else "")

    def open(self, line):
        self(line)
        self.depth += 1

    def close(self, line="}"):
        self.depth -= 1
        self(line)

    def text(self):
        return "\n".join(self.lines) + "\n"


# ---------------------------------------------------------------------------------------------- values


def check_expr(t, idx):
    if t.kind == "class":
        tests = [f"qv::bind::is_box(L, {idx}, {tag(c)})" for c in [t] + t.derived]
        return tests[0] if len(tests) == 1 else "(" + " || ".join(tests) + ")"
    if t.kind == "sequence":
        return f"{X('check_' + t.bound)}(L, {idx})"
    if t.kind == "callback":
        return f"lua_type(L, {idx}) == LUA_TFUNCTION"
    if t.kind == "pointer":
        return f"qv::bind::check_pointer(L, {idx}, {tag(t)})"
    if t.kind == "const_char_ptr":
        return f"lua_isstring(L, {idx})"
    if t.kind == "string":
        return f"qv::bind::check_string(L, {idx})"
    if t.is_bool:
        return f"qv::bind::check_bool(L, {idx})"
    if t.is_float:
        return f"lua_isnumber(L, {idx})"
    return f"lua_isinteger(L, {idx})"


def object_expr(t, idx):
    """Address of the boxed object of class t at idx (null for another tag); derived boxes are converted."""
    if not t.derived:
        return f"static_cast<{t.cpp} *>(qv::bind::box_object(L, {idx}, {tag(t)}))"
    return f"object_of_{t.bound}(L, {idx})"


def scalar_to(t, idx):
    if t.is_bool:
        return f"qv::bind::to_bool(L, {idx})"
    if t.is_float:
        return f"qv::bind::to_number<{t.cpp}>(L, {idx})"
    return f"qv::bind::to_integer<{t.cpp}>(L, {idx})"


def push_stmt(t, value):
    """Statement pushing one engine value of a non-class type."""
    if t.kind == "string":
        return f"qv::bind::push_string(L, {value});"
    if t.kind == "const_char_ptr":
        return f"qv::bind::push_const_char_ptr(L, {value});"
    if t.kind == "pointer":
        return f"qv::bind::push_pointer(L, {value});"
    if t.kind == "callback":
        return f"(void)({value}), lua_pushcfunction(L, qv::bind::noop_function);"
    if t.is_bool:
        return f"qv::bind::push_bool(L, {value});"
    if t.is_float:
        return f"qv::bind::push_number(L, {value});"
    return f"qv::bind::push_integer(L, {value});"


def result_push_stmt(t, value):
    """Statement pushing one result inside a guarded body, where C++ objects are alive: text is pushed in
    protected mode and a failure leaves the body for run_guarded to raise."""
    if t.kind in ("string", "const_char_ptr"):
        text = f"({value}).c_str()" if t.kind == "string" else value
        return f"if (!qv::bind::push_text_guarded(L, {text})) return qv::bind::raise_pending;"
    return push_stmt(t, value)


def value_cpp(t):
    """The C++ type of a local holding a value of t."""
    if t.kind == "string":
        return "std::string"
    return t.cpp


def element_push(e, value):
    if e.kind == "class":
        return f"{X('from_c_' + e.bound)}(L, const_cast<{e.cpp} *>(&({value})), qv::bind::Copy);"
    return push_stmt(e, value)


def element_assign(w, e, target, idx):
    if e.kind == "class":
        w(f"{target} = *{object_expr(e, idx)};")
    elif e.kind == "string":
        w(f"qv::bind::to_string(L, {idx}, {target});")
    elif e.kind == "pointer":
        w(f"void *p = nullptr;")
        w(f"qv::bind::to_pointer(L, {idx}, {tag(e)}, &p);")
        w(f"{target} = static_cast<{e.cpp}>(p);")
    else:
        w(f"{target} = {scalar_to(e, idx)};")


def self_check(w, t, what):
    """The object of class t at stack index 1 as self, or the error naming what."""
    w(f"{t.cpp} *self = {object_expr(t, 1)};")
    w("if (!self)")
    w(f"\treturn luaL_error(L, {message(f'incorrect type for argument 0 to {what}, expected {t.bound}')});")


# ---------------------------------------------------------------------------------------------- wrappers


class Wrappers:
    def __init__(self, w, defaults):
        self.w = w
        self.defaults = defaults  # list of (name, cpp, expression) built at library load

    def default_value(self, arg):
        name = f"default_value_{len(self.defaults)}"
        self.defaults.append((name, arg.type.cpp, arg.default))
        return name

    def subject(self, call):
        if call.kind == "function":
            return f"function {call.name}"
        if call.kind == "method":
            return f"method {call.name} of {call.cls.bound}"
        if call.kind == "constructor":
            return f"{call.cls.bound} constructor"
        return f"{call.name} operator of {call.cls.bound}"

    # -- overload narrowing

    def tree(self, forms, position, base, call, emit):
        w = self.w
        if position == len(forms[0].slots):
            emit(forms[0], base)
            return
        idx = base + position
        text = message(
            f"incorrect type for argument {position + 1} to {self.subject(call)}, expected "
            + alternatives([f.slots[position] for f in forms])
        )
        options = groups(forms, position)
        if len(options) == 1:
            w(f"if (!({check_expr(options[0][0], idx)}))")
            w(f"\treturn luaL_error(L, {text});")
            self.tree(options[0][1], position + 1, base, call, emit)
            return
        for key, subset in options:
            w.open(f"if ({check_expr(key, idx)}) {{")
            self.tree(subset, position + 1, base, call, emit)
            w.close()
        w(f"return luaL_error(L, {text});")

    def dispatch(self, calls, base, emit, counted=True, self_what=None):
        """Count, then narrow position by position; base is the stack index of script argument 1."""
        w = self.w
        call = calls[0]
        forms = expand(calls)
        by_count = {}
        for f in forms:
            by_count.setdefault(len(f.slots), []).append(f)
        if counted:
            counts = list(by_count)
            w("const int n = lua_gettop(L);")
            test = " && ".join(f"n != {c + base - 1}" for c in counts)
            w(f"if ({test})")
            w(f"\treturn luaL_error(L, {message(f'incorrect number of arguments to {self.subject(call)}')});")
        if self_what:
            self_check(w, call.cls, self_what)
        if counted and len(by_count) > 1:
            for c, subset in by_count.items():
                w.open(f"if (n == {c + base - 1}) {{")
                self.tree(subset, 0, base, call, emit)
                w.close()
            w("return 0;")
        else:
            self.tree(list(by_count.values())[0] if counted else forms, 0, base, call, emit)

    # -- one chosen form

    @staticmethod
    def positions(call, form, base):
        """The stack index of every parameter that takes a script argument in form, by parameter number."""
        found, visible = {}, 0
        for k, a in enumerate(call.args):
            if a.direction == "inout" or (a.direction != "out" and visible < len(form.slots)):
                found[k] = base + visible
                visible += 1
        return found

    def prepare(self, call, form, base):
        """The Lua work of the conversions that can raise (a number's text, a callback's registry reference),
        done after the checks and before anything of C++ exists."""
        w = self.w
        for k, idx in self.positions(call, form, base).items():
            t = call.args[k].type
            if t.kind == "const_char_ptr":
                w(f"lua_tolstring(L, {idx}, nullptr);")
            elif t.kind == "callback":
                w(f"const qv::bind::TakenRef taken{k} = qv::bind::take_ref(L, {idx});")

    def arguments(self, call, form, base, result_box):
        """Converts the arguments of form into locals; returns the C++ expressions passed to the engine."""
        w = self.w
        passes = []
        positions = self.positions(call, form, base)
        out_index = 1 if call.result is not None and call.result.type is not None else 0
        for k, a in enumerate(call.args):
            t = a.type
            if a.direction in ("out", "inout"):
                supplied = a.direction == "inout"
                idx = positions.get(k)
                slot = out_index
                out_index += 1
                if t.kind == "class":
                    box = result_box(slot)
                    if supplied:
                        source = f"*{object_expr(t, idx)}"
                    else:
                        source = ""
                    self.construct_into(box, t, source)
                    obj = f"static_cast<{t.cpp} *>({box}->object)"
                    passes.append(obj if a.mode == "ptr" else f"*{obj}")
                else:
                    if supplied:
                        if t.kind == "string":
                            w(f"std::string o{k};")
                            w(f"qv::bind::to_string(L, {idx}, o{k});")
                        else:
                            w(f"{value_cpp(t)} o{k} = {scalar_to(t, idx)};")
                    else:
                        w(f"{value_cpp(t)} o{k}{{}};")
                    passes.append(f"&o{k}" if a.mode == "ptr" else f"o{k}")
                continue
            if k not in positions:
                passes.append(self.default_arg(a, k))
                continue
            idx = positions[k]
            table = form.slots[idx - base].check is not t
            var = f"a{k}"
            if table:
                w(f"{t.cpp} {var};")
                w(f"{X('to_c_' + t.sequence.bound)}(L, {idx}, &{var});")
                passes.append(var)
            elif t.kind == "class":
                w(f"{t.cpp} *{var} = {object_expr(t, idx)};")
                passes.append(var if a.mode == "ptr" else f"*{var}")
            elif t.kind == "const_char_ptr":
                w(f"qv::bind::storage_const_char_ptr s{k};")
                w(f"const char *{var} = qv::bind::to_const_char_ptr(L, {idx}, s{k});")
                passes.append(var)
            elif t.kind == "string":
                w(f"std::string {var};")
                w(f"qv::bind::to_string(L, {idx}, {var});")
                passes.append(var)
            elif t.kind == "pointer":
                w(f"void *{var} = nullptr;")
                w(f"qv::bind::to_pointer(L, {idx}, {tag(t)}, &{var});")
                passes.append(f"static_cast<{t.cpp}>({var})")
            elif t.kind == "callback":
                w(f"{t.cpp} {var} = callable_{t.bound}{{qv::bind::adopt_ref(taken{k})}};")
                passes.append(var)
            else:
                w(f"const {t.cpp} {var} = {scalar_to(t, idx)};")
                passes.append(var)
        return passes

    def default_arg(self, a, k):
        w = self.w
        t = a.type
        if t.kind == "class":
            name = self.default_value(a)
            if a.mode in ("value", "const_ref"):
                return name
            w(f"{t.cpp} d{k} = {name};")
            return f"&d{k}" if a.mode == "ptr" else f"d{k}"
        w(f"{value_cpp(t)} a{k} = {a.default};")
        return f"a{k}"

    def construct_into(self, box, t, source):
        """Builds a value of class t in a pre-made box: a copy of source, or the default value."""
        w = self.w
        if t.storage == "inline":
            w(f"new ({box}->inline_storage) {t.cpp}({source});")
            w(f"qv::bind::adopt_inline<{t.cpp}>({box});")
        else:
            w(f"{box}->object = new {t.cpp}({source});")
            w(f"{box}->deleter = &qv::bind::delete_heap<{t.cpp}>;")

    def call_expr(self, call, passes):
        args = ", ".join(passes)
        if call.kind == "function":
            return f"{call.callee or 'qv::' + call.name}({args})"
        if call.kind == "method":
            if call.callee:
                return f"{call.callee}(*self{', ' if args else ''}{args})"
            return f"self->{call.name}({args})"
        if call.kind == "operator":
            return f"{call.callee}(*self, {args})" if call.callee else f"*self {call.name} {args}"
        raise AssertionError(call.kind)

    def emit_call(self):
        """The emitter of the chosen form, for the narrowing tree."""

        def emit(form, base):
            w = self.w
            call = form.call
            results = []
            if call.result.type is not None:
                results.append((call.result.type, call.result.mode))
            results += [(a.type, a.mode) for a in call.args if a.direction in ("out", "inout")]
            boxed = any(t.kind == "class" for t, _ in results)
            self.prepare(call, form, base)
            if boxed:
                w("[[maybe_unused]] const int results_base = lua_gettop(L);")
                for i, (t, _) in enumerate(results):
                    if t.kind == "class":
                        w(f"qv::bind::WrappedObject *rb{i} = qv::bind::push_box(L, {tag(t)}, {literal(t.bound)});")
                    else:
                        w("lua_pushnil(L);")
            w.open(f"return qv::bind::run_guarded(L, {literal(self.subject(call))}, [&] {{")
            passes = self.arguments(call, form, base, lambda i: f"rb{i}")
            expr = self.call_expr(call, passes)
            keep = call.kind == "method"
            r = call.result
            if r.type is None:
                w(f"{expr};")
            elif r.type.kind == "class":
                t = r.type
                if r.mode == "value":
                    if t.storage == "noncopyable":
                        raise ValueError(f"{call.where}: {t.bound} cannot be returned by value")
                    self.construct_into("rb0", t, expr)
                elif r.mode in ("ref", "const_ref"):
                    w(f"rb0->object = const_cast<{t.cpp} *>(&({expr}));")
                    if keep:
                        w("qv::bind::keep_parent(L, results_base + 1, 1);")
                else:
                    w(f"const {t.cpp} *r = {expr};")
                    w.open("if (r) {")
                    w(f"rb0->object = const_cast<{t.cpp} *>(r);")
                    if keep:
                        w("qv::bind::keep_parent(L, results_base + 1, 1);")
                    w.close("} else {")
                    w.depth += 1
                    w("lua_pushnil(L);")
                    w("lua_replace(L, results_base + 1);")
                    w.close()
            elif boxed:
                w(result_push_stmt(r.type, expr))
                w("lua_replace(L, results_base + 1);")
            elif len(results) == 1:
                w(result_push_stmt(r.type, expr))
            else:
                w(f"const auto result = {expr};")
                w(result_push_stmt(r.type, "result"))
            slot = 1 if r.type is not None else 0
            for k, a in enumerate(call.args):
                if a.direction not in ("out", "inout"):
                    continue
                if a.type.kind != "class":
                    w(result_push_stmt(a.type, f"o{k}"))
                    if boxed:
                        w(f"lua_replace(L, results_base + {slot + 1});")
                slot += 1
            w(f"return {len(results)};")
            w.close("});")

        return emit

    def emit_constructor(self):
        def emit(form, base):
            w = self.w
            call = form.call
            t = call.cls
            self.prepare(call, form, base)
            w(f"qv::bind::WrappedObject *box = qv::bind::push_box(L, {tag(t)}, {literal(t.bound)});")
            w.open(f"return qv::bind::run_guarded(L, {literal(self.subject(call))}, [&] {{")
            passes = self.arguments(call, form, base, None)
            self.construct_into("box", t, ", ".join(passes))
            w("return 1;")
            w.close("});")

        return emit

    # -- whole wrappers

    def function(self, name, calls):
        w = self.w
        w.open(f"int {name}(lua_State *L) {{")
        self.dispatch(calls, 1, self.emit_call())
        w.close()
        w()

    def method(self, name, calls):
        w = self.w
        call = calls[0]
        w.open(f"int {name}(lua_State *L) {{")
        self.dispatch(calls, 2, self.emit_call(), self_what=self.subject(call))
        w.close()
        w()

    def constructor(self, name, calls):
        w = self.w
        w.open(f"int {name}(lua_State *L) {{")
        w("lua_rotate(L, 1, -1);")
        w("lua_pop(L, 1);")
        self.dispatch(calls, 1, self.emit_constructor())
        w.close()
        w()

    def operator(self, name, calls):
        w = self.w
        call = calls[0]
        w.open(f"int {name}(lua_State *L) {{")
        self_check(w, call.cls, self.subject(call))
        self.dispatch(calls, 2, self.emit_call(), counted=False)
        w.close()
        w()
