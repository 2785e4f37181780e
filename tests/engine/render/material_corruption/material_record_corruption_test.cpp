// Damaged binary material records: every truncation and byte flips in every count and length, read from
// memory that ends exactly where the record ends (ASan sees any read past it). No read may allocate more than
// the record holds, and every kit uniform a read makes goes back with the material.
#include "engine/render/render_fixture.h"

#include <cstring>
#include <memory>

#include "engine/render/material_file.h"
#include "engine/render/material_names.h"
#include "support/largest_allocation.h"
#include "support/material_record.h"

namespace {

using qv_test::Bytes;

struct Sample {
	const char *what;
	Bytes bytes;
	std::vector<size_t> counts_and_lengths;
};

std::vector<Sample> Samples() {
	qv_test::MaterialRecord plain;
	plain.program = "p";
	plain.values = {{"uA", 2, 1, {1, 2, 3, 4}}};
	plain.textures = {{"uT", 1, 0, ""}};
	std::vector<Sample> samples;
	for (const auto &[what, record] : {std::pair{"full", qv_test::full_material_record()}, std::pair{"plain", plain}}) {
		Sample sample{what, {}, {}};
		sample.bytes = qv_test::material_record_bytes(record, &sample.counts_and_lengths);
		samples.push_back(std::move(sample));
	}
	return samples;
}

class MaterialRecordCorruption : public RenderTest {
protected:
	void SetUp() override {
		RenderTest::SetUp();
		StartNoop();
		uniforms_before = qv::kit::GetLiveCounts().uniforms;
	}

	// Reads the bytes from an allocation of exactly their size; checks what any damaged record must give.
	void read(const Bytes &bytes, const Sample &sample, const std::string &how) {
		const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
		if (!bytes.empty())
			std::memcpy(exact.get(), bytes.data(), bytes.size());
		const qv::Data data(exact.get(), bytes.size());
		qv::Material material;
		MaterialNames names;
		bgfx::frame(); // frees the uniform slots the last read gave back
		log.lines.clear();
		qv_test::largest_allocation = 0;
		qv_test::watching_allocations = true;
		qv::ReadMaterial(qv::g_data_reader, qv::DataReadHandle(data), material, names);
		qv_test::watching_allocations = false;
		EXPECT_LE(qv_test::largest_allocation, std::max<size_t>(bytes.size(), 256)) << sample.what << ", " << how;
		size_t floats = 0;
		for (const auto &[name, value] : material.values)
			floats += value.value.size();
		EXPECT_LE(floats * 4, bytes.size()) << sample.what << ", " << how;
		EXPECT_LE(material.values.size() + material.textures.size(), bytes.size() / 2) << sample.what << ", " << how;
		qv::Destroy(material);
		EXPECT_EQ(qv::kit::GetLiveCounts().uniforms, uniforms_before) << sample.what << ", " << how;
	}

	uint32_t uniforms_before = 0;
};

TEST_F(MaterialRecordCorruption, EveryTruncationReadsWithinTheRecord) {
	for (const Sample &sample : Samples()) {
		for (size_t size = 0; size < sample.bytes.size(); ++size)
			read({sample.bytes.begin(), sample.bytes.begin() + ptrdiff_t(size)}, sample, "cut to " + std::to_string(size));
		// Whole, the last field is read.
		qv::Material whole;
		MaterialNames names;
		qv::ReadMaterial(qv::g_data_reader, qv::DataReadHandle(qv::Data(sample.bytes.data(), sample.bytes.size())),
		                 whole, names);
		EXPECT_EQ(whole.flags, std::string(sample.what) == "full" ? 0xFF : 0) << sample.what;
		EXPECT_FALSE(names.program.empty());
		qv::Destroy(whole);
	}
}

TEST_F(MaterialRecordCorruption, FlipsInEveryCountAndLengthStayWithinTheRecord) {
	const uint8_t flips[] = {0x01, 0x02, 0x80, 0xff};
	for (const Sample &sample : Samples()) {
		for (size_t at : sample.counts_and_lengths)
			for (size_t byte = 0; byte < 2; ++byte)
				for (uint8_t flip : flips) {
					Bytes damaged = sample.bytes;
					damaged[at + byte] ^= flip;
					read(damaged, sample, "offset " + std::to_string(at + byte) + " ^ " + std::to_string(flip));
				}
		// Any other byte too: types, stages, has-texture bytes, names.
		for (size_t at = 0; at < sample.bytes.size(); ++at) {
			Bytes damaged = sample.bytes;
			damaged[at] ^= 0xff;
			read(damaged, sample, "offset " + std::to_string(at) + " ^ 255");
		}
	}
}

} // namespace
