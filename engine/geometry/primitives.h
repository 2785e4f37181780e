// Ready-to-draw models of simple solids for a vertex layout: box, UV sphere, subdivided plane, capped cylinder,
// cone and capsule. Y is up; a point at angle phi around Y and radius rho is (rho cos phi, y, rho sin phi).
#pragma once

#include <bgfx/bgfx.h>

#include "engine/geometry/model_builder.h"
#include "engine/render/model.h"

namespace qv {

// One display list, material 0, 32-bit indices in the builder's order (no optimisation); an empty solid gives
// a model without display lists.
Model CreateCubeModel(const bgfx::VertexLayout &decl, float x, float y, float z);
Model CreateSphereModel(const bgfx::VertexLayout &decl, float radius, int subdiv_x, int subdiv_y);
Model CreatePlaneModel(const bgfx::VertexLayout &decl, float width, float length, int subdiv_x, int subdiv_z);
Model CreateCylinderModel(const bgfx::VertexLayout &decl, float radius, float height, int subdiv_x);
Model CreateConeModel(const bgfx::VertexLayout &decl, float radius, float height, int subdiv_x);
Model CreateCapsuleModel(const bgfx::VertexLayout &decl, float radius, float height, int subdiv_x, int subdiv_y);

// The builders behind the models: the solid's vertices and faces in the first list, ended with material 0.
ModelBuilder BuildCube(float x, float y, float z);
// subdiv_x + 1 rings of subdiv_y segments between the poles.
ModelBuilder BuildSphere(float radius, int subdiv_x, int subdiv_y);
// subdiv_x columns by subdiv_z rows in the plane y = 0; empty unless both are above 0.
ModelBuilder BuildPlane(float width, float length, int subdiv_x, int subdiv_z);
// At least 3 segments.
ModelBuilder BuildCylinder(float radius, float height, int subdiv_x);
ModelBuilder BuildCone(float radius, float height, int subdiv_x);
// At least 3 segments and 1 latitude step; with a height of 0 or less, the sphere of those counts.
ModelBuilder BuildCapsule(float radius, float height, int subdiv_x, int subdiv_y);

} // namespace qv
