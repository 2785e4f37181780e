"""The generated units of the script interface and how they are cut.

Per instance: one small core unit (type tags, the exported conversion triples, the registries, the module
table and the module entry) and one unit per API family (several when a family is large), which holds the
family's wrappers, name tables, metatables, constants and variables. A family unit includes only its own
family's headers and declares what it uses of the instance itself, so a change to one family leaves every
other family's units as they were. The bodies are shared by the instances; a small file per instance and unit
compiles a body under the instance's prefix.
"""

from dataclasses import dataclass, field

from classes import ClassEmitter
from wrappers import Call, Wrappers
from writer import Writer, exported, literal

# A family whose generated text grows past this many lines is cut into several units, so that its units
# compile in parallel.
UNIT_LINES = 3000

STANDARD_HEADERS = ["cstdint", "functional", "map", "memory", "string", "type_traits", "vector"]


class Interface:
    """The resolved declaration: classes in registration order, module functions by family."""

    def __init__(self, module, families, types):
        self.families = families
        self.types = types
        by_bound = {c.bound: c for f in families for c in f.classes}
        if module.order:
            self.classes = [types.by_bound[name] for name in module.order if name in by_bound]
        else:
            self.classes = [types.by_bound[c.bound] for f in families for c in f.classes]
        self.functions = {}  # family name -> [(name, [Call])], each name's overloads together
        for family in families:
            named = {}
            for sig in family.functions:
                callee = sig.callee or f"{family.namespace}::{sig.name}"
                call = Call.resolved(types, "function", None, sig.name, sig.params, sig.result, callee, sig.where,
                                     guard=sig.guard)
                named.setdefault(sig.name, []).append(call)
            self.functions[family.name] = list(named.items())

    def classes_of(self, family):
        return [self.types.by_bound[c.bound] for c in family.classes]


def engine_enumerator(engine, name):
    """The engine's enumerator behind constant name: beside a plain enum (qv::LogLevel: qv::LL_Normal), or,
    for the kit's enums wrapped in a struct (bgfx::TextureFormat::Enum), in the struct and without the
    constant's prefix (TF_BC1: bgfx::TextureFormat::BC1)."""
    if engine.endswith("::Enum"):
        return engine[: -len("Enum")] + name.split("_", 1)[-1]
    scope = engine.rpartition("::")[0]
    return f"{scope}::{name}" if scope else name


def open_instance(out):
    out('namespace QV_BIND_NS __attribute__((visibility("hidden"))) {')
    out()


def close_instance(out):
    out("} // namespace QV_BIND_NS")
    out()


def triple_declarations(t):
    return t.kind.triple_declarations(t, lambda which: exported(f"{which}_{t.bound}"))


def instance_names(out, types):
    """The tags, metatable keys, derived-class accessors, callables and the list of uncopyable classes that out's
    lines use, in the order of the types.
    What the accessors and callables use in turn joins out's records."""
    callables = Writer()
    for t in types.ordered:
        if t.bound in out.callables:
            t.kind.callable(callables, t)
            callables()
    out.absorb(callables)
    accessors = Writer()
    for t in types.ordered:
        if t.bound in out.derived_accessors:
            derived_accessor(accessors, t)
    out.absorb(accessors)
    head = Writer()
    for t in types.ordered:
        if t.bound in out.tags:
            head(f"inline constexpr uint32_t tag_{t.bound} = 0x{t.tag:08X}u; // {t.bound}")
    for t in types.ordered:
        if t.bound in out.metatables:
            # One object per instance, whatever unit uses it: its address is the key.
            head(f"inline constexpr qv::bind::Metatable metatable_{t.bound}{{{literal(t.bound)}}};")
    if out.uses_uncopyable:
        head.open("inline constexpr qv::bind::NamedTag uncopyable_classes[] = {")
        for t in types.ordered:
            if t.is_class and t.kind.storage == "noncopyable":
                head(f"{{0x{t.tag:08X}u, {literal(t.bound)}}},")
        head("{0, nullptr},")
        head.close("};")
    if head.lines:
        head()
    return head.lines + accessors.lines + callables.lines


