"""The kinds of bound types. Each kind says in one place how a value of its types is checked, converted for the
engine, assigned to an engine location, pushed to Lua, what its exported conversion triple does, and how the
reference names its values for a script's author. The emitters ask a type's kind and never test which kind it
is.

Every method writes C++ through `out` (a writer.Writer), which also records the instance names used."""

from writer import literal, message


class Kind:
    name = None
    registered = True  # a descriptor in the two type registries
    has_triple = True  # exported check_, to_c_ and from_c_ functions
    is_class = False
    is_list = False
    in_debugger_view = False  # the debugger view of a class shows the value of a member of this kind
    accepts_all = False  # every Lua value passes the check, nil included

    # -- arguments

    def check(self, out, t, idx):
        """A C++ condition: the Lua value at idx converts to t. Never raises."""
        raise NotImplementedError

    def keep_checked(self, out, t, idx, var):
        """A declaration of var that checks the value at idx and keeps what the check found, var being the
        condition; None for a kind whose check keeps nothing."""
        return None

    def convert_found(self, out, t, var, found, mode):
        """convert, from what keep_checked found."""
        raise NotImplementedError(f"{t.bound} keeps nothing of its check")

    def prepare(self, out, t, var, idx):
        """The Lua work of converting the argument at idx that can raise (memory), written after the checks and
        before anything of C++ exists."""

    def convert(self, out, t, var, idx, mode):
        """Declares the local var from the checked argument at idx; gives what is passed for a parameter of
        that passing mode."""
        raise NotImplementedError(f"{t.bound} cannot be an argument")

    def assign(self, out, t, target, idx):
        """Writes the checked Lua value at idx into the engine location target."""
        raise NotImplementedError(f"{t.bound} cannot be assigned")

    def assign_prepared(self, out, t, target, var, idx):
        """assign, after prepare(out, t, var, idx) has done the Lua work."""
        self.assign(out, t, target, idx)

    def local(self, t):
        """The C++ type of a local holding a value of t (out-parameters, defaults)."""
        return t.cpp

    # -- results

    def push(self, out, t, value):
        """A statement pushing the engine value."""
        raise NotImplementedError(f"{t.bound} cannot be pushed")

    def push_guarded(self, out, t, value):
        """push, inside a guarded body where C++ objects are alive."""
        return self.push(out, t, value)

    def push_copy(self, out, t, value):
        """A statement pushing a copy of the engine value (sequence elements, constants)."""
        return self.push(out, t, value)

    def push_element(self, out, t, value):
        """push_copy, for an element a list's at or [] reads."""
        return self.push_copy(out, t, value)

    def push_result(self, out, t, value):
        """push_guarded, for the result or an out-parameter of a module function."""
        return self.push_guarded(out, t, value)

    def return_alone(self, out, t, value, function):
        """Lines of a guarded body that push the engine value as the call's only result and return the count;
        function: the call is a module function's."""
        out(self.push_result(out, t, value) if function else self.push_guarded(out, t, value))
        out("return 1;")

    def push_argument(self, out, t, mode, value):
        """Lines pushing an argument of an engine callback: the value, or what a pointer points at (nil for
        none)."""
        if mode != "ptr":
            out(self.push(out, t, value))
            return
        out.open(f"if ({value})")
        out(self.push(out, t, f"*{value}"))
        out.close("else")
        out("\tlua_pushnil(L);")

    def read_result(self, out, t, target):
        """Lines reading a callback's result on top of the stack into target when it has the right type."""
        out(f"if ({self.check(out, t, -1)})")
        out.depth += 1
        self.assign(out, t, target, -1)
        out.depth -= 1

    def push_variable(self, out, t, value, where):
        raise ValueError(f"{where}: a module variable is an integer or a class, not {t.bound}")

    # -- the conversion triple

    def triple(self, out, t):
        out.open(f"bool {out.triple(t, 'check')}(lua_State *L, int idx) {{")
        out(f"return {self.check(out, t, 'idx')};")
        out.close()
        out.open(f"void {out.triple(t, 'to_c')}(lua_State *L, int idx, void *out) {{")
        self.to_engine(out, t)
        out.close()
        out.open(f"int {out.triple(t, 'from_c')}(lua_State *L, void *value, qv::bind::OwnershipPolicy policy) {{")
        self.from_engine(out, t)
        out.close()

    def to_engine(self, out, t):
        self.assign(out, t, f"*static_cast<{self.local(t)} *>(out)", "idx")

    def from_engine(self, out, t):
        out(self.push(out, t, f"*static_cast<const {self.local(t)} *>(value)"))
        out("return 1;")

    # -- the reference

    def lua_type(self, t, names):
        """How the reference writes the type of a value of t for a script's author: a Lua type, a class, a
        handle or a constant group, linked through names (reference.Names)."""
        raise NotImplementedError(f"{t.bound} has no script type")

    def may_give_nil(self, function):
        """Whether a result of this kind is nil when the engine has none to give; function: the result of a
        module function (or a list element), which pushes with push_result."""
        return False

    def triple_declarations(self, t, name):
        """Declarations of the triple; name(which) spells each function's name."""
        return [
            f"bool {name('check')}(lua_State *L, int idx);",
            f"void {name('to_c')}(lua_State *L, int idx, void *out);",
            f"int {name('from_c')}(lua_State *L, void *value, qv::bind::OwnershipPolicy policy);",
        ]


