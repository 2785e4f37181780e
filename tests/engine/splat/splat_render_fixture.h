// The splat GPU tests' set-up: the render fixture with the nine splat shader files written from test stand-ins,
// and containers of canonical splats.
#pragma once
#include <filesystem>
#include <string>

#include "engine/render/render_fixture.h"
#include "engine/splat/gaussian_splat_render.h"
#include "splat_expect.h"
#include "support/process.h"

namespace qv_splat_test {

inline const std::string kRendererDown = "Gaussian model upload requires an initialized compute-capable renderer";
inline const char *const kShaderFiles[] = {"project.sc",  "radix_histogram.sc", "radix_prefix.sc", "radix_scatter.sc",
                                    "sort_local.sc", "gather.sc",        "clear.sc",        "splat.vsb",
                                    "splat.fsb"};

inline std::string Container(uint32_t count, uint32_t sh_degree) {
	qv::Data out;
	std::string error;
	EXPECT_TRUE(qv::WriteGaussianSplatData(MakeCanonical(count, sh_degree), out, &error)) << error;
	return std::string(reinterpret_cast<const char *>(out.GetData()), out.GetSize());
}

// The kit keeps a destroyed program until the frame after the one that ran: two frames settle the count.
inline uint32_t LivePrograms() {
	bgfx::frame();
	bgfx::frame();
	return qv::kit::GetNoopObjects().programs;
}

class SplatGpuTest : public RenderTest {
protected:
	// The nine shader files under dir, the compute ones and the draw pair from the test stand-ins.
	static void WriteShaders(const std::filesystem::path &dir, const std::string &skip = "") {
		std::filesystem::create_directories(dir);
		for (const std::string name : kShaderFiles) {
			if (name == skip)
				continue;
			const std::string source = name.ends_with(".sc") ? "nop.sc" : name == "splat.vsb" ? "nop.vsb" : "nop.fsb";
			WriteBytes((dir / name).string(), TestShaderFile(source));
		}
	}

	qv_test::TempDir dir;
};


} // namespace qv_splat_test
