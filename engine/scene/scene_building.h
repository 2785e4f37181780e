// Ready-made nodes in one call: cameras, lights, objects with or without physics, scripts, instances and a
// root over the parentless nodes. Each names its node after creating it and gives back its handle.
#pragma once

#include "engine/scene/scene.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The transform of each is made from mtx: decomposed, no parent.
Node CreateCamera(Scene &scene, const Mat4 &mtx, float znear, float zfar, float fov = 0.7853982f);
Node CreateOrthographicCamera(Scene &scene, const Mat4 &mtx, float znear, float zfar, float size = 0.017453292f);

Node CreatePointLight(Scene &scene, const Mat4 &mtx, float radius, const Color &diffuse = Color::White,
                      float diffuse_intensity = 1.f, const Color &specular = Color::White,
                      float specular_intensity = 1.f, float priority = 0.f, LightShadowType shadow_type = LST_None,
                      float shadow_bias = 0.0001f);
Node CreateSpotLight(Scene &scene, const Mat4 &mtx, float radius, float inner_angle, float outer_angle,
                     const Color &diffuse = Color::White, float diffuse_intensity = 1.f,
                     const Color &specular = Color::White, float specular_intensity = 1.f, float priority = 0.f,
                     LightShadowType shadow_type = LST_None, float shadow_bias = 0.0001f, float shadow_near = 0.1f,
                     float shadow_far = 100.f);
Node CreateLinearLight(Scene &scene, const Mat4 &mtx, const Color &diffuse = Color::White,
                       float diffuse_intensity = 1.f, const Color &specular = Color::White,
                       float specular_intensity = 1.f, float priority = 0.f, LightShadowType shadow_type = LST_None,
                       float shadow_bias = 0.0001f, const Vec4 &pssm_split = Vec4(10.f, 50.f, 100.f, 500.f));

// Both intensities 1. No defaults here: a call with only the leading arguments would match both forms.
Node CreatePointLight(Scene &scene, const Mat4 &mtx, float radius, const Color &diffuse, const Color &specular,
                      float priority, LightShadowType shadow_type, float shadow_bias);
Node CreateSpotLight(Scene &scene, const Mat4 &mtx, float radius, float inner_angle, float outer_angle,
                     const Color &diffuse, const Color &specular, float priority, LightShadowType shadow_type,
                     float shadow_bias, float shadow_near, float shadow_far);
Node CreateLinearLight(Scene &scene, const Mat4 &mtx, const Color &diffuse, const Color &specular, float priority,
                       LightShadowType shadow_type, float shadow_bias, const Vec4 &pssm_split);

// A node named name with a transform and an instance of the file name, set up at nesting level 1 with the flags
// as given (not masked to the instance sections). The node comes back whatever the setup gave, in success.
Node CreateInstance(Scene &scene, const Mat4 &mtx, const std::string &name, const Reader &reader,
                    const ReadProvider &provider, PipelineResources &resources, const PipelineInfo &pipeline,
                    bool &success, uint32_t flags);
Node CreateInstanceFromFile(Scene &scene, const Mat4 &mtx, const std::string &name, PipelineResources &resources,
                            const PipelineInfo &pipeline, bool &success, uint32_t flags = 5);
Node CreateInstanceFromAssets(Scene &scene, const Mat4 &mtx, const std::string &name, PipelineResources &resources,
                              const PipelineInfo &pipeline, bool &success, uint32_t flags = 5);

// "Object": a transform and an object of the model and materials.
Node CreateObject(Scene &scene, const Mat4 &mtx, const ModelRef &model, std::vector<Material> materials);
// The object node, then a rigid body and collision slot 0.
Node CreatePhysicSphere(Scene &scene, float radius, const Mat4 &mtx, const ModelRef &model,
                        std::vector<Material> materials, float mass);
Node CreatePhysicCube(Scene &scene, const Vec3 &size, const Mat4 &mtx, const ModelRef &model,
                      std::vector<Material> materials, float mass);
// "Script": no transform, a script of the path (or none) in script slot 0.
Node CreateScript(Scene &scene);
Node CreateScript(Scene &scene, const std::string &path);
// A node with a transform that becomes the parent of every node that has a transform and no parent, except
// those an instance created.
Node CreateSceneRootNode(Scene &scene, std::string name, const Mat4 &mtx);

} // namespace qv
