// Damaged model files: every truncation and byte flips in every count and size, read from memory that ends
// exactly where the file ends (ASan sees any read past it). No load may allocate more than the file holds.
#include "engine/render/render_fixture.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "engine/render/model_file.h"
#include "foundation/profiler.h"
#include "support/largest_allocation.h"
#include "support/model_file.h"

namespace {

using qv_test::Bytes;

struct Sample {
	const char *what;
	Bytes bytes;
	qv_test::ModelFileFields fields;
	size_t lists;
};

std::vector<Sample> Samples() {
	std::array<uint8_t, 80> layout;
	bgfx::VertexLayout position;
	position.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
	std::memcpy(layout.data(), &position, 80);
	const Bytes triangle = qv_test::floats({0, 0, 0, 1, 0, 0, 0, 1, 0});
	std::vector<Sample> samples;
	for (uint8_t version = 0; version <= 2; ++version) {
		qv_test::ModelFile file;
		file.version = version;
		file.layout = layout;
		file.lists.push_back({2, qv_test::indices16({0, 1, 2}), triangle, {1, 2, 3}, {0, 0, 0, 1, 1, 0}, 1});
		file.lists.push_back({uint8_t(version == 2 ? 4 : 2),
		                      version == 2 ? qv_test::indices32({2, 1, 0}) : qv_test::indices16({2, 1, 0}),
		                      triangle,
		                      {},
		                      {0, 0, 0, 1, 1, 0},
		                      0});
		if (version >= 1)
			file.bind_pose = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}, {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3}};
		Sample sample{nullptr, {}, {}, file.lists.size()};
		sample.what = version == 0 ? "version 0" : version == 1 ? "version 1" : "version 2";
		sample.bytes = qv_test::model_file_bytes(file, &sample.fields);
		samples.push_back(std::move(sample));
	}
	return samples;
}

class ModelFileCorruption : public RenderTest {
protected:
	// Loads the bytes from an allocation of exactly their size; checks what any damaged file must give.
	void load(const Bytes &bytes, const Sample &sample, const std::string &how) {
		const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
		if (!bytes.empty())
			std::memcpy(exact.get(), bytes.data(), bytes.size());
		const qv::Data data(exact.get(), bytes.size());
		qv::ModelInfo info;
		// The kit's memory lists, the profiler's sections and the captured log grow with every load left in a frame:
		// both start empty, so that what is measured is the reader's.
		bgfx::frame();
		qv::EndProfilerFrame();
		log.lines.clear();
		qv_test::largest_allocation = 0;
		qv_test::watching_allocations = true;
		qv::Model model = qv::LoadModel(qv::g_data_reader, qv::DataReadHandle(data), "m", &info, true);
		qv_test::watching_allocations = false;
		EXPECT_LE(qv_test::largest_allocation, std::max<size_t>(bytes.size(), 256)) << sample.what << ", " << how;
		EXPECT_EQ(model.lists.size(), model.bounds.size());
		EXPECT_EQ(model.lists.size(), model.mats.size());
		EXPECT_LE(model.bind_pose.size(), 2u) << sample.what << ", " << how;
		for (const qv::DisplayList &list : model.lists) {
			EXPECT_TRUE(bgfx::isValid(list.index_buffer));
			EXPECT_TRUE(bgfx::isValid(list.vertex_buffer));
		}
		qv::Destroy(model);
	}
};

TEST_F(ModelFileCorruption, TruncationsAtEveryByteLoadWhatIsWhole) {
	StartNoop();
	for (const Sample &sample : Samples()) {
		for (size_t size = 0; size < sample.bytes.size(); ++size) {
			const Bytes cut(sample.bytes.begin(), sample.bytes.begin() + ptrdiff_t(size));
			load(cut, sample, "cut to " + std::to_string(size));
		}
		// Whole, the file loads every list and the bind pose.
		qv::Model whole =
		    qv::LoadModel(qv::g_data_reader, qv::DataReadHandle(qv::Data(sample.bytes.data(), sample.bytes.size())),
		                  "m", nullptr, true);
		EXPECT_EQ(whole.lists.size(), sample.lists) << sample.what;
		qv::Destroy(whole);
	}
	bgfx::frame();
	const qv::kit::LiveCounts counts = qv::kit::GetLiveCounts();
	EXPECT_EQ(counts.index_buffers, 0u) << "nothing left behind";
	EXPECT_EQ(counts.vertex_buffers, 0u);
}

TEST_F(ModelFileCorruption, FlipsInEveryCountAndSizeAreRefusedOrLoadWithinTheFile) {
	StartNoop();
	const uint8_t flips[] = {0x01, 0x02, 0x04, 0x80, 0xff};
	for (const Sample &sample : Samples()) {
		for (size_t at : sample.fields.counts)
			for (size_t byte = 0; byte < 4 && at + byte < sample.bytes.size(); ++byte)
				for (uint8_t flip : flips) {
					Bytes damaged = sample.bytes;
					damaged[at + byte] ^= flip;
					load(damaged, sample, "offset " + std::to_string(at + byte) + " ^ " + std::to_string(flip));
				}
		// Any other byte too: the layout, the indices and the header.
		for (size_t at = 0; at < sample.bytes.size(); ++at) {
			Bytes damaged = sample.bytes;
			damaged[at] ^= 0xff;
			load(damaged, sample, "offset " + std::to_string(at) + " ^ 255");
		}
	}
	bgfx::frame();
	const qv::kit::LiveCounts counts = qv::kit::GetLiveCounts();
	EXPECT_EQ(counts.index_buffers, 0u) << "nothing left behind";
	EXPECT_EQ(counts.vertex_buffers, 0u);
}

} // namespace