class Scalar(Kind):
    """Numbers and booleans, converted by value. The forms spell the check, the conversion of the value at
    {idx} to the engine type {cpp}, and the push of {value}."""

    in_debugger_view = True

    def __init__(self, name, check, value, push, lua):
        self.name = name
        self.forms = {"check": check, "value": value, "push": push}
        self.lua = lua

    def lua_type(self, t, names):
        return self.lua

    def check(self, out, t, idx):
        return self.forms["check"].format(idx=idx)

    def value(self, out, t, idx):
        return self.forms["value"].format(idx=idx, cpp=t.cpp)

    def push(self, out, t, value):
        return self.forms["push"].format(value=value)

    def convert(self, out, t, var, idx, mode):
        out(f"const {t.cpp} {var} = {self.value(out, t, idx)};")
        return var

    def assign(self, out, t, target, idx):
        out(f"{target} = {self.value(out, t, idx)};")


class Integer(Scalar):
    """Integer-typed Lua numbers only, cut to the engine type's width."""

    def __init__(self, name="integer"):
        super().__init__(name, "lua_isinteger(L, {idx})", "qv::bind::to_integer<{cpp}>(L, {idx})", "qv::bind::push_integer(L, {value});",
                         "integer")

    def lua_type(self, t, names):
        """An integer, and the constant group of the type's name when there is one."""
        return "integer" + names.group(t)

    def push_variable(self, out, t, value, where):
        out(f"qv::bind::push_integer(L, static_cast<{t.cpp}>({value}));")


class Enumeration(Integer):
    """An engine enum passed as its integer; no descriptor of its own."""

    registered = False
    has_triple = False

    def __init__(self):
        super().__init__("enum")


class String(Kind):
    """std::string: Lua strings only."""

    name = "string"
    in_debugger_view = True

    def check(self, out, t, idx):
        return f"qv::bind::check_string(L, {idx})"

    def convert(self, out, t, var, idx, mode):
        out(f"std::string {var};")
        out(f"qv::bind::to_string(L, {idx}, {var});")
        return var

    def assign(self, out, t, target, idx):
        out(f"qv::bind::to_string(L, {idx}, {target});")

    def local(self, t):
        return "std::string"

    def push(self, out, t, value):
        return f"qv::bind::push_string(L, {value});"

    def push_guarded(self, out, t, value):
        return f"if (!qv::bind::push_text_guarded(L, ({value}).c_str())) return qv::bind::raise_pending;"

    def lua_type(self, t, names):
        return "string"


