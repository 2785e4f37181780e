/*
 * Keeps two separate lists of holder and release function pairs, one for compute buffers and one
 * for splats, in registration order. The public functions only choose the list, and shared helpers
 * do the searching and calling. The two release passes differ: the compute one checks the renderer
 * and forgets its holders, the splat one does neither.
 */
#include "engine/render/kit_resource_registry.h"

#include <algorithm>
#include <vector>

#include "engine/render/render_init.h"

namespace qv {

namespace {

struct Holder {
	void *holder;
	KitResourceRelease release;
};

std::vector<Holder> compute_holders;
std::vector<Holder> splat_holders;

void Register(std::vector<Holder> &holders, void *holder, KitResourceRelease release) {
	if (!holder || !release)
		return;
	// A holder has at most one entry per list: registering it again swaps the function and keeps
	// its place in the order.
	auto found = std::find_if(holders.begin(), holders.end(), [&](const Holder &h) { return h.holder == holder; });
	if (found != holders.end())
		found->release = release;
	else
		holders.push_back({holder, release});
}

void Unregister(std::vector<Holder> &holders, void *holder) {
	std::erase_if(holders, [&](const Holder &h) { return h.holder == holder; });
}

// A release may unregister its holder: run them over a copy.
void ReleaseAll(const std::vector<Holder> &holders) {
	const std::vector<Holder> taken = holders;
	for (const Holder &h : taken)
		h.release(h.holder);
}

} // namespace

void RegisterComputeResource(void *holder, KitResourceRelease release) { Register(compute_holders, holder, release); }
void UnregisterComputeResource(void *holder) { Unregister(compute_holders, holder); }
void RegisterGaussianSplatResource(void *holder, KitResourceRelease release) {
	Register(splat_holders, holder, release);
}
void UnregisterGaussianSplatResource(void *holder) { Unregister(splat_holders, holder); }

void ReleaseComputeResources() {
	if (IsRenderUp())
		ReleaseAll(compute_holders);
	// Cleared even when the renderer is down, so a later unregister of these holders simply erases
	// nothing.
	compute_holders.clear();
}

// A second call runs the same functions again, so they must accept a holder already released.
void ReleaseGaussianSplatResources() { ReleaseAll(splat_holders); }

} // namespace qv
