// Navigation meshes, queries and crowds as scripts reach them. Meshes and queries travel as integer addresses,
// so every one handed out is kept in a registry and any other integer is refused before it is read as an
// address; a query is usable while its mesh lives, a crowd while the mesh of its last Init does.
#pragma once

#include <DetourCrowd.h>
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <vector>

#include "engine/navigation/navmesh.h"

namespace qv::bind {

bool IsLiveNavMesh(const dtNavMesh *mesh);
bool IsLiveNavMeshQuery(const dtNavMeshQuery *query);

dtNavMesh *LoadNavMeshFromFile(const char *path);
dtNavMesh *LoadNavMeshFromAssets(const char *name);
void DestroyNavMesh(dtNavMesh *mesh); // 0 does nothing
dtNavMeshQuery *CreateNavMeshQuery(dtNavMesh *mesh);
void DestroyNavMeshQuery(dtNavMeshQuery *query); // 0 does nothing; its mesh may be gone already
std::vector<Vec3> FindNavigationPathTo(dtNavMeshQuery *query, const Vec3 &from, const Vec3 &to);
void DrawNavMesh(dtNavMesh *mesh, uint16_t view_id, const bgfx::VertexLayout &vtx_decl, bgfx::ProgramHandle prg,
                 const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                 RenderState state);

// The seven settings a script gives; every steering behaviour on, the crowd's first avoidance and filter setups.
dtCrowdAgentParams ConfigureCrowdAgent(float radius, float height, float max_acceleration, float max_speed,
                                       float collision_query_range, float path_optimization_range,
                                       float separation_weight);

// False, the crowd left uninitialised, when DetourCrowd cannot size it: max_agent outside 1 to 65535 (the
// proximity grid keeps agent indices in 16 bits) or a radius that is not a positive finite number.
bool InitCrowd(dtCrowd &crowd, int max_agent, float max_agent_radius, dtNavMesh *mesh);
// Nothing before a successful Init, nor for a step that is not finite or is negative.
void UpdateCrowd(dtCrowd &crowd, float dt);

// How far an agent's collision query and path optimisation may reach, in the crowd's maxAgentRadius.
constexpr float kMaxAgentRangeInRadii = 100;
// -1 before a successful Init, for a position that is not finite and, with a warning, for settings that are not
// finite, a radius above the crowd's maxAgentRadius or a range above kMaxAgentRangeInRadii of it.
int AddCrowdAgent(dtCrowd &crowd, const Vec3 &pos, const dtCrowdAgentParams &params);
void RemoveCrowdAgent(dtCrowd &crowd, int idx);
dtCrowdAgent *GetEditableCrowdAgent(dtCrowd &crowd, int idx);
bool RequestCrowdMoveTarget(dtCrowd &crowd, int idx, const Vec3 &pos, dtNavMeshQuery *query);

// Whether agent is a slot of the crowd's current agent array: a box kept across another Init is refused.
bool IsAgentOfCrowd(const dtCrowd &crowd, const dtCrowdAgent *agent);
void SetCrowdAgentPos(dtCrowdAgent &agent, const Vec3 &pos);
Vec3 GetCrowdAgentPos(const dtCrowdAgent &agent);
Vec3 GetCrowdAgentVel(const dtCrowdAgent &agent);

} // namespace qv::bind
