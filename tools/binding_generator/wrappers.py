"""The wrappers of module functions, methods, constructors and operators: overload narrowing, argument
conversion, the engine call and its results.

Every wrapper makes all its checks before it builds anything that owns memory, so that luaL_error (a longjmp
in Debian's C build of Lua) never unwinds past a live C++ object. Result boxes are created right after the
checks, before any conversion, and the engine's result is built straight into them; the Lua work of the
conversions that can raise (a number's text, a callback's registry reference) comes right after them too.
Conversions, the engine call and the pushes then run inside qv::bind::run_guarded, so that no C++ exception
crosses Lua either, and a text result is pushed in protected mode while the locals it came from are alive.
"""

from dataclasses import dataclass

from model import resolve_args, resolve_result
from overloads import alternatives, expand, groups
from writer import literal, message


@dataclass
class Call:
    kind: str  # function, method, constructor, operator
    cls: object  # BoundType of the class, None for module functions
    name: str  # function or method name, operator symbol
    args: list
    result: object  # model.Result
    callee: str
    where: object
    checked: str = None  # a pointer result's test against the method's object, made at every use of its box
    otherwise: str = None  # what a null pointer result gives an owning copy of, instead of nil
    guard: str = None  # called with the call's name once the arguments are converted; refuses by throwing

    @classmethod
    def resolved(cls, types, kind, bound_class, name, params, result, callee, where, checked=None, otherwise=None,
                 guard=None):
        """A call with its parameters and result spellings resolved to bound types."""
        return cls(kind, bound_class, name, resolve_args(types, params, where), resolve_result(types, result, where), callee,
                   where, checked, otherwise, guard)


def subject(call):
    """What the messages name the call by."""
    if call.kind == "function":
        return f"function {call.name}"
    if call.kind == "method":
        return f"method {call.name} of {call.cls.bound}"
    if call.kind == "constructor":
        return f"{call.cls.bound} constructor"
    return f"{call.name} operator of {call.cls.bound}"


def self_check(out, t, what):
    """The object of class t at stack index 1 as self, or the error naming what."""
    out(f"{t.cpp} *self = {t.kind.object(out, t, 1)};")
    out("if (!self)")
    out(f"\treturn luaL_error(L, {message(f'incorrect type for argument 0 to {what}, expected {t.bound}')});")


def refuse_read_only_box(out, idx, text):
    """The error text when the box at stack index idx is read-only (an object the engine gives as const)."""
    out(f"if (qv::bind::is_read_only(L, {idx}))")
    out(f"\treturn luaL_error(L, {message(text)});")


def argument_positions(call, form, base):
    """The stack index of every parameter that takes a script argument in form, by parameter number."""
    found, visible = {}, 0
    for k, a in enumerate(call.args):
        if a.direction in ("inout", "inplace") or (a.direction != "out" and visible < len(form.slots)):
            found[k] = base + visible
            visible += 1
    return found


