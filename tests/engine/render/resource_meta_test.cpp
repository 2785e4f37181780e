// Resource meta files: values by profile with the default fallback, and the texture flags of a sidecar.
#include <gtest/gtest.h>

#include "engine/render/resource_meta.h"
#include "foundation/assets.h"
#include "platform/glfw/glfw_fixture.h"
#include "support/process.h"

namespace {

using qv::json;

// Fallback works key by key: "mobile" exists but lacks "only", and "desktop" does not exist at
// all, yet both are answered from "default". GetMetaTag looks in the named profile alone.
TEST(ResourceMeta, ValuesFallBackToTheDefaultProfileAndTagsDoNot) {
	const json meta = json::parse(R"({"profiles": {
		"default": {"k": "default k", "only": 4, "sub": {"x": true}},
		"mobile": {"k": "mobile k"}
	}})");
	std::string s;
	EXPECT_TRUE(qv::GetMetaValue(meta, "k", s, "mobile"));
	EXPECT_EQ(s, "mobile k");
	EXPECT_TRUE(qv::GetMetaValue(meta, "k", s, "desktop"));
	EXPECT_EQ(s, "default k");
	int i = 0;
	EXPECT_TRUE(qv::GetMetaValue(meta, "only", i, "mobile"));
	EXPECT_EQ(i, 4);
	bool b = false;
	EXPECT_TRUE(qv::GetMetaValue(meta, "sub/x", b, "mobile")) << "keys are paths below the profile";
	EXPECT_TRUE(b);
	float f = 0;
	EXPECT_FALSE(qv::GetMetaValue(meta, "only", f, "default")) << "an integer is not a float";

	// tag starts non-null, so the null afterwards shows that a failed lookup resets the pointer
	// and does not leave the old value.
	const json *tag = &meta;
	EXPECT_FALSE(qv::GetMetaTag(meta, "only", tag, "mobile"));
	EXPECT_EQ(tag, nullptr);
	EXPECT_TRUE(qv::GetMetaTag(meta, "sub", tag, "default"));
	ASSERT_NE(tag, nullptr);
	EXPECT_EQ(*tag, json::parse(R"({"x": true})"));
	// A null document, or a "profiles" that is no object, counts as not found and does not throw.
	EXPECT_FALSE(qv::GetMetaTag(json(), "k", tag, "default"));
	EXPECT_FALSE(qv::GetMetaTag(json::parse(R"({"profiles": 3})"), "k", tag, "default"));

	// SetMetaValue builds the missing levels in a null json; the second call adds to the mobile
	// profile without replacing it.
	json written;
	qv::SetMetaValue(written, "k", "v", "mobile");
	qv::SetMetaValue(written, "n", 2, "mobile");
	EXPECT_EQ(written, json::parse(R"({"profiles": {"mobile": {"k": "v", "n": 2}}})"));
}

struct TextureMeta : ::testing::Test {
	qv_test::TempDir dir;
	LogCapture log;

	// The flags of a texture whose sidecar holds text; no sidecar for null.
	uint64_t flags_of(const char *text) {
		// The loader takes the picture's name and finds the sidecar at that name plus ".meta"; no
		// picture is needed. The remove clears what an earlier call in the same test left, so null
		// really means no sidecar.
		const std::string name = (dir.path / "picture.png").string();
		std::filesystem::remove(name + ".meta");
		if (text)
			qv_test::write_text(name + ".meta", text);
		return qv::LoadTextureMetaFromFile(name, false);
	}
};

TEST_F(TextureMeta, SidecarsGiveKitTextureFlags) {
	struct Case {
		const char *settings; // the default profile's members
		uint64_t flags;
	};
	// With nothing set, the filters give 640 = 128 | 512, one bit each for min and mag. Nearest
	// gives 64 and 256 instead, Linear no bit. An absent wrap-V follows wrap-U, so Clamp in U
	// alone gives 2 | 8 = 0xA, but wrap-V never changes U.
	const Case cases[] = {
	    {R"("min-filter": "Nearest")", 64 | 256}, // the mag filter follows
	    {R"("min-filter": "Linear", "mag-filter": "Linear", "wrap-U": "Clamp", "sRGB": true)", 0x20000000000A},
	    {R"("min-filter": "linear", "mag-filter": "Nearest")", 128 | 256}, // exact, case-sensitive
	    {R"("min-filter": "Nearest", "mag-filter": 3)", 64 | 256},         // not a string: as absent
	    {R"("mag-filter": "Linear")", 128},
	    {R"("wrap-U": "Border", "wrap-V": "Mirror")", 640 | 3 | 4},
	    {R"("wrap-U": "Mirror")", 640 | 1 | 4},
	    {R"("wrap-V": "Clamp")", 640 | 8},
	    {R"("wrap-U": "Clamp", "wrap-V": "Repeat")", 640 | 2},
	    {R"("sRGB": "yes")", 640},
	    {R"("sRGB": false)", 640},
	    {"", 640},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.settings);
		const std::string text = std::string(R"({"profiles": {"default": {)") + c.settings + "}}}";
		EXPECT_EQ(flags_of(text.c_str()), c.flags);
	}
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(TextureMeta, WithoutAUsableSidecarTheFlagsAreThoseOfAnEmptyOne) {
	EXPECT_EQ(flags_of(R"({"profiles": {"mobile": {"min-filter": "Nearest"}}})"), 640u);
	EXPECT_EQ(flags_of(nullptr), 640u);
	EXPECT_TRUE(log.lines.empty()) << "a missing sidecar is no news";
	EXPECT_EQ(flags_of(R"({"profiles": )"), 640u);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, qv::LL_Warning);
	// rfind from position 0 can match only at the start, so this tests the prefix and leaves the
	// parser's own wording open.
	EXPECT_EQ(log.lines[0].msg.rfind("JSON error: ", 0), 0u);

	// Through the asset system the sidecar is also opened silently.
	log.lines.clear();
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	EXPECT_EQ(qv::LoadTextureFlagsFromAssets("elsewhere.png", false), 640u);
	qv_test::write_text(dir.path / "picture.png.meta", R"({"profiles": {"default": {"min-filter": "Nearest"}}})");
	// 320 is 64 | 256, the same Nearest pair as from the file loader.
	EXPECT_EQ(qv::LoadTextureMetaFromAssets("picture.png", true), 320u);
	qv::RemoveAssetsFolder(dir.path.c_str());
	EXPECT_TRUE(log.lines.empty());
}

TEST_F(TextureMeta, ASavedSidecarLoadsBack) {
	const std::string name = (dir.path / "model.geo").string();
	json meta;
	qv::SetMetaValue(meta, "wrap-U", "Clamp", "default");
	ASSERT_TRUE(qv::SaveResourceMetaToFile(name, meta));
	EXPECT_EQ(qv::LoadResourceMetaFromFile(name), meta);
	// 640 for the unset filters, and 2 | 8 because wrap-V follows the saved wrap-U.
	EXPECT_EQ(qv::LoadTextureFlagsFromFile(name, false), 640u | 2 | 8);
	EXPECT_TRUE(qv::LoadResourceMetaFromFile(name + ".other").is_null());
}

} // namespace
