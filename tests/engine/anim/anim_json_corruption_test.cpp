// Damaged JSON animation objects, run under the sanitizers too: every member and element of the fixture
// replaced in turn by values of other kinds and by numbers no integer holds, and every byte of its MessagePack
// flipped. A load either reads whole or raises the library's exception, nothing else; a clip that read whole
// has sorted tracks and saves a document that reads back to the same document.
#include <gtest/gtest.h>

#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <vector>

#include "anim_json_fixture.h"
#include "engine/anim/anim_load_json.h"
#include "foundation/log.h"
#include "support/json_pointers.h"

using qv::json;

namespace {

class AnimJsonCorruption : public ::testing::Test {
protected:
	void SetUp() override {
		qv::set_log_hook([](const char *, int, const char *, void *) {}, nullptr);
	}
	void TearDown() override { qv::set_log_hook(nullptr, nullptr); }

	// True when the document read whole.
	static bool Load(const json &document, const std::string &how) {
		qv::Anim anim;
		try {
			qv::LoadAnimFromJson(document, anim);
		} catch (const json::exception &) {
			return false;
		} catch (const std::exception &e) {
			ADD_FAILURE() << how << ": " << e.what();
			return false;
		}
		qv::ForEachAnimTrack(anim, [&](const auto &track) {
			for (size_t i = 1; i < track.keys.size(); ++i)
				EXPECT_LT(track.keys[i - 1].t, track.keys[i].t) << how << ", " << track.target;
		});
		// Compared as MessagePack, whose bytes keep a NaN that JSON equality would not find equal to itself.
		json saved;
		qv::SaveAnimToJson(saved, anim);
		qv::Anim again;
		try {
			qv::LoadAnimFromJson(saved, again);
		} catch (const std::exception &e) {
			ADD_FAILURE() << how << ", read again: " << e.what();
			return true;
		}
		json saved_again;
		qv::SaveAnimToJson(saved_again, again);
		EXPECT_EQ(json::to_msgpack(saved_again), json::to_msgpack(saved)) << how;
		return true;
	}
};

TEST_F(AnimJsonCorruption, EveryValueReplacedByOtherKindsAndFarNumbers) {
	const json fixture = qv_test::EveryGroupDocument();
	ASSERT_TRUE(Load(fixture, "fixture"));
	std::vector<json::json_pointer> pointers;
	qv_test::CollectJsonPointers(fixture, json::json_pointer(), pointers);

	const json replacements[] = {nullptr,
	                             true,
	                             1,
	                             1.5,
	                             "x",
	                             json::array(),
	                             json::object(),
	                             std::numeric_limits<double>::quiet_NaN(),
	                             std::numeric_limits<double>::infinity(),
	                             -std::numeric_limits<double>::infinity(),
	                             1e300,
	                             -1e300,
	                             3e9,
	                             -3e9,
	                             json(uint64_t(1) << 63),
	                             "Instance.Anim"};
	size_t loaded = 0, raised = 0;
	for (const json::json_pointer &at : pointers)
		for (const json &replacement : replacements) {
			json document = fixture;
			document[at] = replacement;
			(Load(document, at.to_string() + " = " + replacement.dump()) ? loaded : raised) += 1;
		}
	// Both roads are taken often: the table reaches the checks as well as what passes them.
	EXPECT_GT(loaded, pointers.size());
	EXPECT_GT(raised, pointers.size());
}

TEST_F(AnimJsonCorruption, AnyFlippedByteOfTheMessagePack) {
	const std::vector<uint8_t> bytes = json::to_msgpack(qv_test::EveryGroupDocument());
	size_t parsed = 0;
	for (size_t at = 0; at < bytes.size(); ++at)
		for (const uint8_t flip : {0x01, 0x20, 0x80, 0xff}) {
			std::vector<uint8_t> damaged = bytes;
			damaged[at] ^= flip;
			const json document = json::from_msgpack(damaged, true, false);
			if (document.is_discarded())
				continue;
			++parsed;
			Load(document, "offset " + std::to_string(at) + " ^ " + std::to_string(flip));
		}
	EXPECT_GT(parsed, bytes.size());
}

} // namespace
