// The properties scene animations drive, read and written by their target names without a clip. A node
// getter gives its default (false, 1.0, zeros, the empty string) for a node that is not valid or a name
// outside its set; a setter then does nothing. A valid node without the component gets that component
// handle's own answer and warning.
#pragma once

#include "engine/scene/scene.h"

#include <string>

namespace qv {

// "Enable".
bool GetAnimableNodePropertyBool(const Scene &scene, gen_ref node, const std::string &name);
void SetAnimableNodePropertyBool(Scene &scene, gen_ref node, const std::string &name, bool v);
// "Light.DiffuseIntensity", "Light.SpecularIntensity", "Camera.Fov".
float GetAnimableNodePropertyFloat(const Scene &scene, gen_ref node, const std::string &name);
void SetAnimableNodePropertyFloat(Scene &scene, gen_ref node, const std::string &name, float v);
// "Position", "Rotation", "Scale".
Vec3 GetAnimableNodePropertyVec3(const Scene &scene, gen_ref node, const std::string &name);
void SetAnimableNodePropertyVec3(Scene &scene, gen_ref node, const std::string &name, const Vec3 &v);
// "Material.<slot>.<value>": the first four floats of that value (missing ones read 0); the setter leaves the
// value with exactly four. Silent when the object, the slot or the value is missing.
Vec4 GetAnimableNodePropertyVec4(const Scene &scene, gen_ref node, const std::string &name);
void SetAnimableNodePropertyVec4(Scene &scene, gen_ref node, const std::string &name, const Vec4 &v);
// "Light.Diffuse", "Light.Specular".
Color GetAnimableNodePropertyColor(const Scene &scene, gen_ref node, const std::string &name);
void SetAnimableNodePropertyColor(Scene &scene, gen_ref node, const std::string &name, const Color &v);
// "Instance.Anim": the on-instantiate animation; a new name starts it at once, the current one changes nothing.
std::string GetAnimableNodePropertyString(const Scene &scene, gen_ref node, const std::string &name);
void SetAnimableNodePropertyString(Scene &scene, gen_ref node, const std::string &name, const std::string &v);

// "FogNear", "FogFar" (default 1.0); "FogColor", "AmbientColor" (default zeros).
float GetAnimableScenePropertyFloat(const Scene &scene, const std::string &name);
void SetAnimableScenePropertyFloat(Scene &scene, const std::string &name, float v);
Color GetAnimableScenePropertyColor(const Scene &scene, const std::string &name);
void SetAnimableScenePropertyColor(Scene &scene, const std::string &name, const Color &v);

} // namespace qv
