"""Builds the layer probes: the foundation's own include builds, an engine include and an engine call do not;
an engine layer's include of the script interface and its call into it do not either."""
import subprocess
import sys

cmake, build = sys.argv[1], sys.argv[2]


def build_target(target):
    run = subprocess.run([cmake, "--build", build, "--target", target], capture_output=True, text=True)
    return run.returncode, run.stdout + run.stderr


failures = []
code, output = build_target("layer_probe_include_below")
if code != 0:
    failures.append("a foundation include did not build:\n" + output)
code, output = build_target("layer_probe_include_above")
if code == 0 or "engine/audio/audio.h" not in output:
    failures.append("an engine include from the foundation was not refused by the compiler:\n" + output)
code, output = build_target("layer_probe_call_above")
if code == 0 or "qv::AudioInit()" not in output:
    failures.append("an engine call from the foundation was not refused by the linker:\n" + output)
code, output = build_target("layer_probe_engine_includes_binding")
if code == 0 or "binding/embedded.h" not in output:
    failures.append("a script-interface include from the engine was not refused by the compiler:\n" + output)
code, output = build_target("layer_probe_engine_calls_binding")
if code == 0 or "qv_lua_bind_quorvel" not in output:
    failures.append("a script-interface call from the engine was not refused by the linker:\n" + output)
for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
