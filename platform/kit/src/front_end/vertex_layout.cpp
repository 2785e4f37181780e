// Vertex layouts in their raw form.
#include "platform/kit/src/front_end/state.h"

#include <cstring>

namespace qv::kit {

// Bytes of one attribute by type and component count; Uint8 and 16-bit types pad to 4-byte steps.
static const uint8_t kAttribSize[bgfx::AttribType::Count][4] = {
    {1, 2, 4, 4},   // Uint8
    {4, 4, 4, 4},   // Uint10
    {2, 4, 8, 8},   // Int16
    {2, 4, 8, 8},   // Half
    {4, 8, 12, 16}, // Float
};

static uint32_t fnv1a(uint32_t hash, const void *data, size_t size) {
	const uint8_t *p = static_cast<const uint8_t *>(data);
	for (size_t i = 0; i < size; ++i)
		hash = (hash ^ p[i]) * 16777619u;
	return hash;
}

// Count - 1, type, normalized, as integer: anything else in a word is no attribute this kit knows.
constexpr uint16_t kAttribWordBits = 0x3 | 0x7 << 3 | 1 << 7 | 1 << 8;

bool layout_is_sound(const bgfx::VertexLayout &layout, const char *&why) {
	if (layout.m_stride == 0) {
		why = "the stride is 0";
		return false;
	}
	for (uint32_t a = 0; a < bgfx::Attrib::Count; ++a) {
		const uint16_t word = layout.m_attributes[a];
		if (word == UINT16_MAX)
			continue;
		const uint32_t type = (word >> 3) & 7;
		if ((word & ~kAttribWordBits) || type >= bgfx::AttribType::Count) {
			why = "an attribute word of unknown type or count";
			return false;
		}
		if (uint32_t(layout.m_offset[a]) + kAttribSize[type][word & 3] > layout.m_stride) {
			why = "an attribute reaches past the stride";
			return false;
		}
	}
	return true;
}

} // namespace qv::kit

namespace bgfx {

using namespace qv::kit;

static_assert(sizeof(VertexLayout) == 80, "the raw layout is 80 bytes");
static_assert(offsetof(VertexLayout, m_stride) == 4 && offsetof(VertexLayout, m_offset) == 6 &&
              offsetof(VertexLayout, m_attributes) == 42);
static_assert(sizeof(TextureInfo) == 20);

VertexLayout::VertexLayout() : m_hash(0), m_stride(0) {
	std::memset(m_offset, 0, sizeof m_offset);
	std::memset(m_attributes, 0xff, sizeof m_attributes);
}

VertexLayout &VertexLayout::begin(RendererType::Enum renderer) {
	*this = VertexLayout();
	m_hash = uint32_t(renderer);
	return *this;
}

// The hash covers stride, offsets and attribute words, so equal layouts hash equal.
void VertexLayout::end() {
	uint32_t hash = 2166136261u;
	hash = fnv1a(hash, &m_stride, sizeof m_stride);
	hash = fnv1a(hash, m_offset, sizeof m_offset);
	hash = fnv1a(hash, m_attributes, sizeof m_attributes);
	m_hash = hash;
}

VertexLayout &VertexLayout::add(Attrib::Enum attrib, uint8_t num, AttribType::Enum type, bool normalized, bool asInt) {
	if (unsigned(attrib) >= Attrib::Count || unsigned(type) >= AttribType::Count || num < 1 || num > 4)
		return *this;
	if (m_stride + kAttribSize[type][num - 1] > UINT16_MAX)
		return *this; // the stride would wrap and the attribute lie outside the vertex
	bool integer = asInt && type <= AttribType::Int16;
	m_attributes[attrib] = uint16_t((num - 1) | type << 3 | (normalized ? 1 << 7 : 0) | (integer ? 1 << 8 : 0));
	m_offset[attrib] = m_stride;
	m_stride = uint16_t(m_stride + kAttribSize[type][num - 1]);
	return *this;
}

VertexLayout &VertexLayout::skip(uint8_t num) {
	if (m_stride + num <= UINT16_MAX)
		m_stride = uint16_t(m_stride + num);
	return *this;
}

void VertexLayout::decode(Attrib::Enum attrib, uint8_t &num, AttribType::Enum &type, bool &normalized,
                          bool &asInt) const {
	uint16_t word = unsigned(attrib) < Attrib::Count ? m_attributes[attrib] : UINT16_MAX;
	if (word == UINT16_MAX) {
		num = 0;
		type = AttribType::Uint8;
		normalized = asInt = false;
		return;
	}
	num = uint8_t((word & 3) + 1);
	type = AttribType::Enum((word >> 3) & 7);
	normalized = word & (1 << 7);
	asInt = word & (1 << 8);
}

} // namespace bgfx
