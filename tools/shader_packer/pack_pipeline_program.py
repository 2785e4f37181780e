#!/usr/bin/env python3
"""Packs every variant of a pipeline program for one pipeline, in one process.

    pack_pipeline_program.py PROGRAM OUTPUT_STEM --pipeline NAME --config INDEX[:DEFINE,DEFINE...]...
                             [--vertex FILE] [--fragment FILE] [--list]

PROGRAM is the pipeline program file; its "features" are read as the engine reads them (texts naming a
feature, a single text, or an object's values in key order; other texts and values are skipped), and the
i-th feature is bit i of the variant number. The sources are PROGRAM's .vert and .frag unless given. For every
variant v and every configuration c the pair OUTPUT_STEM_var-v_pipe-NAME-cfg-c.vsb and .fsb is packed with
the configuration's defines, then USE_<FEATURE>=1 for each feature on in v (the feature's name without
"Optional", in upper snake case: OptionalBaseColorOpacityMap gives USE_BASE_COLOR_OPACITY_MAP).

--list prints the paths it would write, one a line, and writes nothing.
"""

import argparse
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import shader_packer  # noqa: E402

# The engine's pipeline program features, by their names in program files.
FEATURES = ("OptionalBaseColorOpacityMap", "OptionalOcclusionRoughnessMetalnessMap", "OptionalDiffuseMap",
            "OptionalSpecularMap", "OptionalLightMap", "OptionalSelfMap", "OptionalOpacityMap", "OptionalAmbientMap",
            "OptionalReflectionMap", "OptionalNormalMap", "NormalMapInWorldSpace", "DiffuseUV1", "SpecularUV1",
            "AmbientUV1", "OptionalSkinning", "OptionalAlphaCut")


class BatchError(Exception):
    pass


def feature_define(feature):
    name = feature[len("Optional"):] if feature.startswith("Optional") else feature
    return "USE_" + re.sub(r"(?<=[a-z0-9])(?=[A-Z])", "_", name).upper()


def read_features(path):
    try:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
    except (OSError, UnicodeDecodeError, ValueError) as e:
        raise BatchError("%s: %s" % (path, e))
    listed = document.get("features", []) if isinstance(document, dict) else []
    if isinstance(listed, str):
        listed = [listed]
    elif isinstance(listed, dict):
        listed = [listed[key] for key in sorted(listed)]
    elif not isinstance(listed, list):
        listed = []
    return [item for item in listed if isinstance(item, str) and item in FEATURES]


def read_config(text):
    """INDEX[:DEFINE,DEFINE...] as (index, [(name, value)...])."""
    index, _, defines = text.partition(":")
    if not re.fullmatch(r"\d{1,3}", index) or int(index) > 255:
        raise BatchError("configuration '%s': the index is a number from 0 to 255" % text)
    try:
        return int(index), [shader_packer.parse_define(d) for d in defines.split(",") if d]
    except shader_packer.PackError as e:
        raise BatchError("configuration '%s': %s" % (text, e))


def main(argv):
    parser = argparse.ArgumentParser(description="Packs every variant of a pipeline program for one pipeline.")
    parser.add_argument("program")
    parser.add_argument("output_stem")
    parser.add_argument("--pipeline", required=True)
    parser.add_argument("--config", action="append", required=True, metavar="INDEX[:DEFINE,...]")
    parser.add_argument("--vertex")
    parser.add_argument("--fragment")
    parser.add_argument("--list", action="store_true")
    args = parser.parse_args(argv)
    stem = os.path.splitext(args.program)[0]
    sources = (("vsb", "vertex", args.vertex or stem + ".vert"), ("fsb", "fragment", args.fragment or stem + ".frag"))
    try:
        if not re.fullmatch(r"[\w.-]+", args.pipeline):
            raise BatchError("the pipeline name '%s' is not a file name part" % args.pipeline)
        configs = [read_config(c) for c in args.config]
        features = read_features(args.program)
        jobs = []
        for variant in range(1 << len(features)):
            on = [(feature_define(f), "1") for i, f in enumerate(features) if variant >> i & 1]
            for index, defines in configs:
                name = "%s_var-%d_pipe-%s-cfg-%d" % (args.output_stem, variant, args.pipeline, index)
                jobs.append((name, defines + on))
        if args.list:
            for name, _ in jobs:
                print(name + ".vsb\n" + name + ".fsb")
            return 0
        texts = {}
        for _, kind, path in sources:
            try:
                with open(path, encoding="utf-8") as f:
                    texts[kind] = f.read()
            except (OSError, UnicodeDecodeError) as e:
                raise BatchError("%s: %s" % (path, e))
        for name, defines in jobs:
            for extension, kind, path in sources:
                try:
                    packed = shader_packer.pack(texts[kind], kind, defines)
                except shader_packer.PackError as e:
                    given = " ".join("%s=%s" % d for d in defines) or "no defines"
                    raise BatchError("%s (%s): %s" % (path, given, e))
                try:
                    shader_packer.write_whole(name + "." + extension, packed)
                except OSError as e:
                    raise BatchError("%s.%s: %s" % (name, extension, e))
    except BatchError as e:
        print("pack_pipeline_program: %s" % shader_packer.one_line(e), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