class Text(Kind):
    """const char *: strings and numbers, copied for the call. Its triple's to_c takes the storage the text is
    copied into, so it has no descriptor."""

    name = "text"
    registered = False

    def check(self, out, t, idx):
        return f"lua_isstring(L, {idx})"

    def prepare(self, out, t, var, idx):
        out(f"lua_tolstring(L, {idx}, nullptr);")

    def convert(self, out, t, var, idx, mode):
        out(f"qv::bind::storage_const_char_ptr {var}_text;")
        out(f"const char *{var} = qv::bind::to_const_char_ptr(L, {idx}, {var}_text);")
        return var

    def push(self, out, t, value):
        return f"qv::bind::push_const_char_ptr(L, {value});"

    def push_guarded(self, out, t, value):
        return f"if (!qv::bind::push_text_guarded(L, {value})) return qv::bind::raise_pending;"

    def lua_type(self, t, names):
        return "string"

    def may_give_nil(self, function):
        return True  # a null text

    def to_engine(self, out, t):
        out("*static_cast<const char **>(out) = qv::bind::to_const_char_ptr(L, idx, storage);")

    def triple(self, out, t):
        out.open(f"bool {out.triple(t, 'check')}(lua_State *L, int idx) {{")
        out(f"return {self.check(out, t, 'idx')};")
        out.close()
        out.open(
            f"void {out.triple(t, 'to_c')}(lua_State *L, int idx, void *out, qv::bind::storage_const_char_ptr &storage) {{"
        )
        self.to_engine(out, t)
        out.close()
        out.open(f"int {out.triple(t, 'from_c')}(lua_State *L, void *value, qv::bind::OwnershipPolicy) {{")
        out(self.push(out, t, "*static_cast<const char *const *>(value)"))
        out("return 1;")
        out.close()

    def triple_declarations(self, t, name):
        return [
            f"bool {name('check')}(lua_State *L, int idx);",
            f"void {name('to_c')}(lua_State *L, int idx, void *out, qv::bind::storage_const_char_ptr &storage);",
            f"int {name('from_c')}(lua_State *L, void *value, qv::bind::OwnershipPolicy policy);",
        ]


class Pointer(Kind):
    """An opaque pointer: an integer address, or a box of the pointer's own tag. A pointer type with a lookup
    takes only the addresses the engine handed out and still knows (a live window): any other becomes null
    before anything reads through it. Its conversions go through the instance's own to_c, which alone sees
    the lookup's header."""

    name = "pointer"

    def check(self, out, t, idx):
        return f"qv::bind::check_pointer(L, {idx}, {out.tag(t)})"

    def read_address(self, out, t, idx, var):
        if t.lookup:
            out(f"{out.triple(t, 'to_c')}(L, {idx}, &{var});")
        else:
            out(f"qv::bind::to_pointer(L, {idx}, {out.tag(t)}, &{var});")

    def convert(self, out, t, var, idx, mode):
        out(f"void *{var} = nullptr;")
        self.read_address(out, t, idx, var)
        return f"static_cast<{t.cpp}>({var})"

    def assign(self, out, t, target, idx):
        out.open("{")
        out("void *address = nullptr;")
        self.read_address(out, t, idx, "address")
        out(f"{target} = static_cast<{t.cpp}>(address);")
        out.close()

    def push(self, out, t, value):
        return f"qv::bind::push_pointer(L, {value});"

    def push_result(self, out, t, value):
        return f"qv::bind::push_pointer_or_nil(L, {value});"

    def push_element(self, out, t, value):
        return f"qv::bind::push_pointer_or_nil(L, {value});"

    def lua_type(self, t, names):
        return "integer" + names.handle(t)

    def may_give_nil(self, function):
        return function  # push_result and push_element give nil for a null handle, the other pushes 0

    def to_engine(self, out, t):
        out("void **address = static_cast<void **>(out);")
        out(f"qv::bind::to_pointer(L, idx, {out.tag(t)}, address);")
        if t.lookup:
            out(f"if (*address && !{t.lookup}(static_cast<{t.cpp}>(*address)))")
            out("\t*address = nullptr;")

    def from_engine(self, out, t):
        out(self.push(out, t, "*static_cast<void *const *>(value)"))
        out("return 1;")


