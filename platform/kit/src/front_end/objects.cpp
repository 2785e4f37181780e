// Destroyed objects live on until the frame that may use them has run; then the back end lets go.
#include "platform/kit/src/front_end/state.h"

namespace qv::kit {

// Users first: programs before shaders, frame buffers before textures, uniforms last.
void bury_dead_objects() {
	State &s = state();
	const Backend &b = *s.backend;
	s.programs.bury([&](uint16_t idx, ProgramRecord &) { b.destroy_program({idx}); });
	s.shaders.bury([&](uint16_t idx, ShaderRecord &) { b.destroy_shader({idx}); });
	s.frame_buffers.bury([&](uint16_t idx, FrameBufferRecord &) { b.destroy_frame_buffer({idx}); });
	s.textures.bury([&](uint16_t idx, TextureRecord &) { b.destroy_texture({idx}); });
	s.index_buffers.bury([&](uint16_t idx, IndexBufferRecord &) { b.destroy_index_buffer({idx}); });
	s.vertex_buffers.bury([&](uint16_t idx, VertexBufferRecord &) { b.destroy_vertex_buffer({idx}); });
	s.dynamic_vertex_buffers.bury(
	    [&](uint16_t idx, DynamicVertexBufferRecord &) { b.destroy_dynamic_vertex_buffer({idx}); });
	s.uniforms.bury([&](uint16_t idx, UniformRecord &u) {
		if (auto name = s.uniform_names.find(u.name); name != s.uniform_names.end() && name->second == idx)
			s.uniform_names.erase(name);
		b.destroy_uniform({idx});
	});
}

// At shutdown everything goes, whatever its reference counts.
void destroy_all_objects() {
	State &s = state();
	auto kill_all = [](auto &pool) { pool.each([&](uint16_t idx, auto &) { pool.kill(idx); }); };
	kill_all(s.programs);
	kill_all(s.shaders);
	kill_all(s.frame_buffers);
	kill_all(s.textures);
	kill_all(s.index_buffers);
	kill_all(s.vertex_buffers);
	kill_all(s.dynamic_vertex_buffers);
	kill_all(s.uniforms);
	s.uniform_names.clear();
	bury_dead_objects();
}

} // namespace qv::kit
