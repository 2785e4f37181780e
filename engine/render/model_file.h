// Reading the engine's model file ("QVFF", marker 0x20, versions 0 to 2) into kit buffers, directly or through
// the model cache of a resource store. The file is outside data: every size and count is checked against the
// bytes that remain, and every index against the vertices of its list, before anything is allocated or handed
// to the kit. Rendering thread only.
#pragma once

#include "engine/render/model.h"
#include "engine/render/pipeline_resources.h"
#include "foundation/io.h"

namespace qv {

// An empty model, info untouched, for a handle that is not valid or a file that is not a model of a known
// version. A list the kit refuses, damaged or cut short ends the read: the lists before it are kept, info is
// filled and the bind pose is not read. name is the text of every message and the kit debug name of the
// buffers. silent keeps the loader's own refusals and its success line out of the log, not the warnings about
// kit buffers that could not be made.
Model LoadModel(const Reader &ir, const Handle &h, const char *name, ModelInfo *info, bool silent);
Model LoadModelFromFile(const char *path, ModelInfo *info, bool silent);
Model LoadModelFromAssets(const char *name, ModelInfo *info, bool silent);

// The cached model of that name, or the one loaded now and added under it, also when the load failed: a name
// is read once until its entry is destroyed. The file is opened non-silently whatever silent says.
ModelRef LoadModel(const Reader &ir, const ReadProvider &ip, const char *name, PipelineResources &resources,
                   bool silent);
ModelRef LoadModelFromFile(const char *path, PipelineResources &resources, bool silent);
ModelRef LoadModelFromAssets(const char *name, PipelineResources &resources, bool silent);

} // namespace qv