class Callback(Kind):
    """A std::function the engine calls: a Lua function held in the registry. The callable's call converts
    the engine's arguments and, when the function type has one, the Lua function's result."""

    name = "callback"

    def check(self, out, t, idx):
        return f"lua_type(L, {idx}) == LUA_TFUNCTION"

    def prepare(self, out, t, var, idx):
        out(f"const qv::bind::TakenRef {var}_ref = qv::bind::take_ref(L, {idx});")

    def convert(self, out, t, var, idx, mode):
        out(f"{t.cpp} {var} = {out.callable(t)}{{qv::bind::adopt_ref({var}_ref)}};")
        return var

    def assign(self, out, t, target, idx):
        out(f"{target} = {out.callable(t)}{{qv::bind::hold_value(L, {idx})}};")

    def assign_prepared(self, out, t, target, var, idx):
        out(f"{target} = {out.callable(t)}{{qv::bind::adopt_ref({var}_ref)}};")

    def push(self, out, t, value):
        return f"(void)({value}), lua_pushcfunction(L, qv::bind::noop_function);"

    def from_engine(self, out, t):
        out("lua_pushcfunction(L, qv::bind::noop_function);")
        out("return 1;")

    def lua_type(self, t, names):
        """The Lua function's arguments as the engine passes them, then the result it takes back."""
        args = ", ".join(names.typed(a, spelling) for (a, _), spelling in zip(t.args, t.arg_spellings))
        result = f": {t.result.kind.lua_type(t.result, names)}" if t.result else ""
        return f"function({args}){result}"

    def callable(self, out, t):
        """The callable a Lua function becomes."""
        params = ", ".join(
            f"{spelling}{'' if spelling.endswith(('*', '&')) else ' '}a{k}" for k, spelling in enumerate(t.arg_spellings)
        )
        out.open(f"struct {out.callable(t)} {{")
        out("std::shared_ptr<qv::bind::LuaValueRef> held;")
        out.open(f"{t.result_spelling} operator()({params}) const {{")
        out.open("const auto push = [&](lua_State *L) {")
        for k, (arg, mode) in enumerate(t.args):
            arg.kind.push_argument(out, arg, mode, f"a{k}")
        out(f"return {len(t.args)};")
        out.close("};")
        if t.result is None:
            out("qv::bind::call_held(*held, 0, push, [](lua_State *) {});")
        else:
            local = t.result.kind.local(t.result)
            start = f"static_cast<{local}>({t.fallback})" if t.fallback else ""
            out(f"{local} result{{{start}}};")
            out.open("qv::bind::call_held(*held, 1, push, [&](lua_State *L) {")
            t.result.kind.read_result(out, t.result, "result")
            out.close("});")
            out("return result;")
        out.close()
        out.close("};")


class LuaValue(Kind):
    """Any Lua value held by the engine (qv::LuaObject): a registry reference of the calling universe. It goes
    back unchanged into that universe and crosses into another by copy (numbers, booleans, strings, boxes);
    what cannot cross is no result of a call and nil as an element. A box of a class that cannot be copied
    raises its refusal where a raise is safe."""

    name = "Lua value"
    accepts_all = True

    def check(self, out, t, idx):
        return "true"

    def prepare(self, out, t, var, idx):
        out(f"const qv::bind::TakenValue {var}_taken = qv::bind::take_value(L, {idx});")

    def convert(self, out, t, var, idx, mode):
        out(f"{t.cpp} {var} = qv::bind::adopt_value({var}_taken);")
        return var

    def assign(self, out, t, target, idx):
        out(f"{target} = qv::bind::hold_value_protected(L, {idx});")

    def assign_prepared(self, out, t, target, var, idx):
        out(f"{target} = qv::bind::adopt_value({var}_taken);")

    def push(self, out, t, value):
        return f"if (!qv::bind::push_value(L, {value}, {out.uncopyable()})) lua_pushnil(L);"

    def push_guarded(self, out, t, value):
        return (
            f"if (const int pushed = qv::bind::push_value_guarded(L, {value}, {out.uncopyable()}); pushed != 1) "
            "{ if (pushed == qv::bind::raise_pending) return pushed; lua_pushnil(L); }"
        )

    def push_copy(self, out, t, value):
        return f"qv::bind::push_value_or_nil(L, {value}, {out.uncopyable()});"

    def push_element(self, out, t, value):
        return self.push(out, t, value)

    def push_argument(self, out, t, mode, value):
        if mode != "ptr":
            out(self.push_copy(out, t, value))
            return
        out(f"if ({value}) {self.push_copy(out, t, f'*{value}')} else lua_pushnil(L);")

    def return_alone(self, out, t, value, function):
        out(f"return qv::bind::push_value_guarded(L, {value}, {out.uncopyable()});")

    def lua_type(self, t, names):
        return "any"

    def triple(self, out, t):
        out.open(f"bool {out.triple(t, 'check')}(lua_State *, int) {{")
        out("return true;")
        out.close()
        out.open(f"void {out.triple(t, 'to_c')}(lua_State *L, int idx, void *out) {{")
        self.to_engine(out, t)
        out.close()
        out.open(f"int {out.triple(t, 'from_c')}(lua_State *L, void *value, qv::bind::OwnershipPolicy) {{")
        out(f"return qv::bind::push_value(L, *static_cast<const {t.cpp} *>(value), {out.uncopyable()});")
        out.close()


