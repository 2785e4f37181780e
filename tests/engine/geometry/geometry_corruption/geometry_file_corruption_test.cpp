// Damaged geometry files: every truncation and every byte inverted, read from memory that ends exactly where the
// file ends (ASan sees any read past it). No load may allocate more than the file could hold; what loads is
// converted and written as a model file, and every truncation of that file goes through the model reader.
#include <gtest/gtest.h>

#include <bgfx/bgfx.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "engine/geometry/geometry_file.h"
#include "engine/geometry/geometry_to_model.h"
#include "engine/render/model_file.h"
#include "platform/kit/kit.h"
#include "support/geometry_file.h"
#include "support/largest_allocation.h"
#include "../noop_draw.h"
#include "../warning_log.h"

namespace {

using qv_test::Bytes;

struct Sample {
	std::string what;
	Bytes bytes;
};

std::vector<Sample> Samples() {
	std::vector<Sample> samples;
	for (uint32_t version = 0; version <= 2; ++version)
		samples.push_back({"version " + std::to_string(version),
		                   qv_test::geometry_file_bytes(qv_test::full_geometry_file(version))});
	samples.push_back({"empty", qv_test::geometry_file_bytes({})});
	return samples;
}

bool IsEmpty(const qv::Geometry &geo) {
	bool empty = geo.vtx.empty() && geo.pol.empty() && geo.binding.empty() && geo.normal.empty() &&
	             geo.color.empty() && geo.tangent.empty() && geo.skin.empty() && geo.bind_pose.empty();
	for (const auto &set : geo.uv)
		empty = empty && set.empty();
	return empty;
}

// Loads the bytes from an allocation of exactly their size. A version 1 skin record widens from 8 bytes to 12,
// so an array may take half as much again as the bytes that held it.
qv::Geometry Load(const Bytes &bytes, const std::string &how) {
	const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(bytes.size(), 1)]);
	if (!bytes.empty())
		std::memcpy(exact.get(), bytes.data(), bytes.size());
	const qv::Data data(exact.get(), bytes.size());
	qv_test::largest_allocation = 0;
	qv_test::watching_allocations = true;
	qv::Geometry geo = qv::LoadGeometry(qv::g_data_reader, qv::DataReadHandle(data), "g");
	qv_test::watching_allocations = false;
	EXPECT_LE(qv_test::largest_allocation, std::max<size_t>(bytes.size() * 3 / 2, 256)) << how;
	return geo;
}

TEST(GeometryFileCorruption, EveryTruncationIsRefusedWithOneWarning) {
	for (const Sample &sample : Samples())
		for (size_t size = 0; size < sample.bytes.size(); ++size) {
			const std::string how = sample.what + ", cut to " + std::to_string(size);
			qv_test::WarningLog log;
			EXPECT_TRUE(IsEmpty(Load(Bytes(sample.bytes.begin(), sample.bytes.begin() + ptrdiff_t(size)), how))) << how;
			EXPECT_EQ(log.messages, std::vector<std::string>{"Cannot load model 'g', truncated file"}) << how;
		}
}

// Every sample with each byte inverted in turn.
std::vector<std::pair<std::string, Bytes>> Flipped() {
	std::vector<std::pair<std::string, Bytes>> out;
	for (const Sample &sample : Samples())
		for (size_t at = 0; at < sample.bytes.size(); ++at) {
			Bytes damaged = sample.bytes;
			damaged[at] ^= 0xff;
			out.emplace_back(sample.what + ", offset " + std::to_string(at) + " ^ 255", std::move(damaged));
		}
	return out;
}

TEST(GeometryFileCorruption, AnInvertedByteGivesAnEmptyGeometryWithOneWarningOrALoadedOne) {
	size_t loaded = 0;
	for (const auto &[how, bytes] : Flipped()) {
		qv_test::WarningLog log;
		const qv::Geometry geo = Load(bytes, how);
		EXPECT_EQ(log.messages.size(), IsEmpty(geo) ? 1u : 0u) << how;
		loaded += !IsEmpty(geo);
	}
	EXPECT_GT(loaded, 0u) << "flips inside the records load";
}

// What a damaged file gives is converted and written into memory; the model file and every truncation of it
// go through the model reader.
TEST(GeometryFileCorruption, LoadedGeometriesWriteModelFilesTheModelReaderTakes) {
	bgfx::Init init;
	init.type = bgfx::RendererType::Noop;
	ASSERT_TRUE(bgfx::init(init));
	qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
	// The undamaged samples' model files are cut at every size; those of flipped inputs at a dozen sizes spread
	// over the file and the last few, which keeps the sanitizer runs short.
	struct Input {
		std::string how;
		Bytes bytes;
		bool every_cut;
	};
	std::vector<Input> inputs;
	for (auto &[how, bytes] : Flipped())
		inputs.push_back({how, std::move(bytes), false});
	for (const Sample &sample : Samples())
		inputs.push_back({sample.what, sample.bytes, true});
	size_t written = 0;
	for (const auto &[how, bytes, every_cut] : inputs) {
		const qv::Geometry geo = qv::LoadGeometry(qv::g_data_reader, qv::DataReadHandle(qv::Data(bytes.data(), bytes.size())), "g");
		qv::Data model;
		if (!qv::SaveGeometryModel(qv::g_data_writer, qv::DataWriteHandle(model), geo, qv::MOL_Full))
			continue;
		++written;
		const Bytes file(model.GetData(), model.GetData() + model.GetSize());
		std::vector<size_t> sizes;
		const size_t stride = every_cut ? 1 : file.size() / 12 + 1;
		for (size_t size = 0; size + 4 < file.size(); size += stride)
			sizes.push_back(size);
		for (size_t size = file.size() >= 4 ? file.size() - 4 : 0; size <= file.size(); ++size)
			sizes.push_back(size);
		for (const size_t size : sizes) {
			const std::unique_ptr<uint8_t[]> exact(new uint8_t[std::max<size_t>(size, 1)]);
			std::memcpy(exact.get(), file.data(), size);
			const qv::Data data(exact.get(), size);
			qv::ModelInfo info;
			qv::Model loaded = qv::LoadModel(qv::g_data_reader, qv::DataReadHandle(data), "m", &info, true);
			if (size == file.size()) {
				EXPECT_EQ(loaded.bind_pose.size(), geo.bind_pose.size()) << how << ": whole";
			}
			qv_test::ReleaseBuffers(loaded);
			bgfx::frame();
		}
	}
	EXPECT_GT(written, 3u);
	qv::set_log_hook(nullptr, nullptr);
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 0u) << "nothing left behind";
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 0u);
	bgfx::shutdown();
}

} // namespace
