// The blend mode read back from a material's render state.
#include <gtest/gtest.h>

#include "engine/render/material.h"

namespace {

TEST(Material, BlendModeReadsTheExactPatternOfTheBlendField) {
	const struct {
		uint64_t state;
		qv::BlendMode mode;
	} cases[] = {
	    {0x010000500000001F, qv::BM_Opaque}, // a new material
	    {0x2222000, qv::BM_Additive},
	    {0x6565000, qv::BM_Alpha},
	    {0x1B2222000, qv::BM_Darken},
	    {0x242222000, qv::BM_Lighten},
	    {0x1919000, qv::BM_Multiply},
	    {0x4242000, qv::BM_Screen},
	    {0x9A9A9000, qv::BM_LinearBurn},
	    {0x2265000, qv::BM_AlphaRGB_AddAlpha},
	    {0x010000500000001F | 0x6565000, qv::BM_Alpha}, // the bits outside the field do not count
	    {0x1122000, qv::BM_Opaque},                     // ONE, ZERO: not a mode of the table
	    {0x6565000 | 0x100000000, qv::BM_Opaque},       // a pattern with an equation added is another pattern
	};
	for (const auto &c : cases) {
		qv::Material material;
		material.state.state = c.state;
		EXPECT_EQ(qv::GetMaterialBlendMode(material), c.mode) << std::hex << c.state;
	}
}

} // namespace