def derived_accessor(out, t):
    """Accepts the boxes of the derived classes as t, converting their addresses."""
    out.open(f"inline {t.cpp} *{out.derived_accessor(t)}(lua_State *L, int idx) {{")
    out(f"if (void *object = qv::bind::box_object(L, idx, {out.tag(t)}))")
    out(f"\treturn static_cast<{t.cpp} *>(object);")
    for d in t.derived:
        out(f"if (void *object = qv::bind::box_object(L, idx, {out.tag(d)}))")
        out(f"\treturn static_cast<{t.cpp} *>(static_cast<{d.cpp} *>(object));")
    out("return nullptr;")
    out.close()
    out()


def preamble(what, includes):
    lines = [
        "// Generated by tools/binding_generator from the declaration of the script interface. Do not edit.",
        f"// {what}, compiled once per instance: QV_BIND_PREFIX names the instance.",
        '#include "binding/runtime/instance.h"',
        "",
    ]
    lines += [f'#include "{inc}"' for inc in includes]
    lines += [""] + [f"#include <{h}>" for h in STANDARD_HEADERS] + [""]
    return lines


@dataclass
class Piece:
    """One class, one function name with its overloads, or a family's constants and variables."""

    text: Writer
    functions: list = field(default_factory=list)  # (script name, wrapper) of the module functions


@dataclass
class FamilyUnit:
    name: str
    family: object
    pieces: list
    holds_tables: bool  # the family's constants and variables

    def text(self, types):
        body = Writer()
        for piece in self.pieces:
            body.lines += piece.text.lines
            body.absorb(piece.text)
        self.unit_tables(body)
        names = instance_names(body, types)
        out = preamble(f"Family {self.family.name}", self.family.includes)
        triples = [t for t in types.ordered if t.bound in body.triples]
        if triples:
            out.append("// The conversion triples of the instance this unit calls.")
            for t in triples:
                out += triple_declarations(t)
            out.append("")
        out.append('namespace QV_BIND_NS __attribute__((visibility("hidden"))) {')
        out.append("")
        out += names
        if body.load_values:
            # Default argument values that are not literals, built at library load.
            out += [f"const {cpp} {name} = {expression};" for name, cpp, expression in body.load_values]
            out.append("")
        out += body.lines
        out.append("} // namespace QV_BIND_NS")
        return "\n".join(out) + "\n"

    def unit_tables(self, out):
        """What the unit adds to the module table, for the core unit to read."""
        out.open(f"const luaL_Reg {self.name}_functions[] = {{")
        for piece in self.pieces:
            for name, wrapper in piece.functions:
                out(f"{{{literal(name)}, {wrapper}}},")
        out("{nullptr, nullptr},")
        out.close("};")
        constants = f"{self.family.name}_constants" if self.holds_tables else "qv::bind::no_constants"
        variables = f"{self.family.name}_variables" if self.holds_tables else "qv::bind::no_names"
        out(f"extern const qv::bind::UnitTables {self.name}_tables;")
        out(f"const qv::bind::UnitTables {self.name}_tables = {{{constants}, {self.name}_functions, {variables}}};")
        out()