class Class(Kind):
    """A class seen by scripts through boxes."""

    is_class = True
    storage = None

    def check(self, out, t, idx):
        tests = [f"qv::bind::is_box(L, {idx}, {out.tag(c)})" for c in [t] + t.derived]
        return tests[0] if len(tests) == 1 else "(" + " || ".join(tests) + ")"

    def object(self, out, t, idx):
        """The address of the object of the box of t at idx, null for any other value; the boxes of derived
        classes are accepted and converted."""
        if not t.derived:
            return f"static_cast<{t.cpp} *>(qv::bind::box_object(L, {idx}, {out.tag(t)}))"
        return f"{out.derived_accessor(t)}(L, {idx})"

    def keep_checked(self, out, t, idx, var):
        return f"{t.cpp} *{var} = {self.object(out, t, idx)}"

    def convert(self, out, t, var, idx, mode):
        return self.convert_found(out, t, var, self.object(out, t, idx), mode)

    def convert_found(self, out, t, var, found, mode):
        out(f"{t.cpp} *{var} = {found};")
        return var if mode == "ptr" else f"*{var}"

    def assign(self, out, t, target, idx):
        out(f"{target} = *{self.object(out, t, idx)};")

    def push(self, out, t, value):
        return self.push_copy(out, t, value)

    def push_copy(self, out, t, value):
        return f"{out.triple(t, 'from_c')}(L, const_cast<{t.cpp} *>(&({value})), qv::bind::Copy);"

    def push_argument(self, out, t, mode, value):
        address = value if mode == "ptr" else f"&{value}"
        out(f"qv::bind::push_reference(L, {out.tag(t)}, {out.metatable(t)}, {address});")

    def lua_type(self, t, names):
        return names.cls(t)

    def push_variable(self, out, t, value, where):
        if t.cls.members:
            # The box refers to the engine's own object, which may be read-only data.
            raise ValueError(f"{where}: a module variable of class {t.bound} would let scripts write its members")
        # Every read gives a new box on the engine's own object.
        out(f"qv::bind::push_reference(L, {out.tag(t)}, {out.metatable(t)}, &({value}));")

    def to_engine(self, out, t):
        out(f"*static_cast<void **>(out) = {self.object(out, t, 'idx')};")

    def from_engine(self, out, t):
        out(f"return {self.push_box(out, t, f'static_cast<{t.cpp} *>(value)', 'policy')};")

    # -- storage

    def push_box(self, out, t, address, policy):
        """The expression pushing a box of t for the object at address with an ownership policy."""
        raise NotImplementedError

    def new_box(self, out, t, like=None):
        """The expression pushing an empty box of t that construct_into or copy_into then fills; like, when given,
        is the stack index of a checked box of t whose metatable the new box takes."""
        return self.empty_box(out, t, "", like)

    @staticmethod
    def empty_box(out, t, room, like):
        if like is None:
            return f"qv::bind::push_box(L, {out.tag(t)}, {out.metatable(t)}{room})"
        return f"qv::bind::push_box_like(L, {like}, {out.tag(t)}, {out.metatable(t)}{room})"

    def reference_box(self, out, t, keeping):
        """The expression pushing an empty box of t that will refer to an object held elsewhere; a keeping box has
        the user value through which it keeps what holds the object alive."""
        push = "push_keeping_box" if keeping else "push_box"
        return f"qv::bind::{push}(L, {out.tag(t)}, {out.metatable(t)})"

    def storage_check(self, out, t):
        """What the compiler checks of the engine type for the kind's storage."""

    def construct_into(self, out, t, box, arguments, copy=False):
        """Builds a new object of t from arguments in the pre-made box; with copy, arguments is one value of t."""
        raise NotImplementedError

    @staticmethod
    def make(t, room, arguments, copy):
        """The expression making an object of t in room (None: on the heap). A copy is made with parentheses, so
        a result by value is built in place; other arguments go through qv::bind::construct, which gives
        aggregates braces."""
        if copy:
            return f"new ({room}) {t.cpp}({arguments})" if room else f"new {t.cpp}({arguments})"
        return f"qv::bind::construct<{t.cpp}>({room or 'nullptr'}{', ' if arguments else ''}{arguments})"

    def copy_into(self, out, t, box, source, where):
        """Builds a copy of source in the pre-made box (a result by value)."""
        self.construct_into(out, t, box, source, copy=True)

    def finalized(self, t):
        """A C++ constant expression: whether the instance metatable of t has a __gc."""
        return "true"


