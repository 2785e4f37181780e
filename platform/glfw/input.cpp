/*
 * Keeps one registry per kind of input device, a map from a name to plain functions, and answers a
 * read by looking the name up and calling what it finds. The Add functions fill the maps, the
 * Remove functions erase from them, and device objects reach them through the Read functions with
 * the name they hold. An unregistered name yields a default state rather than an error, so
 * registration has to come before the first useful read. Names become std::string keys for the
 * lookup and must not be null.
 */
#include "platform/glfw/input.h"

#include "foundation/log.h"

namespace qv {

std::map<std::string, KeyboardInterface> keyboards;

static std::map<std::string, MouseReader> mice;
static std::map<std::string, GamepadReader> gamepads;
static std::map<std::string, JoystickCallback> joysticks;
static std::map<std::string, VRControllerInterface> vr_controllers;
static std::map<std::string, VRGenericTrackerReader> vr_generic_trackers;

template <typename Entry> static std::vector<std::string> NamesOf(const std::map<std::string, Entry> &registry) {
	std::vector<std::string> names;
	names.reserve(registry.size());
	for (const auto &entry : registry)
		names.push_back(entry.first);
	return names;
}

// The registered entry, or null.
template <typename Entry> static const Entry *Find(const std::map<std::string, Entry> &registry, const char *name) {
	// The pointer stays good while other names come and go, since std::map keeps its nodes in
	// place; erasing this entry ends it.
	auto i = registry.find(name);
	return i != registry.end() ? &i->second : nullptr;
}

void AddMouseReader(const char *name, MouseReader reader) { mice[name] = reader; }
void RemoveMouseReader(const char *name) { mice.erase(name); }
std::vector<std::string> GetMouseNames() { return NamesOf(mice); }

MouseState ReadMouse(const char *name) {
	if (auto reader = Find(mice, name))
		return (*reader)();
	// Other unregistered names stay silent. InputInit registers "default", so its absence means
	// that start-up has not run or that the reader was removed.
	if (std::string(name) == "default")
		warn("Failed to read default mouse, was InputInit() called?");
	return {};
}

void AddKeyboardReader(const char *name, KeyboardState (*read)(), const char *(*get_key_name)(Key key)) {
	// Both functions are later called without a null test, so both must be real ones.
	keyboards[name] = {read, get_key_name};
}
void RemoveKeyboardReader(const char *name) { keyboards.erase(name); }
std::vector<std::string> GetKeyboardNames() { return NamesOf(keyboards); }

KeyboardState ReadKeyboard(const char *name) {
	if (auto keyboard = Find(keyboards, name))
		return keyboard->read();
	if (std::string(name) == "default")
		warn("Failed to read default keyboard, was InputInit() called?");
	return {};
}

const char *GetKeyName(Key key, const char *name) {
	auto keyboard = Find(keyboards, name);
	return keyboard ? keyboard->get_key_name(key) : nullptr;
}

void AddGamepadReader(const char *name, GamepadReader reader) { gamepads[name] = reader; }
void RemoveGamepadReader(const char *name) { gamepads.erase(name); }
std::vector<std::string> GetGamepadNames() { return NamesOf(gamepads); }

GamepadState ReadGamepad(const char *name) {
	auto reader = Find(gamepads, name);
	return reader ? (*reader)() : GamepadState{};
}

void AddJoystickReader(const char *name, JoystickState (*read)(), std::string (*get_device_name)()) {
	joysticks[name] = {read, get_device_name};
}
void RemoveJoystickReader(const char *name) { joysticks.erase(name); }
std::vector<std::string> GetJoystickNames() { return NamesOf(joysticks); }

JoystickState ReadJoystick(const char *name) {
	auto joystick = Find(joysticks, name);
	return joystick ? joystick->read() : JoystickState{};
}

std::string DeviceNameJoystick(const char *name) {
	auto joystick = Find(joysticks, name);
	return joystick ? joystick->get_device_name() : std::string();
}

// One entry per registered reader, in the order of GetJoystickNames, so an index means the same
// reader in both lists. A device registered under two names is listed twice: after InputInit,
// "default" and "joystick_slot_0" both stand for GLFW joystick 0.
std::vector<std::string> GetJoystickDeviceNames() {
	std::vector<std::string> names;
	for (const auto &entry : joysticks)
		names.push_back(entry.second.get_device_name());
	return names;
}

void AddVRControllerReader(const char *name, VRControllerState (*read)(), void (*send_haptic_pulse)(time_ns)) {
	vr_controllers[name] = {read, send_haptic_pulse};
}
void RemoveVRControllerReader(const char *name) { vr_controllers.erase(name); }
std::vector<std::string> GetVRControllerNames() { return NamesOf(vr_controllers); }

VRControllerState ReadVRController(const char *name) {
	auto controller = Find(vr_controllers, name);
	return controller ? controller->read() : VRControllerState{};
}

void SendVRControllerHapticPulse(time_ns duration, const char *name) {
	// A pulse for an unregistered name is dropped without a message.
	if (auto controller = Find(vr_controllers, name))
		controller->send_haptic_pulse(duration);
}

void AddVRGenericTrackerReader(const char *name, VRGenericTrackerReader reader) { vr_generic_trackers[name] = reader; }
void RemoveVRGenericTrackerReader(const char *name) { vr_generic_trackers.erase(name); }
std::vector<std::string> GetVRGenericTrackerNames() { return NamesOf(vr_generic_trackers); }

VRGenericTrackerState ReadVRGenericTracker(const char *name) {
	auto reader = Find(vr_generic_trackers, name);
	return reader ? (*reader)() : VRGenericTrackerState{};
}

} // namespace qv
