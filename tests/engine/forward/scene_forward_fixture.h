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

	// A cube of side 2 h around the origin, a normal per face.
	void AddCube(const char *name, float h) {
		std::vector<qv::Vec3> positions, normals;
		std::vector<uint16_t> indices;
		for (int axis = 0; axis < 3; ++axis)
			for (float side : {-1.f, 1.f}) {
				float nf[3] = {}, uf[3] = {}, vf[3] = {};
				nf[axis] = side;
				uf[(axis + 1) % 3] = 1;
				vf[(axis + 2) % 3] = 1;
				const qv::Vec3 n(nf[0], nf[1], nf[2]), u(uf[0], uf[1], uf[2]), v(vf[0], vf[1], vf[2]);
				const uint16_t first = uint16_t(positions.size());
				for (const auto &[a, b] : {std::pair{-1.f, -1.f}, {1.f, -1.f}, {1.f, 1.f}, {-1.f, 1.f}}) {
					positions.push_back((n + u * a + v * b) * h);
					normals.push_back(n);
				}
				indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), first,
				                               uint16_t(first + 2), uint16_t(first + 3)});
			}
		AddModel(name, positions, normals, indices);
	}

	void ComputeWorld() { scene.Update(0); }

	qv::Scene scene;
};