class Units:
    def __init__(self, interface, unit_name, module_entry=None, test_hooks=False):
        self.i = interface
        self.types = interface.types
        self.unit_name = unit_name
        self.module_entry = module_entry
        self.test_hooks = test_hooks
        self.family_units = []
        for family in interface.families:
            self.family_units += self.cut(family, self.pieces(family))
        names = [u.name for u in self.family_units]
        if "core" in names or len(set(names)) != len(names):
            raise ValueError("the families' units need names of their own (a family is named core, or like a cut unit)")

    @property
    def names(self):
        """The units in build order: core first."""
        return ["core"] + [u.name for u in self.family_units]

    # ------------------------------------------------------------------ a family's units

    def pieces(self, family):
        counter = iter(range(1 << 30))
        wrappers = Wrappers(lambda: f"default_value_{next(counter)}")
        emitter = ClassEmitter(self.types, wrappers)
        pieces = [Piece(self.family_tables(family))]
        for t in self.i.classes_of(family):
            out = Writer()
            emitter.emit(out, t)
            pieces.append(Piece(out))
        for name, calls in self.i.functions[family.name]:
            out = Writer()
            wrappers.function(out, f"function_{name}", calls)
            pieces.append(Piece(out, [(name, f"function_{name}")]))
        return pieces

    @staticmethod
    def cut(family, pieces):
        """The family's pieces in units of about UNIT_LINES lines each, in order; the first unit holds the
        family's constants and variables."""
        groups, lines = [[]], 0
        for piece in pieces:
            size = len(piece.text.lines)
            if groups[-1] and lines + size > UNIT_LINES:
                groups.append([])
                lines = 0
            groups[-1].append(piece)
            lines += size
        if len(groups) == 1:
            return [FamilyUnit(family.name, family, groups[0], True)]
        return [FamilyUnit(f"{family.name}_{k}", family, g, k == 1) for k, g in enumerate(groups, 1)]

    def family_tables(self, family):
        """The family's integer constants, in declaration order (a group that names its engine enum has each
        value checked by the compiler against the enumerator of the same name), and its read-only module
        variables, a getter each, read through the module table's metatable."""
        out = Writer()
        for g in family.constant_groups:
            if not g.engine:
                continue
            for c in g.constants:
                enumerator = engine_enumerator(g.engine, c.name)
                out(
                    f"static_assert(std::is_same_v<decltype({enumerator}), {g.engine}> && "
                    f"static_cast<long long>({enumerator}) == {c.value}LL, {literal(c.name + ' differs from the engine')});"
                )
        out.open(f"const qv::bind::IntegerConstant {family.name}_constants[] = {{")
        for g in family.constant_groups:
            for c in g.constants:
                value = f"{c.value}" if c.value != -(2**63) else "INT64_MIN"
                out(f"{{{literal(c.name)}, {value}}},")
        out("{nullptr, 0},")
        out.close("};")
        out()
        for v in family.variables:
            t, _ = self.types.resolve(v.spelling, v.where)
            out.open(f"int get_{v.name}_variable(lua_State *L) {{")
            t.kind.push_variable(out, t, v.value, v.where)
            out("return 1;")
            out.close()
        out.open(f"const luaL_Reg {family.name}_variables[] = {{")
        for v in family.variables:
            out(f"{{{literal(v.name)}, get_{v.name}_variable}},")
        out("{nullptr, nullptr},")
        out.close("};")
        out()
        return out

    # ------------------------------------------------------------------ the core unit

    def core(self):
        out = Writer()
        out("// Conversion triples, exported for every bound type.")
        out()
        for t in self.types.ordered:
            if t.kind.has_triple:
                t.kind.triple(out, t)
                out()
        triples = out
        out = Writer()
        open_instance(out)
        for u in self.family_units:
            out(f"extern const qv::bind::UnitTables {u.name}_tables;")
        for t in self.i.classes:
            out(f"extern const qv::bind::ClassFrame {t.bound}_frame;")
        out()
        out.open("const qv::bind::UnitTables *const unit_tables[] = {")
        for u in self.family_units:
            out(f"&{u.name}_tables,")
        out("nullptr,")
        out.close("};")
        out("// In registration order.")
        out.open("const qv::bind::ClassFrame *const class_frames[] = {")
        for t in self.i.classes:
            out(f"&{t.bound}_frame,")
        out("nullptr,")
        out.close("};")
        out()
        self.module_variables(out)
        self.registries(out)
        close_instance(out)
        self.exports(out)
        body = out
        head = Writer()
        head.absorb(triples)
        head.absorb(body)
        names = instance_names(head, self.types)
        includes = []
        for family in self.i.families:
            for inc in family.includes:
                if inc not in includes:
                    includes.append(inc)
        lines = preamble("The core of the interface", [f"{self.unit_name}.h"] + includes)
        lines.append('namespace QV_BIND_NS __attribute__((visibility("hidden"))) {')
        lines.append("")
        lines += names
        lines.append("} // namespace QV_BIND_NS")
        lines.append("")
        lines.append("using namespace QV_BIND_NS;")
        lines.append("")
        return "\n".join(lines + triples.lines + body.lines) + "\n"

    def module_variables(self, out):
        out("const qv::bind::NameTable quorvel_variable_getters = qv::bind::variable_getters(unit_tables);")
        out("const qv::bind::NameTable quorvel_variable_setters = {};")
        out("const qv::bind::KeyIndex quorvel_variable_keys(quorvel_variable_getters);")
        out("const qv::bind::KeyIndex quorvel_variable_setter_keys(quorvel_variable_setters);")
        out()
        out.open("int index_quorvel_var(lua_State *L) {")
        out("return qv::bind::index_names(L, quorvel_variable_keys);")
        out.close()
        out.open("int newindex_quorvel_var(lua_State *L) {")
        out("return qv::bind::newindex_names(L, quorvel_variable_setter_keys);")
        out.close()
        out.open("const luaL_Reg quorvel_module_meta[] = {")
        out('{"__gc", qv::bind::module_gc},')
        out('{"__index", index_quorvel_var},')
        out('{"__newindex", newindex_quorvel_var},')
        out("{nullptr, nullptr},")
        out.close("};")
        out()

    def registries(self, out):
        out.open("const qv::bind::TypeInfo type_info_list[] = {")
        for t in self.types.ordered:
            if t.registered:
                out(
                    f"{{{out.tag(t)}, {literal(t.c_type)}, {literal(t.bound)}, {out.triple(t, 'check')}, "
                    f"{out.triple(t, 'to_c')}, {out.triple(t, 'from_c')}}},"
                )
        out.close("};")
        out("std::map<uint32_t, qv::bind::TypeInfo> type_tag_infos;")
        out("std::map<std::string, qv::bind::TypeInfo, std::less<>> type_infos;")
        out()
        out.open("void initialize_type_tag_infos() {")
        out("for (const qv::bind::TypeInfo &info : type_info_list)")
        out("\ttype_tag_infos[info.type_tag] = info;")
        out.close()
        out.open("void initialize_type_infos() {")
        out("for (const qv::bind::TypeInfo &info : type_info_list)")
        out("\ttype_infos[info.c_type] = info;")
        out.close()
        out()
        out("// Fills the registries and leaves the module table on top of L, in the interface's order: registries,")
        out("// banner (the module entry's alone), constants, classes, functions, then the metatable that serves the")
        out("// module variables. Every entry of every instance builds its table here.")
        out.open("[[maybe_unused]] int open_module(lua_State *L, bool log_banner) {")
        out("initialize_type_tag_infos();")
        out("initialize_type_infos();")
        out("if (log_banner)")
        out("\tqv::bind::log_module_banner(__DATE__, __TIME__);")
        out("lua_createtable(L, 0, 0);")
        out("for (const qv::bind::UnitTables *const *unit = unit_tables; *unit; ++unit)")
        out("\tqv::bind::set_integer_constants(L, (*unit)->constants);")
        out("for (const qv::bind::ClassFrame *const *frame = class_frames; *frame; ++frame)")
        out("\tqv::bind::register_class(L, **frame);")
        out("for (const qv::bind::UnitTables *const *unit = unit_tables; *unit; ++unit)")
        out("\tluaL_setfuncs(L, (*unit)->functions, 0);")
        out("lua_createtable(L, 0, 0);")
        out("luaL_setfuncs(L, quorvel_module_meta, 0);")
        out("lua_setmetatable(L, -2);")
        out("return 1;")
        out.close()
        out()

    def exports(self, out):
        out.open(f"qv::bind::TypeInfo *{exported('get_bound_type_info')}(uint32_t type_tag) {{")
        out("auto found = type_tag_infos.find(type_tag);")
        out("return found == type_tag_infos.end() ? nullptr : &found->second;")
        out.close()
        out.open(f"qv::bind::TypeInfo *{exported('get_c_type_info')}(const char *c_type) {{")
        out('auto found = type_infos.find(std::string_view(c_type ? c_type : ""));')
        out("return found == type_infos.end() ? nullptr : &found->second;")
        out.close()
        out.open(f"uint32_t {exported('get_wrapped_object_type_tag')}(lua_State *L, int idx) {{")
        out("return qv::bind::box_tag(L, idx);")
        out.close()
        out.open(f"int {exported('link_binding')}(qv::bind::TypeInfo *(*)(const char *)) {{")
        out("return 0;")
        out.close()
        if self.test_hooks:
            out.open(f"size_t {exported('type_registry_sizes')}(size_t *by_c_type) {{")
            out("*by_c_type = type_infos.size();")
            out("return type_tag_infos.size();")
            out.close()
        if not self.module_entry:
            return
        module = self.module_entry.removeprefix("luaopen_")
        out()
        out("#ifdef QV_BIND_MODULE")
        out(f'extern "C" int {self.module_entry}(lua_State *L) {{')
        out("\tqv::bind::hold_module_state(L);")
        out("\treturn open_module(L, true);")
        out("}")
        out("#else")
        # The entries of every other instance (the embedded one, qv_lua_): <prefix>create_<module> builds the
        # module entry's table in any state and logs nothing; <prefix>bind_<module> stores that table in a
        # global, leaving the stack as it was.
        out(f'extern "C" int QV_EXPORT(create_{module})(lua_State *L) {{')
        out("\treturn open_module(L, false);")
        out("}")
        out(f'extern "C" int QV_EXPORT(bind_{module})(lua_State *L, const char *name) {{')
        out(f"\tQV_EXPORT(create_{module})(L);")
        out("\tlua_setglobal(L, name);")
        out("\treturn 1;")
        out("}")
        out("#endif")

    # ------------------------------------------------------------------ the public header and instance files

    def header(self, instances):
        lines = [
            "// Generated by tools/binding_generator. Do not edit.",
            "// Exported functions of every instance of the script interface.",
            "#pragma once",
            "",
            '#include "binding/runtime/bind.h"',
            "",
            "#include <cstdint>",
            "",
        ]
        for prefix, entry in instances:
            lines.append(f"// Instance {prefix}")
            for t in self.types.ordered:
                if t.kind.has_triple:
                    lines += t.kind.triple_declarations(t, lambda which: f"{prefix}{which}_{t.bound}")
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

    def files(self, instances):
        """Every generated file: name to text."""
        files = {f"{self.unit_name}.h": self.header(instances), f"{self.unit_name}_core.cpp": self.core()}
        for u in self.family_units:
            files[f"{self.unit_name}_{u.name}.cpp"] = u.text(self.types)
        for prefix, entry in instances:
            for name in self.names:
                lines = ["// Generated by tools/binding_generator. Do not edit.", f"#define QV_BIND_PREFIX {prefix}"]
                if entry:
                    lines.append("#define QV_BIND_MODULE 1")
                lines.append(f'#include "{self.unit_name}_{name}.cpp"')
                files[instance_file(self.unit_name, prefix, name)] = "\n".join(lines) + "\n"
        return files


def instance_file(unit_name, prefix, name):
    return f"{unit_name}_{prefix.rstrip('_')}_{name}.cpp"