class Wrappers:
    def __init__(self, default_name):
        self.default_name = default_name  # gives a fresh name for a value built at library load

    # -- whole wrappers

    def function(self, out, name, calls):
        out.open(f"int {name}(lua_State *L) {{")
        self.dispatch(out, calls, 1, self.emit_call)
        out.close()
        out()

    def method(self, out, name, calls):
        out.open(f"int {name}(lua_State *L) {{")
        self.dispatch(out, calls, 2, self.emit_call, self_what=subject(calls[0]))
        out.close()
        out()

    def constructor(self, out, name, calls):
        out.open(f"int {name}(lua_State *L) {{")
        out("lua_rotate(L, 1, -1);")
        out("lua_pop(L, 1);")
        self.dispatch(out, calls, 1, self.emit_constructor)
        out.close()
        out()

    def operator(self, out, name, calls):
        out.open(f"int {name}(lua_State *L) {{")
        self_check(out, calls[0].cls, subject(calls[0]))
        self.dispatch(out, calls, 2, self.emit_call, counted=False)
        out.close()
        out()

    # -- overload narrowing

    def dispatch(self, out, calls, base, emit, counted=True, self_what=None):
        """Count, then narrow position by position; base is the stack index of script argument 1."""
        call = calls[0]
        forms = expand(calls)
        by_count = {}
        for f in forms:
            by_count.setdefault(len(f.slots), []).append(f)
        if counted:
            test = " && ".join(f"n != {c + base - 1}" for c in by_count)
            out("const int n = lua_gettop(L);")
            out(f"if ({test})")
            out(f"\treturn luaL_error(L, {message(f'incorrect number of arguments to {subject(call)}')});")
        if self_what:
            self_check(out, call.cls, self_what)
        if counted and len(by_count) > 1:
            for c, subset in by_count.items():
                out.open(f"if (n == {c + base - 1}) {{")
                self.narrow(out, subset, 0, base, call, emit)
                out.close()
            out("return 0;")
        else:
            self.narrow(out, list(by_count.values())[0] if counted else forms, 0, base, call, emit)

    def narrow(self, out, forms, position, base, call, emit, found=None):
        """Tests the argument at each position against the groups of forms still in question. What a check
        finds (a box's object) is kept in found, by stack index, for the conversion to use."""
        found = dict(found or {})
        if position == len(forms[0].slots):
            emit(out, forms[0], base, found)
            return
        idx = base + position
        text = message(
            f"incorrect type for argument {position + 1} to {subject(call)}, expected "
            + alternatives([f.slots[position] for f in forms])
        )
        options = groups(forms, position)
        var = f"c{idx}"
        if len(options) == 1 and options[0][0].kind.accepts_all:
            self.narrow(out, options[0][1], position + 1, base, call, emit, found)
            return
        if len(options) == 1:
            key = options[0][0]
            keeping = key.kind.keep_checked(out, key, idx, var)
            if keeping:
                out(f"{keeping};")
                out(f"if (!{var})")
                found[idx] = var
            else:
                out(f"if (!({key.kind.check(out, key, idx)}))")
            out(f"\treturn luaL_error(L, {text});")
            self.narrow(out, options[0][1], position + 1, base, call, emit, found)
            return
        for key, subset in options:
            keeping = key.kind.keep_checked(out, key, idx, var)
            out.open(f"if ({keeping or key.kind.check(out, key, idx)}) {{")
            self.narrow(out, subset, position + 1, base, call, emit, {**found, idx: var} if keeping else found)
            out.close()
        out(f"return luaL_error(L, {text});")

    # -- one chosen form

    def refuse_read_only(self, out, call, form, base):
        """The refusals of read-only boxes: as a method's object when the engine call could change it (the call
        does not compile on a const object), and as an argument the callee may write into."""
        if call.kind == "method":
            # The call as made on a const object, with arguments of the parameters' own types.
            probe = self.call_expression(call, [self.probe_argument(a) for a in call.args], target="o")
            out(f"if (!qv::bind::keeps_const<{call.cls.cpp}>([](auto &o) -> decltype({probe}, void()) {{}}) &&")
            out("    qv::bind::is_read_only(L, 1))")
            out(f"\treturn luaL_error(L, {message(f'cannot call method {call.name} on a read-only {call.cls.bound}')});")
        for k, idx in argument_positions(call, form, base).items():
            a = call.args[k]
            if a.changes:
                what = f"argument {idx - base + 1} to {subject(call)}, which changes {a.name}"
                refuse_read_only_box(out, idx, f"cannot pass a read-only {a.type.bound} as {what}")

    @staticmethod
    def probe_argument(a):
        if a.held:
            return f"std::declval<qv::bind::HeldBox<{'const ' if a.mode == 'const_ref' else ''}{a.type.cpp}>>()"
        return f"std::declval<{a.spelling}>()"

    def prepare(self, out, call, form, base):
        """The Lua work of the conversions that can raise, after the checks and before anything of C++."""
        self.refuse_read_only(out, call, form, base)
        for k, idx in argument_positions(call, form, base).items():
            t = call.args[k].type
            t.kind.prepare(out, t, f"a{k}", idx)
            if call.args[k].held:
                out(f"const qv::bind::TakenRef a{k}_ref = qv::bind::take_ref(L, {idx});")

    def arguments(self, out, call, form, base, result_box, found):
        """Converts the arguments of form into locals, using what the checks found; gives the C++ expressions
        passed to the engine."""
        passes = []
        positions = argument_positions(call, form, base)
        out_slot = 1 if call.result is not None and call.result.type is not None else 0
        for k, a in enumerate(call.args):
            t = a.type
            if a.direction in ("out", "inout"):
                idx = positions.get(k) if a.direction == "inout" else None
                if t.is_class:
                    box = result_box(out_slot)
                    if idx is None:
                        t.kind.construct_into(out, t, box, "")
                    else:
                        t.kind.construct_into(out, t, box, f"*{t.kind.object(out, t, idx)}", copy=True)
                    held = f"static_cast<{t.cpp} *>({box}->object)"
                    passes.append(held if a.mode == "ptr" else f"*{held}")
                else:
                    out(f"{t.kind.local(t)} o{k}{{}};")
                    if idx is not None:
                        t.kind.assign(out, t, f"o{k}", idx)
                    passes.append(f"&o{k}" if a.mode == "ptr" else f"o{k}")
                out_slot += 1
            elif k in positions:
                idx = positions[k]
                if a.direction == "inplace":
                    out_slot += 1
                given = form.slots[idx - base].check  # the sequence for a plain table
                if idx in found:
                    passed = given.kind.convert_found(out, given, f"a{k}", found[idx], a.mode)
                else:
                    passed = given.kind.convert(out, given, f"a{k}", idx, a.mode)
                if a.held:
                    held = f"const {t.cpp}" if a.mode == "const_ref" else t.cpp
                    passed = f"qv::bind::HeldBox<{held}>{{{passed}, qv::bind::adopt_ref(a{k}_ref)}}"
                if a.convert:
                    passed = f"{a.convert}({passed})"
                passes.append(passed)
            else:
                passes.append(self.default_argument(out, a, k))
        return passes

    def default_argument(self, out, a, k):
        t = a.type
        if a.convert:
            # The default is written in the engine's type, which the callee takes as it is.
            spelling = a.spelling.strip()
            out(f"{spelling[:-1].rstrip() if spelling.endswith('&') else spelling} d{k} = {a.default};")
            return f"d{k}"
        if t.is_class:
            name = out.load_value(self.default_name(), t.cpp, a.default)
            if a.mode in ("value", "const_ref"):
                return name
            out(f"{t.cpp} d{k} = {name};")
            return f"&d{k}" if a.mode == "ptr" else f"d{k}"
        out(f"{t.kind.local(t)} a{k} = {a.default};")
        return f"a{k}"

    def call_expression(self, call, passes, target=None):
        """The engine call; a method's object is *self, or the object target names."""
        args = ", ".join(passes)
        if call.kind == "function":
            return f"{call.callee or 'qv::' + call.name}({args})"
        if call.kind == "method":
            if call.callee:
                return f"{call.callee}({target or '*self'}{', ' if args else ''}{args})"
            return f"{target + '.' if target else 'self->'}{call.name}({args})"
        if call.kind == "operator":
            return f"{call.callee}(*self, {args})" if call.callee else f"*self {call.name} {args}"
        raise AssertionError(call.kind)

    def emit_call(self, out, form, base, found):
        call = form.call
        r = call.result
        results = [(r.type, r.mode)] if r.type is not None else []
        results += [(a.type, a.mode) for a in call.args if a.direction in ("out", "inout", "inplace")]
        # An inplace argument comes back as the argument itself, after the engine wrote into its object.
        positions = argument_positions(call, form, base)
        returned = [k for k, a in enumerate(call.args) if a.direction in ("out", "inout", "inplace")]
        first = 1 if r.type is not None else 0
        inplace = {first + n: positions[k] for n, k in enumerate(returned) if call.args[k].direction == "inplace"}
        boxed = any(t.is_class for t, _ in results)
        self.prepare(out, call, form, base)
        keepers = self.keepers(out, call, form, base)
        if boxed:
            # Where the results start, for the pushes that replace a result slot and for what a reference keeps.
            replaced = any(not t.is_class for t, _ in results)  # a nil slot that a pushed value replaces
            if replaced or (r.type is not None and r.mode == "ptr") or keepers:
                out("const int results_base = lua_gettop(L);")
            returned = 1 if r.type is not None else 0
            for i, (t, mode) in enumerate(results):
                if i in inplace:
                    out(f"lua_pushvalue(L, {inplace[i]});")
                elif t.is_class:
                    # Out-parameters and results by value are held by their box; a reference or pointer is not.
                    held = i >= returned or mode == "value"
                    # A result of the object's own class takes the object's metatable; a box of a derived class
                    # may stand for the object, so only for a class without any.
                    like = 1 if call.kind in ("method", "operator") and t is call.cls and not t.derived else None
                    box = t.kind.new_box(out, t, like) if held else t.kind.reference_box(out, t, keepers is not None)
                    out(f"qv::bind::WrappedObject *rb{i} = {box};")
                else:
                    out("lua_pushnil(L);")
        out.open(f"return qv::bind::run_guarded(L, {literal(subject(call))}, [&] {{")
        expression = self.call_expression(call, self.arguments(out, call, form, base, lambda i: f"rb{i}", found))
        if r.convert:
            expression = f"{r.convert}({expression})"
        if call.guard:
            shown = call.name if call.kind == "function" else f"{call.cls.bound}:{call.name}"
            out(f"{call.guard}({literal(shown)});")

        def push(t, value):
            # A module function gives nil for a null handle; methods and conversions give 0.
            return t.kind.push_result(out, t, value) if call.kind == "function" else t.kind.push_guarded(out, t, value)

        if r.type is None:
            out(f"{expression};")
        elif r.type.is_class:
            self.reference_or_copy(out, call, expression, keepers)
        elif boxed:
            out(push(r.type, expression))
            out("lua_replace(L, results_base + 1);")
        elif len(results) == 1:
            r.type.kind.return_alone(out, r.type, expression, call.kind == "function")
            out.close("});")
            return
        else:
            out(f"const auto result = {expression};")
            out(push(r.type, "result"))
        slot = 1 if r.type is not None else 0
        for k, a in enumerate(call.args):
            if a.direction not in ("out", "inout", "inplace"):
                continue
            if not a.type.is_class:
                out(push(a.type, f"o{k}"))
                if boxed:
                    out(f"lua_replace(L, results_base + {slot + 1});")
            slot += 1
        out(f"return {len(results)};")
        out.close("});")

    def keepers(self, out, call, form, base):
        """What a reference result keeps alive through its user value, as a statement on the result box at
        results_base + 1: a method's object; a function's box arguments that the result may point into (those
        passed by reference or pointer). Several arguments are kept through a table made here, before anything
        of C++ exists; it stays below the results."""
        r = call.result
        if r.type is None or not r.type.is_class or r.mode == "value":
            return None
        if call.kind == "method":
            return "qv::bind::keep_parent(L, results_base + 1, 1);"
        positions = argument_positions(call, form, base)
        boxes = [
            idx
            for k, idx in positions.items()
            if call.args[k].direction == "in"
            and call.args[k].mode in ("ref", "const_ref", "ptr")
            and form.slots[idx - base].check.is_class
        ]
        if not boxes:
            return None
        if len(boxes) == 1:
            return f"qv::bind::keep_parent(L, results_base + 1, {boxes[0]});"
        out(f"lua_createtable(L, {len(boxes)}, 0);")
        for n, idx in enumerate(boxes, 1):
            out(f"lua_pushvalue(L, {idx});")
            out(f"lua_rawseti(L, -2, {n});")
        out("const int kept = lua_gettop(L);")
        return "qv::bind::keep_alive(L, results_base + 1, kept);"

    def reference_or_copy(self, out, call, expression, keep):
        """A class result in the first result box: a copy for a value, otherwise a reference (nil for a null
        pointer) that keeps alive what keep names."""
        r = call.result
        t = r.type
        if r.mode == "value":
            t.kind.copy_into(out, t, "rb0", expression, call.where)
        elif r.mode in ("ref", "const_ref"):
            out(f"qv::bind::refer<{t.cpp}>(rb0, &({expression}));")
            if keep:
                out(keep)
        else:
            out(f"auto *const r = {expression};")
            out.open("if (r) {")
            out(f"qv::bind::refer<{t.cpp}>(rb0, r);")
            if keep:
                out(keep)
            if call.checked:
                if call.kind != "method" or not keep:
                    raise ValueError(f"{call.where}: only a method's pointer result into its object can be checked")
                # The box keeps the object's box as its memory owner; the test asks that object at every use.
                owner = call.cls
                out.open("qv::bind::set_box_validity(rb0, [](const qv::bind::WrappedObject *owner, const void *object) {")
                out(f"return owner->type_tag == {out.tag(owner)} &&")
                out(f"       {call.checked}(*static_cast<const {owner.cpp} *>(owner->object), static_cast<const {t.cpp} *>(object));")
                out.close("});")
            out.close("} else {")
            out.depth += 1
            if call.otherwise:
                out(f"qv::bind::WrappedObject *fallback = {t.kind.new_box(out, t)};")
                t.kind.copy_into(out, t, "fallback", call.otherwise, call.where)
            else:
                out("lua_pushnil(L);")
            out("lua_replace(L, results_base + 1);")
            out.close()

    def emit_constructor(self, out, form, base, found):
        call = form.call
        t = call.cls
        self.prepare(out, call, form, base)
        out(f"qv::bind::WrappedObject *box = {t.kind.new_box(out, t)};")
        out.open(f"return qv::bind::run_guarded(L, {literal(subject(call))}, [&] {{")
        arguments = ", ".join(self.arguments(out, call, form, base, None, found))
        if call.callee:
            # The object is the function's result, moved or copied into the box.
            t.kind.copy_into(out, t, "box", f"{call.callee}({arguments})", call.where)
        else:
            t.kind.construct_into(out, t, "box", arguments)
        out("return 1;")
        out.close("});")
