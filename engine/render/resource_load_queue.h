// Load queues: loaders hand out cache references at once, backed by placeholders, and the real loads run
// later, front first, inside processing calls bounded by a time budget. A placeholder is filled in place, so
// the reference handed out never changes. Rendering thread only.
#pragma once

#include <cstddef>

#include "engine/render/pipeline_resources.h"
#include "foundation/io.h"
#include "foundation/time.h"

namespace qv {

// do_not_load: only reserves the name (flags 0, no texture). Otherwise a cached name gives its reference; a
// new one gets the flags of its meta sidecar (read with messages whatever silent says) and is loaded now
// through the texture cache, or queued behind a placeholder with those flags.
TextureRef SkipLoadOrQueueTextureLoad(const Reader &reader, const ReadProvider &provider, const char *name,
                                      PipelineResources &resources, bool queue_load, bool do_not_load, bool silent);
// A cached name gives its reference, nothing queued; a new one is queued with the given flags, no sidecar read.
TextureRef QueueLoadTexture(const Reader &reader, const ReadProvider &provider, const char *name, uint64_t flags,
                            PipelineResources &resources);
TextureRef QueueLoadTextureFromFile(const char *path, uint64_t flags, PipelineResources &resources);
TextureRef QueueLoadTextureFromAssets(const char *name, uint64_t flags, PipelineResources &resources);

// do_not_load: only reserves the name with an empty model. Otherwise a cached name gives its reference; a new
// one is queued, or loaded now through the model cache.
ModelRef SkipLoadOrQueueModelLoad(const Reader &reader, const ReadProvider &provider, const char *name,
                                  PipelineResources &resources, bool queue_load, bool do_not_load, bool silent);
// A cached name gives its reference; a new one is queued behind an empty model.
ModelRef QueueLoadModel(const Reader &reader, const ReadProvider &provider, const char *name,
                        PipelineResources &resources);
ModelRef QueueLoadModelFromFile(const char *path, PipelineResources &resources);
ModelRef QueueLoadModelFromAssets(const char *name, PipelineResources &resources);

// Each takes entries front first until t_budget nanoseconds have passed since its start, checked after each
// entry: a non-empty queue gives at least one entry per call. An entry whose cache entry was destroyed is
// dropped unloaded, and counted. Returns the number of entries taken.
size_t ProcessTextureLoadQueue(PipelineResources &resources, time_ns t_budget = 4000000, bool silent = false);
size_t ProcessModelLoadQueue(PipelineResources &resources, time_ns t_budget = 4000000, bool silent = false);
// The model queue, then the texture queue, each with the whole budget.
size_t ProcessLoadQueues(PipelineResources &resources, time_ns t_budget = 4000000, bool silent = false);

// Entries in both queues, those of destroyed cache entries included.
size_t GetQueuedResourceCount(const PipelineResources &resources);

} // namespace qv
