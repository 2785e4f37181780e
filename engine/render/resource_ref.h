// References into the named resource caches: a slot index and that slot's generation, so a reference goes
// stale, never dangling, once its resource is destroyed.
#pragma once

#include "foundation/gen_ref.h"

namespace qv {

struct Texture;
struct Model;
struct Material;
struct PipelineProgram;

// One type per resource kind, so that a model reference never passes for a texture reference.
template <class T> struct ResourceRef {
	gen_ref ref; // all bits set by default: the invalid reference

	friend constexpr bool operator==(ResourceRef a, ResourceRef b) { return a.ref == b.ref; }
};

using TextureRef = ResourceRef<Texture>;
using ModelRef = ResourceRef<Model>;
using MaterialRef = ResourceRef<Material>;
using PipelineProgramRef = ResourceRef<PipelineProgram>;

// The invalid references as read-only objects of their own, for code that hands out their address.
inline constexpr ModelRef InvalidModelRef{};
inline constexpr TextureRef InvalidTextureRef{};
inline constexpr MaterialRef InvalidMaterialRef{};
inline constexpr PipelineProgramRef InvalidPipelineProgramRef{};

} // namespace qv
