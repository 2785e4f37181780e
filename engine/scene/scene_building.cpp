// Ready-made nodes: each is the scene's own creators and the node handle's setters in a fixed order, the node
// created with an empty name and renamed.
#include "engine/scene/scene_building.h"

#include "foundation/assets.h"
#include "foundation/file.h"

namespace qv {

namespace {

// Builds complete nodes out of separately created components. The calls stack up: this helper
// makes and names the node, CreateNodeWithTransform adds a transform, and the camera, light,
// object and instance creators attach one more component to that. The physics creators start from
// an object node and add a rigid body and a collision shape. Every component is first created in
// the scene and then set on the node, and it belongs to no node until that second step. Nodes stay
// in the scene once made, even when a later step such as an instance setup fails.
Node CreateNamedNode(Scene &scene, const std::string &name) {
	Node node = scene.CreateNode({});
	node.SetName(name);
	return node;
}

Node CreateNodeWithTransform(Scene &scene, const std::string &name, const Mat4 &mtx) {
	Node node = CreateNamedNode(scene, name);
	// The node starts without a parent, so the matrix places it in the world until something such
	// as CreateSceneRootNode reparents it.
	node.SetTransform(scene.CreateTransform(mtx));
	return node;
}

// The object node of CreateObject with a rigid body of the scene's defaults.
Node CreateRigidObject(Scene &scene, const Mat4 &mtx, const ModelRef &model, std::vector<Material> materials) {
	// The node is called "Object" at this point; the physics creators give it its final name
	// afterwards. The materials come in by value and are moved along, so they are not copied again
	// here.
	Node node = CreateObject(scene, mtx, model, std::move(materials));
	// The body has no shape yet. Each caller must still set a collision.
	node.SetRigidBody(scene.CreateRigidBody());
	return node;
}

} // namespace

Node CreateCamera(Scene &scene, const Mat4 &mtx, float znear, float zfar, float fov) {
	Node node = CreateNodeWithTransform(scene, "Camera", mtx);
	// The scene's creator stores the planes and the angle as given; the clamps apply only in the
	// camera's setters.
	node.SetCamera(scene.CreateCamera(znear, zfar, fov));
	return node;
}

Node CreateOrthographicCamera(Scene &scene, const Mat4 &mtx, float znear, float zfar, float size) {
	Node node = CreateNodeWithTransform(scene, "Camera", mtx);
	node.SetCamera(scene.CreateOrthographicCamera(znear, zfar, size));
	return node;
}

Node CreatePointLight(Scene &scene, const Mat4 &mtx, float radius, const Color &diffuse, float diffuse_intensity,
                      const Color &specular, float specular_intensity, float priority, LightShadowType shadow_type,
                      float shadow_bias) {
	Node node = CreateNodeWithTransform(scene, "Point Light", mtx);
	node.SetLight(scene.CreatePointLight(radius, diffuse, diffuse_intensity, specular, specular_intensity, priority,
	                                     shadow_type, shadow_bias));
	return node;
}

Node CreateSpotLight(Scene &scene, const Mat4 &mtx, float radius, float inner_angle, float outer_angle,
                     const Color &diffuse, float diffuse_intensity, const Color &specular, float specular_intensity,
                     float priority, LightShadowType shadow_type, float shadow_bias, float shadow_near,
                     float shadow_far) {
	Node node = CreateNodeWithTransform(scene, "Spot Light", mtx);
	node.SetLight(scene.CreateSpotLight(radius, inner_angle, outer_angle, diffuse, diffuse_intensity, specular,
	                                    specular_intensity, priority, shadow_type, shadow_bias, shadow_near,
	                                    shadow_far));
	return node;
}

Node CreateLinearLight(Scene &scene, const Mat4 &mtx, const Color &diffuse, float diffuse_intensity,
                       const Color &specular, float specular_intensity, float priority, LightShadowType shadow_type,
                       float shadow_bias, const Vec4 &pssm_split) {
	Node node = CreateNodeWithTransform(scene, "Linear Light", mtx);
	node.SetLight(scene.CreateLinearLight(diffuse, diffuse_intensity, specular, specular_intensity, priority,
	                                      shadow_type, shadow_bias, pssm_split));
	return node;
}

Node CreatePointLight(Scene &scene, const Mat4 &mtx, float radius, const Color &diffuse, const Color &specular,
                      float priority, LightShadowType shadow_type, float shadow_bias) {
	// Ten arguments fit only the full form, as this one takes eight, so the call cannot come back
	// to itself. The two 1.f values are the diffuse and specular intensities, each placed right
	// after its colour.
	return CreatePointLight(scene, mtx, radius, diffuse, 1.f, specular, 1.f, priority, shadow_type, shadow_bias);
}

Node CreateSpotLight(Scene &scene, const Mat4 &mtx, float radius, float inner_angle, float outer_angle,
                     const Color &diffuse, const Color &specular, float priority, LightShadowType shadow_type,
                     float shadow_bias, float shadow_near, float shadow_far) {
	// Fourteen arguments select the full form over this one of twelve. Keep each 1.f directly
	// behind its colour, since the floats around it would accept a misplaced value without an
	// error.
	return CreateSpotLight(scene, mtx, radius, inner_angle, outer_angle, diffuse, 1.f, specular, 1.f, priority,
	                       shadow_type, shadow_bias, shadow_near, shadow_far);
}

Node CreateLinearLight(Scene &scene, const Mat4 &mtx, const Color &diffuse, const Color &specular, float priority,
                       LightShadowType shadow_type, float shadow_bias, const Vec4 &pssm_split) {
	// Works like the point light: ten arguments reach the full form, eight would be this one.
	return CreateLinearLight(scene, mtx, diffuse, 1.f, specular, 1.f, priority, shadow_type, shadow_bias,
	                         pssm_split);
}

Node CreateInstance(Scene &scene, const Mat4 &mtx, const std::string &name, const Reader &reader,
                    const ReadProvider &provider, PipelineResources &resources, const PipelineInfo &pipeline,
                    bool &success, uint32_t flags) {
	Node node = CreateNodeWithTransform(scene, name, mtx);
	// The name serves twice, as the node's name and as the file the instance is loaded from. The
	// instance has to be on the node before SetupInstance runs, because that call is made on the
	// node and gets no file name.
	node.SetInstance(scene.CreateInstance(name));
	// A failed setup is reported only through success. The node, its transform and its instance
	// component remain in the scene, so a caller who does not want them must destroy the node.
	success = node.SetupInstance(reader, provider, resources, pipeline, flags);
	return node;
}

Node CreateInstanceFromFile(Scene &scene, const Mat4 &mtx, const std::string &name, PipelineResources &resources,
                            const PipelineInfo &pipeline, bool &success, uint32_t flags) {
	// The same path as the assets variant; only the reader and its provider differ, and they
	// decide where the name is looked up.
	return CreateInstance(scene, mtx, name, g_file_reader, g_file_read_provider, resources, pipeline, success,
	                      flags);
}

Node CreateInstanceFromAssets(Scene &scene, const Mat4 &mtx, const std::string &name, PipelineResources &resources,
                              const PipelineInfo &pipeline, bool &success, uint32_t flags) {
	return CreateInstance(scene, mtx, name, g_assets_reader, g_assets_read_provider, resources, pipeline, success,
	                      flags);
}

Node CreateObject(Scene &scene, const Mat4 &mtx, const ModelRef &model, std::vector<Material> materials) {
	Node node = CreateNodeWithTransform(scene, "Object", mtx);
	node.SetObject(scene.CreateObject(model, std::move(materials)));
	return node;
}

Node CreatePhysicSphere(Scene &scene, float radius, const Mat4 &mtx, const ModelRef &model,
                        std::vector<Material> materials, float mass) {
	// The order is object node, rigid body, collision, then the name, which replaces the "Object"
	// set on the way.
	Node node = CreateRigidObject(scene, mtx, model, std::move(materials));
	// The mass goes to the collision shape and not to the rigid body, which keeps the scene's
	// defaults.
	node.SetCollision(0, scene.CreateSphereCollision(radius, mass));
	node.SetName("Physic Sphere");
	return node;
}

Node CreatePhysicCube(Scene &scene, const Vec3 &size, const Mat4 &mtx, const ModelRef &model,
                      std::vector<Material> materials, float mass) {
	Node node = CreateRigidObject(scene, mtx, model, std::move(materials));
	// The size vector is split into its x, y and z extents; the mass again belongs to the shape.
	node.SetCollision(0, scene.CreateCubeCollision(size.x, size.y, size.z, mass));
	node.SetName("Physic Cube");
	return node;
}

Node CreateScript(Scene &scene) {
	// Without a transform this node is not in the list CreateSceneRootNode walks, so script nodes
	// are never placed under a root.
	Node node = CreateNamedNode(scene, "Script");
	node.SetScript(0, scene.CreateScript());
	return node;
}

Node CreateScript(Scene &scene, const std::string &path) {
	Node node = CreateNamedNode(scene, "Script");
	node.SetScript(0, scene.CreateScript(path));
	return node;
}

Node CreateSceneRootNode(Scene &scene, std::string name, const Mat4 &mtx) {
	// Made before the query below, so the root itself is among the nodes found.
	const Node root = CreateNodeWithTransform(scene, name, mtx);
	for (const Node &node : scene.GetNodesWithComponent(NCI_Transform)) {
		// The root has a transform and no parent, so without this test it would become its own
		// parent.
		if (node.ref == root.ref)
			continue;
		Transform transform = node.GetTransform();
		// Only top-level nodes move, which keeps existing hierarchies whole. If A is the parent of
		// B, and C stands alone, A and C go under the root and B stays under A. A second call puts
		// the first root under the new one in the same way.
		if (transform.GetParent() == InvalidNodeRef)
			transform.SetParentNode(root);
	}
	return root;
}

} // namespace qv
