// The core data the build packs: its configurations are the engine's, and every shader pair in it links.
#include <filesystem>
#include <set>
#include <sstream>

#include "engine/render/program.h"
#include "forward_fixture.h"

namespace {

// "index:define,define|index:..." as the build wrote it.
std::map<size_t, std::vector<std::string>> PackedConfigs() {
	std::map<size_t, std::vector<std::string>> configs;
	std::stringstream all(QV_FORWARD_PACKED_CONFIGS);
	for (std::string config; std::getline(all, config, '|');) {
		const size_t colon = config.find(':');
		std::vector<std::string> &defines = configs[std::stoul(config.substr(0, colon))];
		std::stringstream list(colon == std::string::npos ? "" : config.substr(colon + 1));
		for (std::string define; std::getline(list, define, ',');)
			defines.push_back(define);
	}
	return configs;
}

TEST(CoreAssets, ThePackedConfigurationsAreTheForwardPipelines) {
	const qv::PipelineInfo &info = qv::GetForwardPipelineInfo();
	const std::map<size_t, std::vector<std::string>> packed = PackedConfigs();
	ASSERT_EQ(packed.size(), 10u);
	for (const auto &[index, defines] : packed) {
		ASSERT_LT(index, info.configs.size());
		EXPECT_EQ(defines, info.configs[index]) << "configuration " << index;
	}
	// Every variant of the engine's program exists for each of them, under the name the draws load.
	for (uint32_t v = 0; v < 64; ++v)
		for (const auto &[index, defines] : packed)
			for (const char *extension : {".vsb", ".fsb"}) {
				const std::string name = "core/shader/pbr_var-" + std::to_string(v) + "_pipe-forward-cfg-" +
				                         std::to_string(index) + extension;
				EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(QV_CORE_ASSETS) / name)) << name;
			}
}

class CoreShaders : public ForwardTest {};

TEST_F(CoreShaders, EveryPackedPairLinksOnOpenGL) {
	QV_START_OPENGL_OR_SKIP();
	ASSERT_TRUE(qv::AddAssetsFolder(QV_CORE_ASSETS));
	mounted = true;
	const std::filesystem::path root(QV_CORE_ASSETS);
	std::set<std::string> stems;
	for (const auto &entry : std::filesystem::recursive_directory_iterator(root))
		if (entry.path().extension() == ".vsb")
			stems.insert(entry.path().lexically_relative(root).replace_extension().generic_string());
	EXPECT_GE(stems.size(), 640u);
	// No frame runs in between: the kit must cope with that many objects made and destroyed at once.
	KitWarnings kit_warnings;
	for (const std::string &stem : stems) {
		log.lines.clear();
		kit_warnings.lines.clear();
		const bgfx::ProgramHandle program = qv::LoadProgramFromAssets(stem.c_str(), false);
		std::string said;
		for (const LogLine &line : log.lines)
			said += "\n" + line.msg;
		for (const std::string &warning : kit_warnings.lines)
			said += "\nkit: " + warning;
		EXPECT_TRUE(bgfx::isValid(program)) << stem << ":" << said;
		EXPECT_TRUE(kit_warnings.lines.empty()) << stem << ":" << said;
		if (bgfx::isValid(program))
			bgfx::destroy(program);
	}
}

} // namespace
