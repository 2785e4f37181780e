/*
 * Defers texture and model loads so that a reference can be handed out before any data is read. A
 * request first looks the name up in the resource cache; a new name gets a placeholder there and
 * an entry at the back of the matching queue. The processing calls take entries from the front,
 * get the name back from the reference, load, and write the result into the placeholder's slot
 * with its info record beside it. Both halves share the caches and queues in PipelineResources, so
 * they must be given the same one.
 */
#include "engine/render/resource_load_queue.h"

#include <string>

#include "engine/render/model_file.h"
#include "engine/render/resource_meta.h"
#include "engine/render/texture.h"
#include "foundation/assets.h"
#include "foundation/file.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/profiler.h"
#include "foundation/string.h"

namespace qv {

namespace {

// The loop both queues share: front first, the clock read only after an entry is done.
template <typename Load, typename TakeFn>
size_t ProcessQueue(std::deque<Load> &queue, time_ns t_budget, TakeFn take) {
	// The budget decides whether another entry starts, not how long one runs. With 4000000 ns and
	// entries of 3 ms each, the check sees 3 ms and goes on, then sees 6 ms and stops: two taken,
	// 2 ms over. A zero budget still takes one entry.
	const time_ns start = time_now();
	size_t count = 0;
	while (!queue.empty()) {
		const Load load = queue.front(); // a copy: the load may queue more
		queue.pop_front();
		take(load);
		++count;
		if (time_now() - start >= t_budget)
			break;
	}
	return count;
}

} // namespace

TextureRef SkipLoadOrQueueTextureLoad(const Reader &reader, const ReadProvider &provider, const char *name,
                                      PipelineResources &resources, bool queue_load, bool do_not_load, bool silent) {
	name = or_empty(name);
	// Add gives a known name its existing reference, so a texture already loaded stays as it is. A
	// name reserved here counts as cached: later requests get this reference and queue nothing.
	if (do_not_load)
		return resources.textures.Add(name, Texture{0, BGFX_INVALID_HANDLE});
	if (const TextureRef ref = resources.textures.Has(name); ref != InvalidTextureRef)
		return ref;
	const uint64_t flags = LoadTextureMeta(reader, provider, name, false);
	return queue_load ? QueueLoadTexture(reader, provider, name, flags, resources)
	                  : LoadTexture(reader, provider, name, flags, resources, silent);
}

TextureRef QueueLoadTexture(const Reader &reader, const ReadProvider &provider, const char *name, uint64_t flags,
                            PipelineResources &resources) {
	name = or_empty(name);
	if (const TextureRef ref = resources.textures.Has(name); ref != InvalidTextureRef)
		return ref;
	// The flags wait in the placeholder, since the queue entry is given only reader, provider and
	// reference; processing reads them back from the slot.
	const TextureRef ref = resources.textures.Add(name, Texture{flags, BGFX_INVALID_HANDLE});
	resources.texture_loads.push_back({reader, provider, ref});
	return ref;
}

TextureRef QueueLoadTextureFromFile(const char *path, uint64_t flags, PipelineResources &resources) {
	// The path is the cache name, in the same cache as asset names: a name already added from
	// assets gives that reference and no file is queued.
	return QueueLoadTexture(g_file_reader, g_file_read_provider, path, flags, resources);
}

TextureRef QueueLoadTextureFromAssets(const char *name, uint64_t flags, PipelineResources &resources) {
	return QueueLoadTexture(g_assets_reader, g_assets_read_provider, name, flags, resources);
}

ModelRef SkipLoadOrQueueModelLoad(const Reader &reader, const ReadProvider &provider, const char *name,
                                  PipelineResources &resources, bool queue_load, bool do_not_load, bool silent) {
	name = or_empty(name);
	if (do_not_load)
		return resources.models.Add(name, Model{});
	if (const ModelRef ref = resources.models.Has(name); ref != InvalidModelRef)
		return ref;
	return queue_load ? QueueLoadModel(reader, provider, name, resources)
	                  : LoadModel(reader, provider, name, resources, silent);
}

ModelRef QueueLoadModel(const Reader &reader, const ReadProvider &provider, const char *name,
                        PipelineResources &resources) {
	name = or_empty(name);
	if (const ModelRef ref = resources.models.Has(name); ref != InvalidModelRef)
		return ref;
	const ModelRef ref = resources.models.Add(name, Model{});
	resources.model_loads.push_back({reader, provider, ref});
	return ref;
}

ModelRef QueueLoadModelFromFile(const char *path, PipelineResources &resources) {
	return QueueLoadModel(g_file_reader, g_file_read_provider, path, resources);
}

ModelRef QueueLoadModelFromAssets(const char *name, PipelineResources &resources) {
	return QueueLoadModel(g_assets_reader, g_assets_read_provider, name, resources);
}

size_t ProcessModelLoadQueue(PipelineResources &resources, time_ns t_budget, bool silent) {
	ProfilerPerfSection section("ProcessModelLoadQueue");
	return ProcessQueue(resources.model_loads, t_budget, [&](const ModelLoad &load) {
		// Destroy hands the slot on with the next generation, so an entry queued for generation 0
		// does not match a newer model of generation 1 in that slot and leaves it alone.
		if (!resources.models.IsValid(load.ref))
			return;
		const std::string name = resources.models.GetName(load.ref);
		if (!silent)
			debug(format("Queued model load '%1'").arg(name).c_str());
		ModelInfo info; // default layout, no triangles
		const Handle h = load.read_provider.open(name.c_str(), silent);
		Model model = LoadModel(load.reader, h, name.c_str(), &info, silent);
		// Written straight to the slot, not through Update, which would run the destroy callback
		// on the empty placeholder.
		resources.models.GetBySlot(load.ref.ref.idx) = std::move(model);
		resources.model_infos.insert_or_assign(load.ref.ref, info);
		load.read_provider.close(h);
	});
}

size_t ProcessTextureLoadQueue(PipelineResources &resources, time_ns t_budget, bool silent) {
	ProfilerPerfSection section("ProcessTextureLoadQueue");
	return ProcessQueue(resources.texture_loads, t_budget, [&](const TextureLoad &load) {
		if (!resources.textures.IsValid(load.ref))
			return;
		const std::string name = resources.textures.GetName(load.ref);
		debug(format("Queued texture load '%1'").arg(name).c_str()); // whatever silent says
		Texture &placeholder = resources.textures.GetBySlot(load.ref.ref.idx);
		bgfx::TextureInfo info = {}; // what a load that decoded nothing records
		// The placeholder has no kit texture to release: overwritten in place, the reference stays.
		placeholder = LoadTexture(load.reader, load.read_provider, name.c_str(), placeholder.flags, &info, nullptr, silent);
		resources.texture_infos.insert_or_assign(load.ref.ref, info);
	});
}

size_t ProcessLoadQueues(PipelineResources &resources, time_ns t_budget, bool silent) {
	ProfilerPerfSection section("ProcessLoadQueues");
	// Each queue measures from its own start: with the default 4000000 ns the two together may
	// take about 8 ms, plus the overrun of the last entry in each.
	const size_t models = ProcessModelLoadQueue(resources, t_budget, silent);
	return models + ProcessTextureLoadQueue(resources, t_budget, silent);
}

size_t GetQueuedResourceCount(const PipelineResources &resources) {
	return resources.model_loads.size() + resources.texture_loads.size();
}

} // namespace qv