class InlineClass(Class):
    """Small values held in the box's own storage. Only a type whose destructor does something gets a
    finalizer: boxes of the others never own what must be released, and Lua's collector keeps up with
    temporaries only when they have no __gc."""

    name = "inline class"
    storage = "inline"

    def push_box(self, out, t, address, policy):
        return f"qv::bind::push_inline(L, {out.tag(t)}, {out.metatable(t)}, {address}, {policy})"

    def construct_into(self, out, t, box, arguments, copy=False):
        out(f"{self.make(t, f'{box}->inline_storage', arguments, copy)};")
        out(f"qv::bind::adopt_inline<{t.cpp}>({box});")

    def finalized(self, t):
        return f"qv::bind::inline_needs_finalizer<{t.cpp}>"

    def storage_check(self, out, t):
        out(f"static_assert(qv::bind::fits_inline<{t.cpp}>, {literal(t.bound + ' does not fit in a box')});")


class InBoxClass(Class):
    """Values too large for the inline storage, held right after the box's header in the same userdata: their
    boxes own nothing, so they get no finalizer either (matrix arithmetic makes one box per operation)."""

    name = "in-box class"
    storage = "in_box"

    def push_box(self, out, t, address, policy):
        return f"qv::bind::push_in_box(L, {out.tag(t)}, {out.metatable(t)}, {address}, {policy})"

    def new_box(self, out, t, like=None):
        return self.empty_box(out, t, f", sizeof({t.cpp})", like)

    def construct_into(self, out, t, box, arguments, copy=False):
        out(f"{box}->object = {self.make(t, f'qv::bind::value_room({box})', arguments, copy)};")

    def finalized(self, t):
        return "false"

    def storage_check(self, out, t):
        text = literal(t.bound + " is not a trivially destructible value that its box can hold")
        out(f"static_assert(qv::bind::fits_in_box<{t.cpp}>, {text});")


class HeapClass(Class):
    name = "heap class"
    storage = "heap"

    def push_box(self, out, t, address, policy):
        return f"qv::bind::push_heap(L, {out.tag(t)}, {out.metatable(t)}, {address}, {policy})"

    def construct_into(self, out, t, box, arguments, copy=False):
        out(f"{box}->object = {self.make(t, None, arguments, copy)};")
        out(f"{box}->deleter = &qv::bind::delete_heap<{t.cpp}>;")


class NoncopyableClass(HeapClass):
    """Neither copied nor moved: boxes refer to or own an object; a copy is refused."""

    name = "noncopyable class"
    storage = "noncopyable"

    def push_box(self, out, t, address, policy):
        refusal = literal(f"type {t.bound} is non-copyable and non-moveable")
        return f"qv::bind::push_noncopyable(L, {out.tag(t)}, {out.metatable(t)}, {address}, {policy}, {refusal})"

    def copy_into(self, out, t, box, source, where):
        raise ValueError(f"{where}: {t.bound} cannot be returned by value")


