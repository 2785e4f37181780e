// A scene holding every kind of record a binary scene file stores, made in a fresh scene so that its nodes,
// components and clips sit in slots 0, 1, 2 ... with generation 0: saved, loaded into a fresh scene and saved
// again, it gives the same bytes. Resources are cache entries under their names, nothing read from disk.
// Used by the binary scene tests, the corruption table and the fuzz target's seed writer.
#pragma once

#include "engine/render/material.h"
#include "engine/render/pipeline_resources.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_load_binary.h"

#include <algorithm>
#include <numbers>
#include <string>

namespace qv_test {

inline qv::Anim Clip(qv::time_ns t_start, qv::time_ns t_end, uint8_t flags) {
	qv::Anim anim;
	anim.t_start = t_start;
	anim.t_end = t_end;
	anim.flags = flags;
	return anim;
}

inline qv::Material FixtureMaterial(qv::PipelineResources &resources, const char *program, const char *texture) {
	qv::Material material;
	material.program = resources.programs.Add(program, qv::PipelineProgram{});
	material.values["uDiffuse"] = {bgfx::UniformType::Vec4, {0.25f, 0.5f, 0.75f, 1.f}, 1, BGFX_INVALID_HANDLE};
	material.textures["uTexture"] = {resources.textures.Add(texture, qv::Texture{}), 2, BGFX_INVALID_HANDLE};
	material.state = {0x0100005000000017, 0x11223344};
	material.flags = qv::MF_EnableSkinning | qv::MF_EnableAlphaCut;
	return material;
}

// Nodes, in slot order: 0 "root" (camera, the current camera), 1 "child" of root (object with two materials,
// one material name and bones root and child), 2 "lamp" (spot light, disabled), 3 "body" (rigid body and one
// collision of each type 0 to 6), 4 "scripted" (two scripts with parameters of types 1 to 4), 5 "host" (an
// instance of "instance.scn" starting "open" looped). Two clips (one with a float and a bool track) and a
// scene animation "open" over them;
// environment, probe, canvas and two key/values.
inline void BuildEveryComponentScene(qv::Scene &scene, qv::PipelineResources &resources) {
	using namespace qv;
	const float pi = std::numbers::pi_v<float>;
	const Node root = scene.CreateNode("root"), child = scene.CreateNode("child"), lamp = scene.CreateNode("lamp"),
	           body = scene.CreateNode("body"), scripted = scene.CreateNode("scripted"),
	           host = scene.CreateNode("host");

	scene.SetNodeTransform(root.ref, scene.CreateTransform({1, 2, 3}, {pi, -pi / 2, 0.125f}, {1, 1, 2}).ref);
	scene.SetNodeTransform(child.ref, scene.CreateTransform({0, -1, 0}, {0, 0, pi}, {0.5f, 0.5f, 0.5f}, root.ref).ref);
	scene.SetNodeTransform(lamp.ref, scene.CreateTransform({0, 10, 0}, {pi / 2, 0, 0}, {1, 1, 1}, root.ref).ref);
	scene.SetNodeTransform(body.ref, scene.CreateTransform({4, 0, 4}, {0, 0, 0}, {1, 1, 1}).ref);
	scene.SetNodeTransform(host.ref, scene.CreateTransform({-4, 0, 0}, {0, 1, 0}, {1, 1, 1}).ref);

	scene.SetNodeCamera(root.ref, scene.CreateOrthographicCamera(0.5f, 250.f, 12.f).ref);
	scene.SetCurrentCamera(root);

	const Object object = scene.CreateObject(resources.models.Add("models/box.qvm", Model{}),
	                                         {FixtureMaterial(resources, "core/pbr", "textures/albedo.png"),
	                                          FixtureMaterial(resources, "core/flat", "textures/mask.png")});
	scene.SetObjectMaterialName(object.ref, 0, "Body");
	scene.SetObjectBoneCount(object.ref, 2);
	scene.SetObjectBone(object.ref, 0, root.ref);
	scene.SetObjectBone(object.ref, 1, child.ref);
	scene.SetNodeObject(child.ref, object.ref);

	const Light light = scene.CreateSpotLight(20.f, 0.25f, 0.5f, Color(1, 0.5f, 0.25f, 1), 2.f, Color(0, 1, 0, 1), 3.f,
	                                          4.f, LST_Map, 0.002f, 0.5f, 50.f);
	scene.SetLightPSSMSplit(light.ref, {5, 15, 45, 135});
	scene.SetNodeLight(lamp.ref, light.ref);
	scene.DisableNode(lamp.ref);

	const RigidBody rigid_body = scene.CreateRigidBody();
	scene.SetRigidBodyType(rigid_body.ref, RBT_Kinematic);
	scene.SetRigidBodyLinearDamping(rigid_body.ref, 0.2f);
	scene.SetRigidBodyAngularDamping(rigid_body.ref, 0.4f);
	scene.SetRigidBodyRestitution(rigid_body.ref, 0.6f);
	scene.SetRigidBodyFriction(rigid_body.ref, 0.8f);
	scene.SetRigidBodyRollingFriction(rigid_body.ref, 1.f);
	scene.SetRigidBodyContinuousCollisionDetection(rigid_body.ref, true);
	scene.SetNodeRigidBody(body.ref, rigid_body.ref);
	const Collision collisions[] = {scene.CreateSphereCollision(0.5f, 1.f),
	                                scene.CreateCubeCollision(1, 2, 3, 2.f),
	                                scene.CreateConeCollision(0.5f, 2.f, 3.f),
	                                scene.CreateCapsuleCollision(0.25f, 1.5f, 4.f),
	                                scene.CreateCylinderCollision(0.75f, 1.f, 5.f),
	                                scene.CreateMeshCollision("physics/level.bin", 0.f),
	                                scene.CreateMeshConvexCollision("physics/rock.bin", 6.f)};
	scene.SetCollisionPosition(collisions[1].ref, {0, 1, 0});
	scene.SetCollisionRotation(collisions[1].ref, {0, pi, 0});
	for (size_t i = 0; i < std::size(collisions); ++i)
		scene.SetNodeCollision(body.ref, i, collisions[i]);

	const auto param = [](int32_t type, int32_t i, float f, bool b, const char *s) {
		ScriptParam p;
		p.type = type;
		if (type == 1)
			p.iv = i;
		else if (type == 2)
			p.fv = f;
		else if (type == 4)
			p.bv = b;
		p.sv = s;
		return p;
	};
	const Script behaviour = scene.CreateScript("scripts/behaviour.lua");
	scene.SetScriptParam(behaviour.ref, "count", param(1, -7, 0, false, ""));
	scene.SetScriptParam(behaviour.ref, "speed", param(2, 0, 2.5f, false, ""));
	scene.SetScriptParam(behaviour.ref, "label", param(3, 0, 0, false, "hello"));
	scene.SetScriptParam(behaviour.ref, "active", param(4, 0, 0, true, ""));
	const Script idle = scene.CreateScript("scripts/idle.lua");
	scene.SetNodeScript(scripted.ref, 0, behaviour);
	scene.SetNodeScript(scripted.ref, 1, idle);

	const Instance instance = scene.CreateInstance("instance.scn");
	scene.SetOnInstantiateAnim(instance.ref, "open");
	scene.SetOnInstantiateAnimLoopMode(instance.ref, ALM_Loop);
	scene.SetNodeInstance(host.ref, instance.ref);

	const gen_ref sky = scene.AddAnim(Clip(0, 2000000000, Anim::UseQuaternionForRotation));
	Anim door_clip = Clip(-500, 1000000000, 0);
	door_clip.float_tracks.push_back({"Light.DiffuseIntensity", {{0, 1.f, 0.5f, -0.5f}, {1000000000, 4.f, 0, 0}}});
	door_clip.bool_tracks.push_back({"Enable", {{0, true}, {500000000, false}}});
	const gen_ref door = scene.AddAnim(door_clip);
	SceneAnim open;
	open.name = "open";
	open.t_start = 0;
	open.t_end = 2000000000;
	open.anim = sky;
	open.frame_duration = 40000000;
	open.node_anims = {{child.ref, door}, {lamp.ref, door}};
	scene.AddSceneAnim(open);

	Scene::Environment &env = scene.environment;
	env.ambient = {0.1f, 0.2f, 0.3f, 1.f};
	env.fog_near = 5.f;
	env.fog_far = 500.f;
	env.fog_color = {0.5f, 0.5f, 0.6f, 1.f};
	scene.SetProbe(resources.textures.Add("probe/irradiance.dds", Texture{}),
	               resources.textures.Add("probe/radiance.dds", Texture{}),
	               resources.textures.Add("probe/brdf.dds", Texture{}));
	env.probe.type = PT_Cube;
	env.probe.parallax = 77;
	env.probe.trs = {{1, 2, 3}, {0, pi, 0}, {10, 10, 10}};
	scene.canvas.clear_z = false;
	scene.canvas.clear_color = true;
	scene.canvas.color = {0.2f, 0.3f, 0.4f, 1.f};

	scene.SetValue("level", "forest");
	scene.SetValue("author", "someone");
}

inline qv::Data SaveFixture(const qv::Scene &scene, const qv::PipelineResources &resources,
                            uint32_t flags = qv::LSSF_All) {
	qv::Data data;
	qv::SaveSceneBinaryToData(data, scene, resources, flags, false);
	return data;
}

inline std::string BytesOf(const qv::Data &data) {
	return {reinterpret_cast<const char *>(data.GetData()), data.GetSize()};
}

// "same", or where two byte strings first differ: a short message in place of two long dumps.
inline std::string FirstDifference(const std::string &a, const std::string &b) {
	const auto [at, _] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
	if (at == a.end() && a.size() == b.size())
		return "same";
	const size_t offset = size_t(at - a.begin());
	const auto byte = [](const std::string &s, size_t i) { return i < s.size() ? std::to_string(uint8_t(s[i])) : "end"; };
	return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) + ", first difference at " +
	       std::to_string(offset) + ": " + byte(a, offset) + " and " + byte(b, offset);
}

} // namespace qv_test
