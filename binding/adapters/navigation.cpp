#include "binding/adapters/navigation.h"

#include <cmath>
#include <initializer_list>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include <DetourCommon.h>
#include <DetourProximityGrid.h>

#include "binding/runtime/guarded.h"
#include "engine/navigation/nearest_polygon.h"
#include "foundation/format.h"
#include "foundation/log.h"

namespace qv::bind {
namespace {

// Every mesh and query handed to a script and not yet destroyed; a query with the mesh it was made for.
struct Registry {
	std::mutex lock;
	std::unordered_set<const dtNavMesh *> meshes;
	std::unordered_map<const dtNavMeshQuery *, const dtNavMesh *> queries;
};

Registry &registry() {
	static Registry r;
	return r;
}

long long address(const void *p) { return static_cast<long long>(reinterpret_cast<intptr_t>(p)); }

dtNavMesh *Registered(dtNavMesh *mesh) {
	if (mesh) {
		std::lock_guard<std::mutex> hold(registry().lock);
		registry().meshes.insert(mesh);
	}
	return mesh;
}

// The subject is what the messages name the call by: "function X" or "method X of Crowd".
void RequireLiveMesh(const dtNavMesh *mesh, int arg, const char *subject) {
	if (!IsLiveNavMesh(mesh))
		refuse("incorrect value %lld for argument %d to %s, expected a live NavMesh", address(mesh), arg, subject);
}

void RequireLiveQuery(const dtNavMeshQuery *query, int arg, const char *subject) {
	std::lock_guard<std::mutex> hold(registry().lock);
	const auto found = registry().queries.find(query);
	if (found == registry().queries.end())
		refuse("incorrect value %lld for argument %d to %s, expected a live NavMeshQuery", address(query), arg,
		       subject);
	if (!registry().meshes.count(found->second))
		refuse("incorrect value %lld for argument %d to %s, expected a NavMeshQuery of a live NavMesh", address(query),
		       arg, subject);
}

// dtCrowd::init makes its own query last, so a crowd has one only after an Init that succeeded.
const dtNavMesh *CrowdMesh(const dtCrowd &crowd) {
	const dtNavMeshQuery *query = crowd.getNavMeshQuery();
	return query ? query->getAttachedNavMesh() : nullptr;
}

// True for an initialised crowd, whose mesh must still live; false for one never initialised.
bool RequireUsableCrowd(const dtCrowd &crowd, const char *method) {
	const dtNavMesh *mesh = CrowdMesh(crowd);
	if (!mesh)
		return false;
	if (!IsLiveNavMesh(mesh))
		refuse("incorrect value %lld for argument 0 to method %s of Crowd, expected a live NavMesh", address(mesh),
		       method);
	return true;
}

bool IsFinite(const Vec3 &v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Why DetourCrowd cannot take these settings in a crowd with that grid; empty when it can. Its proximity grid
// has cells of 3 x maxAgentRadius (init keeps no other trace of the radius) and an update visits every cell an
// agent's radius and collision query range reach, so the radius is bounded by maxAgentRadius and both ranges by
// kMaxAgentRangeInRadii of it.
std::string AgentSettingsRefusal(const dtCrowdAgentParams &params, const dtProximityGrid &grid) {
	for (float v : {params.radius, params.height, params.maxAcceleration, params.maxSpeed, params.collisionQueryRange,
	                params.pathOptimizationRange, params.separationWeight})
		if (!std::isfinite(v))
			return "AddAgent: agent settings that are not finite numbers are refused";
	const float cell = grid.getCellSize(), max_radius = cell / 3;
	if (params.radius * 3 > cell)
		return format("AddAgent: the agent's radius %1 is above the crowd's maxAgentRadius %2")
		    .arg(params.radius)
		    .arg(max_radius)
		    .text;
	for (const auto &[range, name] : {std::pair{params.collisionQueryRange, "collision query range"},
	                                  std::pair{params.pathOptimizationRange, "path optimisation range"}})
		if (range * 3 > kMaxAgentRangeInRadii * cell)
			return format("AddAgent: the agent's %1 %2 is above %3 times the crowd's maxAgentRadius %4")
			    .arg(name)
			    .arg(range)
			    .arg(int(kMaxAgentRangeInRadii))
			    .arg(max_radius)
			    .text;
	return {};
}

} // namespace

bool IsLiveNavMesh(const dtNavMesh *mesh) {
	std::lock_guard<std::mutex> hold(registry().lock);
	return registry().meshes.count(mesh) != 0;
}

bool IsLiveNavMeshQuery(const dtNavMeshQuery *query) {
	std::lock_guard<std::mutex> hold(registry().lock);
	return registry().queries.count(query) != 0;
}

dtNavMesh *LoadNavMeshFromFile(const char *path) { return Registered(qv::LoadNavMeshFromFile(path)); }
dtNavMesh *LoadNavMeshFromAssets(const char *name) { return Registered(qv::LoadNavMeshFromAssets(name)); }

void DestroyNavMesh(dtNavMesh *mesh) {
	if (!mesh)
		return;
	{
		std::lock_guard<std::mutex> hold(registry().lock);
		if (!registry().meshes.erase(mesh))
			refuse("incorrect value %lld for argument 1 to function DestroyNavMesh, expected a live NavMesh",
			       address(mesh));
	}
	qv::DestroyNavMesh(mesh);
}

dtNavMeshQuery *CreateNavMeshQuery(dtNavMesh *mesh) {
	RequireLiveMesh(mesh, 1, "function CreateNavMeshQuery");
	dtNavMeshQuery *query = qv::CreateNavMeshQuery(mesh);
	if (query) {
		std::lock_guard<std::mutex> hold(registry().lock);
		registry().queries[query] = mesh;
	}
	return query;
}

// A query refers to its mesh only while it searches, so releasing it needs no live mesh.
void DestroyNavMeshQuery(dtNavMeshQuery *query) {
	if (!query)
		return;
	{
		std::lock_guard<std::mutex> hold(registry().lock);
		if (!registry().queries.erase(query))
			refuse("incorrect value %lld for argument 1 to function DestroyNavMeshQuery, expected a live NavMeshQuery",
			       address(query));
	}
	qv::DestroyNavMeshQuery(query);
}

std::vector<Vec3> FindNavigationPathTo(dtNavMeshQuery *query, const Vec3 &from, const Vec3 &to) {
	RequireLiveQuery(query, 1, "function FindNavigationPathTo");
	return qv::FindNavigationPathTo(query, from, to);
}

void DrawNavMesh(dtNavMesh *mesh, uint16_t view_id, const bgfx::VertexLayout &vtx_decl, bgfx::ProgramHandle prg,
                 const std::vector<UniformSetValue> &values, const std::vector<UniformSetTexture> &textures,
                 RenderState state) {
	RequireLiveMesh(mesh, 1, "function DrawNavMesh");
	qv::DrawNavMesh(mesh, view_id, vtx_decl, prg, values, textures, state);
}

dtCrowdAgentParams ConfigureCrowdAgent(float radius, float height, float max_acceleration, float max_speed,
                                       float collision_query_range, float path_optimization_range,
                                       float separation_weight) {
	dtCrowdAgentParams params{};
	params.radius = radius;
	params.height = height;
	params.maxAcceleration = max_acceleration;
	params.maxSpeed = max_speed;
	params.collisionQueryRange = collision_query_range;
	params.pathOptimizationRange = path_optimization_range;
	params.separationWeight = separation_weight;
	params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION |
	                     DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO;
	params.obstacleAvoidanceType = 0;
	params.queryFilterType = 0;
	params.userData = nullptr;
	return params;
}

bool InitCrowd(dtCrowd &crowd, int max_agent, float max_agent_radius, dtNavMesh *mesh) {
	RequireLiveMesh(mesh, 3, "method Init of Crowd");
	// The grid is sized max_agent * 4 and indexes agents in 16 bits; a radius sets its cell size.
	const bool sized = max_agent >= 1 && max_agent <= 0xffff && std::isfinite(max_agent_radius) && max_agent_radius > 0;
	if (sized && crowd.init(max_agent, max_agent_radius, mesh))
		return true;
	// A failed init keeps the agent count it was given over what it could not allocate: start afresh.
	crowd.~dtCrowd();
	new (&crowd) dtCrowd();
	return false;
}

void UpdateCrowd(dtCrowd &crowd, float dt) {
	// Before Init the crowd has no proximity grid to update. DetourCrowd integrates any step it is given: one that
	// is not finite or runs backwards is no time to steer over.
	if (RequireUsableCrowd(crowd, "Update") && std::isfinite(dt) && dt >= 0)
		crowd.update(dt, nullptr);
}

int AddCrowdAgent(dtCrowd &crowd, const Vec3 &pos, const dtCrowdAgentParams &params) {
	if (!RequireUsableCrowd(crowd, "AddAgent") || !IsFinite(pos))
		return -1;
	if (const std::string refusal = AgentSettingsRefusal(params, *crowd.getGrid()); !refusal.empty()) {
		warn(refusal.c_str());
		return -1;
	}
	return crowd.addAgent(&pos.x, &params);
}

void RemoveCrowdAgent(dtCrowd &crowd, int idx) {
	if (idx >= 0 && idx < crowd.getAgentCount())
		crowd.removeAgent(idx);
}

dtCrowdAgent *GetEditableCrowdAgent(dtCrowd &crowd, int idx) {
	return idx >= 0 && idx < crowd.getAgentCount() ? crowd.getEditableAgent(idx) : nullptr;
}

bool RequestCrowdMoveTarget(dtCrowd &crowd, int idx, const Vec3 &pos, dtNavMeshQuery *query) {
	RequireLiveQuery(query, 3, "method RequestMoveTarget of Crowd");
	RequireUsableCrowd(crowd, "RequestMoveTarget");
	const dtPolyRef ref = FindNearestPolygon(*query, pos, AnyPolygonFilter());
	return crowd.requestMoveTarget(idx, ref, &pos.x);
}

bool IsAgentOfCrowd(const dtCrowd &crowd, const dtCrowdAgent *agent) {
	const int count = crowd.getAgentCount();
	if (count <= 0)
		return false;
	const dtCrowdAgent *first = const_cast<dtCrowd &>(crowd).getEditableAgent(0);
	if (!first)
		return false;
	// A slot boundary of the array: an old array overlapping the new one at another offset is refused too.
	const uintptr_t at = reinterpret_cast<uintptr_t>(agent), base = reinterpret_cast<uintptr_t>(first);
	return at >= base && at < base + sizeof(dtCrowdAgent) * size_t(count) && (at - base) % sizeof(dtCrowdAgent) == 0;
}

void SetCrowdAgentPos(dtCrowdAgent &agent, const Vec3 &pos) {
	dtVcopy(agent.npos, &pos.x);
	dtVset(agent.vel, 0, 0, 0);
	dtVset(agent.dvel, 0, 0, 0);
}

Vec3 GetCrowdAgentPos(const dtCrowdAgent &agent) { return {agent.npos[0], agent.npos[1], agent.npos[2]}; }
Vec3 GetCrowdAgentVel(const dtCrowdAgent &agent) { return {agent.vel[0], agent.vel[1], agent.vel[2]}; }

} // namespace qv::bind