class ListClass(HeapClass):
    """A std::vector of an element type, with the five list methods, indexing and length."""

    name = "list class"
    is_list = True


class Sequence(Kind):
    """A plain Lua table standing for a list class's vector: every value passes the element check. The sequence of
    a dense list also needs a value at every index up to the raw length; the others read a hole as a default
    element, or, when the element takes any value, convert the nil there."""

    name = "sequence"

    def check(self, out, t, idx):
        return f"{out.triple(t, 'check')}(L, {idx})"

    def convert(self, out, t, var, idx, mode):
        out(f"{t.cpp} {var};")
        out(f"{out.triple(t, 'to_c')}(L, {idx}, &{var});")
        return var

    def push(self, out, t, value):
        return f"{out.triple(t, 'from_c')}(L, const_cast<{t.cpp} *>(&({value})), qv::bind::Copy);"

    def lua_type(self, t, names):
        return f"table of {t.element.kind.lua_type(t.element, names)}"

    def triple(self, out, t):
        e = t.element
        out.open(f"bool {out.triple(t, 'check')}(lua_State *L, int idx) {{")
        holes = " && qv::bind::has_no_holes(L, idx)" if t.dense else ""
        if e.kind.accepts_all:
            out("return lua_type(L, idx) == LUA_TTABLE;")
        else:
            out(f"return qv::bind::check_sequence(L, idx, [](lua_State *L, int i) {{ return {e.kind.check(out, e, 'i')}; }}){holes};")
        out.close()
        out.open(f"void {out.triple(t, 'to_c')}(lua_State *L, int idx, void *out) {{")
        # An element kind that takes nil converts a hole too; the others read it as a default element.
        holes = ", qv::bind::ConvertHoles" if e.kind.accepts_all else ""
        out.open(f"qv::bind::to_vector(L, idx, *static_cast<{t.cpp} *>(out), [](lua_State *L, int i, {e.cpp} &element) {{")
        e.kind.assign(out, e, "element", "i")
        out.close(f"}}{holes});")
        out.close()
        out.open(f"int {out.triple(t, 'from_c')}(lua_State *L, void *object, qv::bind::OwnershipPolicy) {{")
        out.open(f"qv::bind::push_vector(L, *static_cast<const {t.cpp} *>(object), [](lua_State *L, {e.cpp} const &element) {{")
        out(e.kind.push_copy(out, e, "element"))
        out.close("});")
        out("return 1;")
        out.close()


class Optional(Kind):
    """A result that may be missing, std::optional of a number, boolean or enumeration: nil when empty, else
    the value as its type pushes it. Only a result; no descriptor and no triple."""

    name = "optional"
    registered = False
    has_triple = False

    def push(self, out, t, value):
        e = t.element
        return f"if (const auto held = ({value})) {e.kind.push(out, e, '*held')} else lua_pushnil(L);"

    def lua_type(self, t, names):
        return t.element.kind.lua_type(t.element, names)

    def may_give_nil(self, function):
        return True


BOOLEAN = Scalar("bool", "qv::bind::check_bool(L, {idx})", "qv::bind::to_bool(L, {idx})", "qv::bind::push_bool(L, {value});",
                 "boolean")
INTEGER = Integer()
ENUMERATION = Enumeration()
NUMBER = Scalar("number", "lua_isnumber(L, {idx})", "qv::bind::to_number<{cpp}>(L, {idx})", "qv::bind::push_number(L, {value});",
                "number")
STRING = String()
TEXT = Text()
POINTER = Pointer()
CALLBACK = Callback()
LUA_VALUE = LuaValue()
CLASSES = {"inline": InlineClass(), "in_box": InBoxClass(), "heap": HeapClass(), "noncopyable": NoncopyableClass()}
LIST = ListClass()
SEQUENCE = Sequence()
OPTIONAL = Optional()


def scalar_kind(cpp):
    if cpp == "bool":
        return BOOLEAN
    if cpp in ("float", "double"):
        return NUMBER
    return INTEGER


def class_kind(cls):
    if cls.is_list:
        if cls.storage != "heap":
            raise ValueError(f"{cls.where}: a list class is a heap class")
        return LIST
    return CLASSES[cls.storage]
