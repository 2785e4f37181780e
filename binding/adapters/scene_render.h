// A scene submitted to the forward pipeline in the forms scripts call it.
#pragma once

#include <vector>

#include "binding/adapters/imgui_guard.h"
#include "engine/forward/scene_forward_pipeline.h"
#include "engine/scene/debugger.h"

namespace qv::bind {

// The entry of one pass; any integer names one (its low three bits), so no read goes past the array.
inline uint16_t GetSceneForwardPipelinePassViewId(const SceneForwardPipelinePassViewId &views,
                                                  SceneForwardPipelinePass pass) {
	return views[static_cast<unsigned>(pass) & 7];
}

inline std::vector<ForwardPipelineLight> GetSceneForwardPipelineLights(const Scene &scene) {
	std::vector<ForwardPipelineLight> lights;
	qv::GetSceneForwardPipelineLights(scene, lights);
	return lights;
}

// A window of the current Dear ImGui frame, refused as every ImGui* function is outside one; its name as
// ImGuiBegin takes it.
inline void DebugSceneExplorer(Scene &scene, const char *name) {
	ImGuiRequireFrame("DebugSceneExplorer");
	ImGuiCheckWindowName("DebugSceneExplorer", name, 0, 2);
	qv::DebugSceneExplorer(scene, name, nullptr);
}

} // namespace qv::bind
