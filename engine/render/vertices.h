// Vertices built on the CPU in any kit layout, for geometry that lives one frame: Begin a vertex, set its
// attributes, End it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <bgfx/bgfx.h>

#include "foundation/math/color.h"
#include "foundation/math/vector.h"

namespace qv {

// Position as 3 floats, then TexCoord0 as 2 floats: 20 bytes, for quads of the full screen and of text.
const bgfx::VertexLayout &PosTexCoord0Layout();

struct Vertices {
	bgfx::VertexLayout layout;
	std::vector<uint8_t> data; // packed vertices, layout stride bytes each
	int idx = -1;              // the vertex the setters write; -1 for none
	uint32_t flags = 0;        // bit i: kit attribute i written for the current vertex

	// count zero-filled vertices.
	Vertices(const bgfx::VertexLayout &layout, size_t count);

	// Vertices held and room for them; 0 for a layout of stride 0 (such a builder holds and draws nothing).
	size_t GetCount() const;
	size_t GetCapacity() const;

	// None of these move the current vertex or its flags.
	void Clear();               // no vertices, the room kept
	void Reserve(size_t count); // room for count vertices
	void Resize(size_t count);  // exactly count vertices, new ones zero

	// Makes index the current vertex with no attribute written; past the end the buffer grows to it (new
	// vertices zero), its room by 1024 vertices beyond the index, with a debug line.
	Vertices &Begin(size_t index);

	// Write one attribute of the current vertex through the kit's packing (the kit ignores attributes the
	// layout lacks; their flag is set all the same). Nothing without a current vertex.
	Vertices &SetPos(const Vec3 &pos);
	Vertices &SetNormal(const Vec3 &normal);
	Vertices &SetTangent(const Vec3 &tangent);
	Vertices &SetBinormal(const Vec3 &binormal);
	Vertices &SetTexCoord0(const tVec2<float> &uv);
	Vertices &SetTexCoord1(const tVec2<float> &uv);
	Vertices &SetTexCoord2(const tVec2<float> &uv);
	Vertices &SetTexCoord3(const tVec2<float> &uv);
	Vertices &SetTexCoord4(const tVec2<float> &uv);
	Vertices &SetTexCoord5(const tVec2<float> &uv);
	Vertices &SetTexCoord6(const tVec2<float> &uv);
	Vertices &SetTexCoord7(const tVec2<float> &uv);
	Vertices &SetColor0(const Color &color);
	Vertices &SetColor1(const Color &color);
	Vertices &SetColor2(const Color &color);
	Vertices &SetColor3(const Color &color);

	// With validate, warns once for each attribute of the layout the current vertex did not get. Leaves no
	// current vertex; the flags stay until the next Begin.
	void End(bool validate);

private:
	Vertices &Set(bgfx::Attrib::Enum attrib, bool normalized, float x, float y, float z, float w);
};

} // namespace qv
