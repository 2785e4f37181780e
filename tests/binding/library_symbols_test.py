#!/usr/bin/env python3
"""What quorvel.so exports and how it calls itself: the script interface's instances export their conversion
triples, registry lookups, entries and script-event callers and nothing else of theirs (no wrapper, name table or registry), the
engine's C++ API stays exported, and no call inside the library goes through a PLT stub to a function the
library defines itself.

    library_symbols_test.py <path of quorvel.so>
"""

import re
import subprocess
import sys
import unittest

LIBRARY = None

# What an instance's wrappers, name tables, metatables, frames and registries are called.
INSTANCE_INTERNALS = re.compile(
    r"_instance::|\b(method|get|set)_\w+_of_\w+|\bfunction_\w+\(lua_State|_(instance|class)_(getters|setters|methods|meta|keys)\b"
    r"|\w_frame\b(?!\()|\btype_(tag_)?infos\b|\bopen_module\("
)

EVENT_CALLERS = ("OnCollision", "OnUpdate_NodeCtx", "OnAttachToNode", "OnDetachFromNode", "OnUpdate_SceneCtx",
                 "OnAttachToScene", "OnDetachFromScene", "OnDestroy", "OnSubmitSceneToForwardPipeline")


def output(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def exported(demangle):
    """The names of the functions and objects the library defines for other modules."""
    args = ["nm", "-D", "--defined-only"] + (["-C"] if demangle else []) + [LIBRARY]
    names = set()
    for line in output(*args).splitlines():
        parts = line.split(None, 2)
        if len(parts) == 3:
            names.add(re.sub(r"@.*$", "", parts[2]) if not demangle else parts[2])
    return names


class Exports(unittest.TestCase):
    def test_instances_export_their_triples_lookups_and_entries_only(self):
        names = exported(demangle=True)
        self.assertEqual(sorted(n for n in names if INSTANCE_INTERNALS.search(n)), [], "internals of an instance")
        for expected in ("gen_check_Vec3(lua_State*, int)", "qv_lua_check_Vec3(lua_State*, int)", "luaopen_quorvel",
                         "qv_lua_create_quorvel", "qv_lua_bind_quorvel", "gen_get_c_type_info(char const*)"):
            self.assertIn(expected, names)

    def test_both_instances_export_the_script_event_callers(self):
        names = exported(demangle=True)
        for prefix in ("gen_", "qv_lua_"):
            for caller in EVENT_CALLERS:
                self.assertTrue(any(n.startswith(f"{prefix}{caller}(lua_State*, int") for n in names),
                                f"{prefix}{caller} is not exported")

    def test_the_engines_api_stays_exported(self):
        names = exported(demangle=True)
        for expected in ("qv::time_now()", "qv::NewLuaVM()"):
            self.assertIn(expected, names)

    def test_calls_inside_the_library_bind_to_its_own_definitions(self):
        defined = exported(demangle=False)
        stubs = set(re.findall(r"<([^>@+]+)@plt>", output("objdump", "-d", "--no-show-raw-insn", LIBRARY)))
        self.assertTrue(stubs, "the library calls other libraries through PLT stubs")
        self.assertEqual(sorted(stubs & defined), [], "functions of the library reached through PLT stubs")


if __name__ == "__main__":
    LIBRARY = sys.argv.pop(1)
    unittest.main()
