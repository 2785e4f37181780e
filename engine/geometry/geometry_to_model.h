// Editable geometry to render data: its polygons triangulated material by material into a model builder (lists
// of skinned meshes split so that none needs more than 32 bones), the vertex layout its arrays call for, and
// the GPU model or the model file made from them.
#pragma once

#include <vector>

#include <bgfx/bgfx.h>

#include "engine/geometry/geometry.h"
#include "engine/geometry/model_builder.h"
#include "engine/render/model.h"
#include "foundation/io.h"

namespace qv {

// The model file version written: 2.
int GetModelBinaryFormatVersion();

// Position, then normal, tangent and bitangent, colour 0, each present uv set, bone indices and weights, each
// only when its array is not empty; begun for the Noop renderer.
bgfx::VertexLayout GetGeometryVertexDeclaration(const Geometry &geo);

// Adds the geometry's triangles, each polygon's winding reversed, one or more lists per material. A geometry
// that fails Validate, or whose skin is neither empty nor one record per vertex, adds nothing (the warnings
// say why). A polygon whose corners alone name more than 32 bones is skipped with a warning.
void GeometryToModelBuilder(const Geometry &geo, ModelBuilder &builder);

// The builder's model in the geometry's layout with the geometry's bind poses; empty for a geometry that
// cannot be converted.
Model GeometryToModel(const Geometry &geo, ModelOptimisationLevel level);

// A version 2 model file of the builder's lists packed into layout by Make, then the bind poses. False when
// the handle is not valid or a write comes up short.
bool SaveModelFile(const Writer &iw, const Handle &h, const ModelBuilder &builder, const bgfx::VertexLayout &layout,
                   const std::vector<Mat4> &bind_pose, ModelOptimisationLevel level);
// The model file of the geometry; false also when it cannot be converted.
bool SaveGeometryModel(const Writer &iw, const Handle &h, const Geometry &geo, ModelOptimisationLevel level);
// False, before the file is opened, for a geometry that cannot be converted; false when the file cannot be
// created or its bytes do not all reach it.
bool SaveGeometryModelToFile(const char *path, const Geometry &geo, ModelOptimisationLevel level);

} // namespace qv
