// The scene store: construction, Clear, destruction, the probe and the current camera.
#include "engine/scene/scene.h"
#include "engine/scene/pool.h"

namespace qv {

Scene::Scene() : cell(new SceneRefCell{this, 1}) {}

Scene::~Scene() {
	Clear();
	cell->scene = nullptr; // every handle left is orphaned from here on
	if (--cell->count == 0)
		delete cell;
}

void Scene::Clear() {
	ClearAnimPlayers();
	StopAllAnimPlayers();

	// Playback generations move on and stay: a playback reference from before never becomes live again.
	RemoveEveryRecord(play_anims);

	collisions.clear();
	rigid_bodies.clear();
	node_collisions.clear();
	node_instance.clear();
	node_instance_view.clear();
	nodes.clear();
	transforms.clear();
	cameras.clear();
	objects.clear();
	lights.clear();
	instances.clear();
	anims.clear();
	scene_anims.clear();
	scripts.clear();
	scene_scripts.clear();
	node_scripts.clear();

	current_camera = InvalidNodeRef;
	// The computed bits go too: the next update would otherwise swap the emptied matrices in under the old
	// bits, and the fix-up would leave new transforms in those slots without a previous matrix.
	world.clear();
	world_computed.clear();
	previous_world.clear();
	previous_world_computed.clear();

	environment = Environment{};
	key_values.clear();
}

void Scene::SetProbe(TextureRef irradiance, TextureRef radiance, TextureRef brdf) {
	environment.probe = Probe{};
	environment.probe.irradiance_map = irradiance;
	environment.probe.radiance_map = radiance;
	environment.brdf_map = brdf;
}

Node Scene::GetCurrentCamera() const { return {cell, current_camera}; }

void Scene::SetCurrentCamera(const Node &camera) { current_camera = camera.ref; }

} // namespace qv
