// A scene, the warnings it logs captured through the log hook, and access to the scene's private tables for
// what the tests must set up or read directly (instance views filled by hand, matrix tables, playbacks).
#pragma once

#include <gtest/gtest.h>

#include "engine/scene/scene.h"
#include "foundation/log.h"

#include <cmath>
#include <string>
#include <vector>

namespace qv {

struct SceneTestAccess {
	static SceneRefCell *cell(Scene &scene) { return scene.cell; }
	static std::map<gen_ref, SceneView> &views(Scene &scene) { return scene.node_instance_view; }
	static std::vector<Mat4> &world(Scene &scene) { return scene.world; }
	static std::vector<bool> &world_computed(Scene &scene) { return scene.world_computed; }
	static std::vector<Mat4> &previous_world(Scene &scene) { return scene.previous_world; }
	static std::vector<bool> &previous_world_computed(Scene &scene) { return scene.previous_world_computed; }
	static generational_vector_list<Scene::Node_> &nodes(Scene &scene) { return scene.nodes; }
	static generational_vector_list<Scene::Transform_> &transforms(Scene &scene) { return scene.transforms; }
	static generational_vector_list<Scene::Camera_> &cameras(Scene &scene) { return scene.cameras; }
	static generational_vector_list<Scene::Object_> &objects(Scene &scene) { return scene.objects; }
	static generational_vector_list<Scene::Light_> &lights(Scene &scene) { return scene.lights; }
	static generational_vector_list<Scene::Script_> &scripts(Scene &scene) { return scene.scripts; }
	static std::map<gen_ref, std::vector<gen_ref>> &node_scripts(Scene &scene) { return scene.node_scripts; }
	static generational_vector_list<Anim> &anims(Scene &scene) { return scene.anims; }
	static generational_vector_list<SceneAnim> &scene_anims(Scene &scene) { return scene.scene_anims; }
	// The records of every pool collection removes from, nodes included.
	static size_t item_count(const Scene &scene) {
		return scene.nodes.size() + scene.transforms.size() + scene.cameras.size() + scene.objects.size() +
		       scene.lights.size() + scene.rigid_bodies.size() + scene.collisions.size() + scene.scripts.size() +
		       scene.instances.size() + scene.anims.size() + scene.scene_anims.size();
	}
	// A playback's record (time, flags, speed ...), null when the reference is not live.
	static Scene::ScenePlayAnim *play_anim(Scene &scene, ScenePlayAnimRef ref) { return scene.play_anims.get(ref); }
	static size_t play_anim_count(Scene &scene) { return scene.play_anims.size(); }
	static size_t play_anim_capacity(Scene &scene) { return scene.play_anims.capacity(); }
	static size_t anim_player_count(const Scene &scene) { return scene.anim_players.size(); }
	// A playback as an animation player would add it: the managed bit set.
	static ScenePlayAnimRef add_managed_play_anim(Scene &scene, Scene::ScenePlayAnim record) {
		record.flags |= 0x2;
		return scene.play_anims.add_ref(std::move(record));
	}
};

} // namespace qv

namespace qv_test {

struct LogLine {
	std::string msg;
	int level;
	bool has_details;
};

struct SceneTest : ::testing::Test {
	qv::Scene scene;
	std::vector<LogLine> lines;

	void SetUp() override { qv::set_log_hook(&record, this); }
	void TearDown() override { qv::set_log_hook(nullptr, nullptr); }

	static void record(const char *msg, int level, const char *details, void *user) {
		static_cast<SceneTest *>(user)->lines.push_back({msg, level, details != nullptr});
	}

	// The warnings logged since the last call, in order; anything else logged fails the test, and so does
	// a warning with details.
	std::vector<std::string> TakeWarnings() {
		std::vector<std::string> out;
		for (const LogLine &line : lines) {
			EXPECT_EQ(line.level, qv::LL_Warning) << line.msg;
			EXPECT_FALSE(line.has_details) << line.msg;
			out.push_back(line.msg);
		}
		lines.clear();
		return out;
	}

	// Slot and generation of a reference, for compact expectations.
	static std::pair<uint32_t, uint32_t> SlotGen(qv::gen_ref ref) { return {ref.idx, ref.gen}; }
};

using Warnings = std::vector<std::string>;

// Animation times.
inline constexpr qv::time_ns ms = 1000000;
inline constexpr qv::time_ns s = 1000 * ms;

// The rotation and translation rows within an absolute tolerance.
inline bool Near(const qv::Mat4 &a, const qv::Mat4 &b, float e = 1e-5f) {
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 4; ++c)
			if (std::fabs(a.m[r][c] - b.m[r][c]) > e)
				return false;
	return true;
}

inline bool Near(const qv::Vec3 &a, const qv::Vec3 &b, float e = 1e-5f) {
	return std::fabs(a.x - b.x) <= e && std::fabs(a.y - b.y) <= e && std::fabs(a.z - b.z) <= e;
}

} // namespace qv_test
