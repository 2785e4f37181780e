// What the kit layer offers beyond the kit's own interface: the back-end choice, a hook on its warnings, object
// counts and read-outs of live objects for tests.
#pragma once
#include <bgfx/bgfx.h>

#include <optional>
#include <string>

namespace qv::kit {

// The renderer that bgfx::init picks when the caller leaves the type to the kit: the environment
// variable QV_KIT_BACKEND ("noop" or "opengl") when that back end is available, else the first
// available of OpenGL and Noop.
bgfx::RendererType::Enum DefaultRenderer();

// Kit objects alive now (destroyed ones no longer count); memory blocks not yet released.
struct LiveCounts {
	uint32_t textures;
	uint32_t frame_buffers;
	uint32_t uniforms;
	uint32_t shaders;
	uint32_t programs;
	uint32_t index_buffers;
	uint32_t vertex_buffers;
	uint32_t dynamic_vertex_buffers;
	uint32_t memory_blocks;
};

LiveCounts GetLiveCounts();

// The kit's warnings (refusals, GLSL compile and link logs) go to stderr; a hook set here also gets each one,
// without its "kit: " prefix. A null hook removes it.
using WarningHook = void (*)(const char *message, void *user);
void SetWarningHook(WarningHook hook, void *user);

// Whether bgfx::init can start that back end on this machine.
bool IsRendererAvailable(bgfx::RendererType::Enum type);

// The debug name given with bgfx::setName (a uniform's: its own name), empty when none was given; nothing
// for a handle that names no live object.
std::optional<std::string> GetDebugName(bgfx::TextureHandle handle);
std::optional<std::string> GetDebugName(bgfx::FrameBufferHandle handle);
std::optional<std::string> GetDebugName(bgfx::ShaderHandle handle);
std::optional<std::string> GetDebugName(bgfx::IndexBufferHandle handle);
std::optional<std::string> GetDebugName(bgfx::VertexBufferHandle handle);
std::optional<std::string> GetDebugName(bgfx::UniformHandle handle);

// A live texture as the kit made it: its current size (ratio textures follow the back buffer), format, mip
// levels and the flags it was created with.
struct TextureFacts {
	uint16_t width, height, depth, layers;
	uint8_t mips;
	bool cube;
	bgfx::TextureFormat::Enum format;
	uint64_t flags;
};
std::optional<TextureFacts> GetTextureFacts(bgfx::TextureHandle handle);

} // namespace qv::kit
