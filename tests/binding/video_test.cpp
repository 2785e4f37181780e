// UpdateTexture as scripts call it once per frame: the texture and size boxes given are written and come back
// themselves, the format the engine used follows, and a texture outgrown is destroyed or left alive.
#include "engine/video/video_streamer.h"
#include "platform/kit/kit.h"
#include "render_scripts.h"

#include <gtest/gtest.h>

namespace {

struct VideoScripts : RenderScripts {
	void SetUp() override {
		RenderScripts::SetUp();
		lua.set("video_plugin", QV_TEST_VIDEO_STREAMER);
	}
	qv::Texture texture(const char *name) {
		const qv::Texture *t = global<qv::Texture>(name, gen_check_Texture, gen_to_c_Texture);
		EXPECT_NE(t, nullptr) << name;
		return t ? *t : qv::Texture{};
	}
	uint32_t live_textures() { return qv::kit::GetLiveCounts().textures; }
};

TEST_F(VideoScripts, UpdateTextureWritesTheGivenBoxesAndGivesTheFormatUsed) {
	StartNoop();
	expect({
	    {"t = qv.OpenVRGetColorTexture(qv.OpenVRCreateEyeFrameBuffer()) s = qv.iVec2(-1, -1) "
	     "missing = qv.MakeVideoStreamer('missing-video-plugin.so') "
	     "ok, t2, s2, f = qv.UpdateTexture(missing, 1, t, s, qv.TF_RGBA8) "
	     "return ok, rawequal(t2, t), rawequal(s2, s), s.x, s.y, f, qv.IsValid(t)",
	     "false, true, true, -1, -1, 59, false"},
	    {"return qv.UpdateTexture(missing, 1, t, s)", "error: incorrect number of arguments to function UpdateTexture"},
	    {"return qv.UpdateTexture(missing, 1, t, s, 0, true, 0)",
	     "error: incorrect number of arguments to function UpdateTexture"},
	    {"return qv.UpdateTexture(missing, 1, t, s, 0, 1)",
	     "error: incorrect type for argument 6 to function UpdateTexture, expected bool destroy"},
	    {"return qv.UpdateTexture(missing, 1, s, t, 0)",
	     "error: incorrect type for argument 3 to function UpdateTexture, expected Texture texture"},
	});
	const uint32_t before = live_textures();
	expect({
	    {"v = qv.MakeVideoStreamer(video_plugin) h = v:Open('4x2:1,8x4:1,2x2:1') "
	     "ok, t2, s2, f = qv.UpdateTexture(v, h, t, s, f) "
	     "return ok, rawequal(t2, t), rawequal(s2, s), s.x, s.y, f, qv.IsValid(t)",
	     "true, true, true, 4, 2, 53, true"},
	});
	EXPECT_EQ(live_textures(), before + 1);
	// A size change with destroy replaces the texture; without, the old one stays alive for the caller.
	EXPECT_EQ(lua.run("ok, t2, s2, f = qv.UpdateTexture(v, h, t, s, f, true) return ok, rawequal(t2, t), s.x, f"),
	          "true, true, 8, 53");
	EXPECT_EQ(live_textures(), before + 1);
	const qv::Texture outgrown = texture("t");
	EXPECT_EQ(lua.run("ok, t2, s2, f = qv.UpdateTexture(v, h, t, s, f) return ok, s.x, s.y"), "true, 2, 2");
	EXPECT_EQ(live_textures(), before + 2);
	EXPECT_NE(texture("t").handle.idx, outgrown.handle.idx);
	qv::Texture last = texture("t"), old = outgrown;
	qv::Destroy(last);
	qv::Destroy(old);
}

} // namespace
