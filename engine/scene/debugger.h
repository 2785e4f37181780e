// The scene explorer: a Dear ImGui window showing a scene as a tree of its root nodes and their children, with
// flags, transforms and the content of instances down to the tracks of each clip. It inspects only: its one
// action is a button that pauses or resumes the engine clock.
#pragma once

namespace qv {

class Scene;

// Whether the explorer's button last paused the clock.
extern bool g_pause_clock;

// Draws the window titled name; call it between the start and the end of a Dear ImGui frame, once per frame
// while the window should show. open is the window's close flag and may be null.
void DebugSceneExplorer(Scene &scene, const char *name, bool *open);

} // namespace qv
