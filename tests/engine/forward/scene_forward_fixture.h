// Scenes for the forward tests: nodes placing the fixture's models with a material, lights and a current
// camera, with the world matrices computed as the frame update computes them.
#pragma once
#include "forward_fixture.h"

#include <string>

#include "engine/forward/scene_forward_pipeline.h"
#include "engine/scene/scene.h"

class SceneForwardTest : public ForwardTest {
protected:
	// Rotations (Euler, radians) that turn a node's Z axis straight down, and down and forward at 45 degrees.
	static constexpr qv::Vec3 kDown = {1.5707964f, 0, 0};
	static constexpr qv::Vec3 kDownForward = {0.7853982f, 0, 0};

	qv::gen_ref AddNode(const qv::Vec3 &pos, const qv::Vec3 &rot = {0, 0, 0}, const qv::Vec3 &scale = {1, 1, 1}) {
		const qv::Node node = scene.CreateNode("n");
		scene.SetNodeTransform(node.ref, scene.CreateTransform(pos, rot, scale).ref);
		return node.ref;
	}

	// A node drawing the fixture's model of that name with one material (copied into the scene).
	qv::gen_ref AddObject(const char *model, const qv::Material &material, const qv::Vec3 &pos,
	                      const qv::Vec3 &rot = {0, 0, 0}, const qv::Vec3 &scale = {1, 1, 1}) {
		const qv::gen_ref node = AddNode(pos, rot, scale);
		scene.SetNodeObject(node, scene.CreateObject(resources->models.Has(model), {material}).ref);
		return node;
	}

	qv::gen_ref AddLinearLight(const qv::Vec3 &rot, qv::LightShadowType shadow, const qv::Vec4 &split,
	                           float specular_intensity = 0) {
		const qv::gen_ref node = AddNode({0, 0, 0}, rot);
		scene.SetNodeLight(node, scene.CreateLinearLight({1, 1, 1}, 1, {1, 1, 1}, specular_intensity, 1, shadow,
		                                                 0.002f, split)
		                             .ref);
		return node;
	}

	qv::gen_ref AddSpotLight(const qv::Vec3 &pos, const qv::Vec3 &rot, qv::LightShadowType shadow, float inner,
	                         float outer, float shadow_near = 0.5f, float shadow_far = 20) {
		const qv::gen_ref node = AddNode(pos, rot);
		scene.SetNodeLight(node, scene.CreateSpotLight(0, inner, outer, {1, 1, 1}, 1, {1, 1, 1}, 0, 1, shadow, 0.002f,
		                                               shadow_near, shadow_far)
		                             .ref);
		return node;
	}

	// The current camera, a perspective one.
	qv::gen_ref AddCamera(const qv::Vec3 &pos, const qv::Vec3 &rot, float znear = 0.1f, float zfar = 100,
	                      float fov = 1.f) {
		const qv::gen_ref node = AddNode(pos, rot);
		scene.SetNodeCamera(node, scene.CreateCamera(znear, zfar, fov).ref);
		scene.SetCurrentCamera(qv::Node(scene.GetSceneRefCell(), node));
		return node;
	}

	void ComputeWorld() { scene.Update(0); }

	qv::Scene scene;
};
