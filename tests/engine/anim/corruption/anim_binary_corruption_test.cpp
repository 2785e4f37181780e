// Damaged binary animation records: every truncation, every count and length raised past the bytes left, and
// a flip of every byte, read from memory that ends exactly where the record ends (ASan sees any read past
// it). No read may allocate more than a fixed multiple of the record, and every typed track it leaves is in
// ascending order; a record that reads whole saves and reads back to the same bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/anim/anim_binary.h"
#include "foundation/data.h"
#include "foundation/log.h"
#include "support/anim_record.h"
#include "support/largest_allocation.h"

namespace {

using qv_test::Bytes;

// A track (112 bytes for the largest) per 6 bytes of input, or one block of a key queue.
constexpr size_t kAllocationPerByte = 20, kDequeBlock = 512;

struct Sample {
	const char *what;
	Bytes bytes;
	qv_test::AnimRecordFields fields;
};

std::vector<Sample> Samples() {
	std::vector<Sample> samples;
	qv_test::AnimRecord legacy = qv_test::full_anim_record();
	legacy.version = 1;
	legacy.groups[qv_test::ARG_String].push_back({"Instance.Anim", {qv_test::string_key(1, "walk")}});
	for (const auto &[what, record] :
	     {std::pair{"every group", qv_test::full_anim_record()}, std::pair{"version 1", legacy}}) {
		Sample sample{what, {}, {}};
		sample.bytes = qv_test::anim_record_bytes(record, &sample.fields);
		samples.push_back(std::move(sample));
	}
	return samples;
}

Bytes Save(const qv::Anim &anim) {
	qv::Data data;
	qv::SaveAnimToBinary(qv::g_data_writer, qv::DataWriteHandle(data), anim);
	return Bytes(data.GetData(), data.GetData() + data.GetSize());
}

class AnimRecordCorruption : public ::testing::Test {
protected:
	void SetUp() override {
		qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
	}
	void TearDown() override { qv::set_log_hook(nullptr, nullptr); }

	// Reads the bytes from an allocation of exactly their size; checks what any damaged record must give.
	bool read(const Bytes &bytes, const std::string &how) {
		const std::unique_ptr<uint8_t[]> exact(new uint8_t[bytes.size() ? bytes.size() : 1]);
		if (!bytes.empty())
			std::memcpy(exact.get(), bytes.data(), bytes.size());
		const qv::Data data(exact.get(), bytes.size());
		qv::Anim anim;
		qv_test::largest_allocation = 0;
		qv_test::watching_allocations = true;
		const bool whole = qv::LoadAnimFromBinary(qv::g_data_reader, qv::DataReadHandle(data), anim);
		qv_test::watching_allocations = false;
		EXPECT_LE(qv_test::largest_allocation, kAllocationPerByte * bytes.size() + kDequeBlock) << how;
		EXPECT_LE(data.GetCursor(), bytes.size()) << how;
		int track = 0;
		qv::ForEachAnimGroup(anim, [&](const auto &group) {
			for (const auto &t : group) {
				for (size_t i = 1; i < t.keys.size(); ++i)
					EXPECT_LT(t.keys[i - 1].t, t.keys[i].t) << how << ", track " << track;
				++track;
			}
		});
		if (whole) {
			const Bytes first = Save(anim);
			qv::Anim again;
			EXPECT_TRUE(qv::LoadAnimFromBinary(qv::g_data_reader,
			                                   qv::DataReadHandle(qv::Data(first.data(), first.size())), again))
			    << how;
			EXPECT_EQ(Save(again), first) << how;
		}
		return whole;
	}
};

TEST_F(AnimRecordCorruption, EveryTruncationFails) {
	for (const Sample &sample : Samples()) {
		for (size_t size = 0; size < sample.bytes.size(); ++size)
			EXPECT_FALSE(read({sample.bytes.begin(), sample.bytes.begin() + ptrdiff_t(size)},
			                  std::string(sample.what) + ", cut to " + std::to_string(size)));
		EXPECT_TRUE(read(sample.bytes, std::string(sample.what) + ", whole"));
	}
}

TEST_F(AnimRecordCorruption, CountsAndLengthsPastTheBytesLeftFail) {
	for (const Sample &sample : Samples()) {
		ASSERT_GT(sample.fields.counts.size(), 20u); // every group, track and key count
		ASSERT_GE(sample.fields.lengths.size(), 15u);
		for (size_t at : sample.fields.counts) {
			Bytes high = sample.bytes, all = sample.bytes;
			high[at + 3] = 0xff;
			std::memset(&all[at], 0xff, 4);
			EXPECT_FALSE(read(high, std::string(sample.what) + ", count at " + std::to_string(at) + " high byte 0xff"));
			EXPECT_FALSE(read(all, std::string(sample.what) + ", count at " + std::to_string(at) + " 0xffffffff"));
		}
		for (size_t at : sample.fields.lengths) {
			Bytes high = sample.bytes;
			high[at + 1] = 0xff;
			EXPECT_FALSE(
			    read(high, std::string(sample.what) + ", length at " + std::to_string(at) + " high byte 0xff"));
		}
	}
}

TEST_F(AnimRecordCorruption, AnyFlippedByteStaysWithinTheRecord) {
	// A flip may still read as a shorter, well-formed record: the record carries no length.
	for (const Sample &sample : Samples())
		for (size_t at = 0; at < sample.bytes.size(); ++at)
			for (const uint8_t flip : {0x01, 0x80, 0xff}) {
				Bytes damaged = sample.bytes;
				damaged[at] ^= flip;
				read(damaged,
				     std::string(sample.what) + ", offset " + std::to_string(at) + " ^ " + std::to_string(flip));
			}
}

} // namespace
