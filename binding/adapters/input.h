// Input calls whose script arguments the engine types differently.
#pragma once

#include "platform/glfw/input.h"

namespace qv::bind {

// A mouse button is a plain integer for scripts; the engine's test of its range reads any other as up.
inline bool Down(const Mouse &mouse, int button) { return mouse.Down(MouseButton(button)); }
inline bool Pressed(const Mouse &mouse, int button) { return mouse.Pressed(MouseButton(button)); }
inline bool Released(const Mouse &mouse, int button) { return mouse.Released(MouseButton(button)); }

} // namespace qv::bind
