/*
 * Packs vertices into one byte buffer in the shape of a bgfx vertex layout. Begin picks the
 * current vertex and grows the buffer to hold it; the setters go through Set, which packs one
 * attribute there and records its bit in flags; End can compare those bits with the layout. The
 * constructor, Reserve and Resize turn counts into bytes through ByteSize, so an impossible count
 * throws before the buffer changes.
 */
#include "engine/render/vertices.h"

#include "foundation/format.h"
#include "foundation/log.h"

#include <cstdint>
#include <stdexcept>

namespace qv {

namespace {

constexpr size_t kGrowth = 1024; // vertices of room beyond an index that Begin reaches

// End indexes this table with the attribute number, so the order must follow bgfx::Attrib::Enum.
const char *const kAttribNames[bgfx::Attrib::Count] = {
    "Position", "Normal",    "Tangent",   "Bitangent", "Color0",    "Color1",    "Color2",    "Color3",    "Indices",
    "Weight",   "TexCoord0", "TexCoord1", "TexCoord2", "TexCoord3", "TexCoord4", "TexCoord5", "TexCoord6", "TexCoord7",
};

// The bytes of count vertices; a count past the address space is refused, not wrapped into a small buffer.
size_t ByteSize(size_t count, uint16_t stride) {
	// The stride is tested first because a layout of stride 0 would divide by zero; its size is 0
	// bytes for any count.
	if (stride && count > SIZE_MAX / stride)
		throw std::length_error("vertex count too large");
	return count * stride;
}

} // namespace

const bgfx::VertexLayout &PosTexCoord0Layout() {
	// Built on the first call and kept for the life of the program, so the returned reference
	// stays good.
	static const bgfx::VertexLayout layout = [] {
		bgfx::VertexLayout l;
		l.begin()
		    .add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float)
		    .add(bgfx::Attrib::TexCoord0, 2, bgfx::AttribType::Float)
		    .end();
		return l;
	}();
	return layout;
}

Vertices::Vertices(const bgfx::VertexLayout &layout, size_t count)
    : layout(layout), data(ByteSize(count, layout.getStride()), 0) {}

size_t Vertices::GetCount() const { return layout.getStride() ? data.size() / layout.getStride() : 0; }

size_t Vertices::GetCapacity() const { return layout.getStride() ? data.capacity() / layout.getStride() : 0; }

void Vertices::Clear() { data.clear(); }

void Vertices::Reserve(size_t count) { data.reserve(ByteSize(count, layout.getStride())); }

void Vertices::Resize(size_t count) { data.resize(ByteSize(count, layout.getStride()), 0); }

Vertices &Vertices::Begin(size_t index) {
	if (layout.getStride() && index >= GetCount()) {
		if (index >= GetCapacity()) {
			// An empty builder of stride 20 given Begin(0) reserves 1024 vertices, 20480 bytes,
			// yet holds one. An index near SIZE_MAX is clamped so that the sum cannot wrap to a
			// small reserve; the reserve then throws.
			Reserve(index > SIZE_MAX - kGrowth ? SIZE_MAX : index + kGrowth);
			debug(format("Vertices Begin() called with index %1, resizing buffer to accommodate request")
			          .arg(index)
			          .c_str());
		}
		Resize(index + 1);
	}
	// Set after the growth, so a throw there leaves the former vertex current. An index already in
	// the buffer keeps its bytes and loses only its flags.
	idx = int(index);
	flags = 0;
	return *this;
}

Vertices &Vertices::Set(bgfx::Attrib::Enum attrib, bool normalized, float x, float y, float z, float w) {
	// A vertex that Clear or Resize took away is no current vertex either.
	if (idx < 0 || size_t(idx) >= GetCount())
		return *this;
	const float value[4] = {x, y, z, w};
	// With normalized, bgfx takes the input as already scaled to the unit range, which matters to
	// integer attribute types; Float attributes store the values as given.
	bgfx::vertexPack(value, normalized, attrib, layout, data.data(), uint32_t(idx));
	// Color0 is attribute 4, for example, and sets bit 16.
	flags |= 1u << attrib;
	return *this;
}

Vertices &Vertices::SetPos(const Vec3 &v) { return Set(bgfx::Attrib::Position, false, v.x, v.y, v.z, 0.f); }
Vertices &Vertices::SetNormal(const Vec3 &v) { return Set(bgfx::Attrib::Normal, true, v.x, v.y, v.z, 0.f); }
Vertices &Vertices::SetTangent(const Vec3 &v) { return Set(bgfx::Attrib::Tangent, true, v.x, v.y, v.z, 0.f); }
Vertices &Vertices::SetBinormal(const Vec3 &v) { return Set(bgfx::Attrib::Bitangent, true, v.x, v.y, v.z, 0.f); }
Vertices &Vertices::SetTexCoord0(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord0, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetTexCoord1(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord1, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetTexCoord2(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord2, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetTexCoord3(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord3, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetTexCoord4(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord4, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetTexCoord5(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord5, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetTexCoord6(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord6, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetTexCoord7(const tVec2<float> &v) { return Set(bgfx::Attrib::TexCoord7, true, v.x, v.y, 0, 0); }
Vertices &Vertices::SetColor0(const Color &c) { return Set(bgfx::Attrib::Color0, true, c.r, c.g, c.b, c.a); }
Vertices &Vertices::SetColor1(const Color &c) { return Set(bgfx::Attrib::Color1, true, c.r, c.g, c.b, c.a); }
Vertices &Vertices::SetColor2(const Color &c) { return Set(bgfx::Attrib::Color2, true, c.r, c.g, c.b, c.a); }
Vertices &Vertices::SetColor3(const Color &c) { return Set(bgfx::Attrib::Color3, true, c.r, c.g, c.b, c.a); }

void Vertices::End(bool validate) {
	if (validate)
		for (int a = 0; a < bgfx::Attrib::Count; ++a)
			if (layout.has(bgfx::Attrib::Enum(a)) && !(flags & (1u << a)))
				warn(format("Incomplete vertex #%1 declaration: missing %2 attribute")
				         .arg(idx)
				         .arg(kAttribNames[a])
				         .c_str());
	// Cleared after the loop because the warning prints it.
	idx = -1;
}

} // namespace qv
