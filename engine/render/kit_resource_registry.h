// Kit objects owned by the layers above the render core (compute buffers, Gaussian splats) that must go back
// to the kit before it stops. Those layers register each live holder with the function that releases its
// kit objects, and unregister it when it dies; RenderShutdown runs the releases while the kit is still up.
// Rendering thread only.
#pragma once

namespace qv {

using KitResourceRelease = void (*)(void *holder);

void RegisterComputeResource(void *holder, KitResourceRelease release);
void UnregisterComputeResource(void *holder);
void RegisterGaussianSplatResource(void *holder, KitResourceRelease release);
void UnregisterGaussianSplatResource(void *holder);

// Releases every registered compute holder (only while the renderer is up) and empties the registry.
void ReleaseComputeResources();
// Releases every registered splat holder; the holders stay registered until they die.
void ReleaseGaussianSplatResources();

} // namespace qv
