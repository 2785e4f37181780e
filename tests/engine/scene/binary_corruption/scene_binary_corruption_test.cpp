// Damaged binary scene files: every truncation and byte flips at every offset, read from memory that ends
// exactly where the file ends (ASan sees any read past it). A damaged file is reported as such and fails, what
// it made stays usable, and no load allocates more than a small multiple of the file.
#include "../scene_binary_fixture.h"
#include "../scene_fixture.h"

#include "engine/scene/scene_load_binary.h"
#include "foundation/profiler.h"
#include "support/largest_allocation.h"
#include "support/no_files.h"

#include <cstring>
#include <memory>

using namespace qv;
using qv_test::kNoFiles;

namespace {

struct Sample {
	const char *what;
	std::string bytes;
};

struct BinarySceneCorruption : qv_test::SceneTest {
	PipelineResources resources;
	PipelineInfo pipeline;
	std::vector<Sample> samples;

	void SetUp() override {
		SceneTest::SetUp();
		qv_test::BuildEveryComponentScene(scene, resources);
		samples.push_back({"every record", qv_test::BytesOf(qv_test::SaveFixture(scene, resources))});
		samples.push_back({"nodes only", qv_test::BytesOf(qv_test::SaveFixture(scene, resources, LSSF_Nodes))});
	}

	// The allocations a whole file makes bound those of its damaged forms; the pools grow in steps of their own.
	static size_t AllocationBound(size_t file_size) { return std::max<size_t>(16 * file_size, 16384); }

	// Loads the bytes from an allocation of exactly their size; the result and the warning of the reader.
	std::pair<bool, std::string> Load(const std::string &bytes, const std::string &how) {
		const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
		if (!bytes.empty())
			std::memcpy(exact.get(), bytes.data(), bytes.size());
		const Data data(exact.get(), bytes.size());
		Scene into;
		LoadSceneContext ctx;
		EndProfilerFrame();
		lines.clear();
		qv_test::largest_allocation = 0;
		qv_test::watching_allocations = true;
		const bool ok = LoadSceneBinaryFromData(data, "damaged", into, g_data_reader, kNoFiles, resources, pipeline,
		                                        ctx, LSSF_All, false);
		qv_test::watching_allocations = false;
		EXPECT_LE(qv_test::largest_allocation, AllocationBound(bytes.size())) << how;
		std::string warning;
		for (const qv_test::LogLine &line : lines)
			if (line.msg.starts_with("Cannot load scene 'damaged', "))
				warning = line.msg;
		EXPECT_EQ(ctx.view.nodes.size(), into.GetAllNodeCount()) << how;
		// What a damaged load made stays a scene like any other.
		into.Update(0);
		Data again;
		SaveSceneBinaryToData(again, into, resources, LSSF_All, false);
		into.GarbageCollect();
		lines.clear();
		return {ok, warning};
	}
};

TEST_F(BinarySceneCorruption, EveryTruncationFailsAsDamaged) {
	for (const Sample &sample : samples) {
		SCOPED_TRACE(sample.what);
		for (size_t size = 0; size < sample.bytes.size(); ++size) {
			const auto [ok, warning] = Load(sample.bytes.substr(0, size), "cut to " + std::to_string(size));
			EXPECT_FALSE(ok) << size;
			const char *expected = size < 4    ? "Cannot load scene 'damaged', invalid magic marker"
			                       : size == 4 ? "Cannot load scene 'damaged', invalid scene marker"
			                                   : "Cannot load scene 'damaged', damaged data";
			EXPECT_EQ(warning, expected) << size;
		}
		const auto [ok, warning] = Load(sample.bytes, "whole");
		EXPECT_TRUE(ok);
		EXPECT_EQ(warning, "");
	}
}

// Counts, lengths and indices sit at every offset of some record: flipping each byte each way covers them all.
TEST_F(BinarySceneCorruption, FlipsAtEveryOffsetFailAsDamagedOrLoad) {
	const uint8_t flips[] = {0x01, 0x04, 0x10, 0x80, 0xff};
	for (const Sample &sample : samples) {
		SCOPED_TRACE(sample.what);
		size_t failed = 0;
		for (size_t at = 0; at < sample.bytes.size(); ++at)
			for (const uint8_t flip : flips) {
				std::string damaged = sample.bytes;
				damaged[at] = char(uint8_t(damaged[at]) ^ flip);
				const std::string how = "offset " + std::to_string(at) + " ^ " + std::to_string(flip);
				const auto [ok, warning] = Load(damaged, how);
				EXPECT_EQ(warning.empty(), ok) << how << ": " << warning;
				failed += !ok;
			}
		EXPECT_GT(failed, sample.bytes.size()) << "most flips of a count, a length or an index are caught";
	}
}

} // namespace
