/*
 * Seats connected controllers in sixteen fixed slots and turns their profiles into GamepadState
 * values. Starting the back end creates the slot table and registers a reader for each slot and
 * one for "default"; while the table is absent, refreshing does nothing and slot reads report no
 * controller. The registered readers refresh the slots from the connected list before they read,
 * so a change in that list shows at the next read without any event. Shutting down gives "default"
 * back to the fallback reader, if there is one, and restores the background monitoring setting.
 */
#include "platform/glfw/gamecontroller.h"

#include <algorithm>
#include <string>
#include <utility>

namespace qv {

static std::vector<std::shared_ptr<GameController>> connected_controllers;
static bool should_monitor_background_events = false;

void SetConnectedGameControllers(std::vector<std::shared_ptr<GameController>> controllers) {
	connected_controllers = std::move(controllers);
}
bool GetShouldMonitorBackgroundEvents() { return should_monitor_background_events; }
void SetShouldMonitorBackgroundEvents(bool monitor) { should_monitor_background_events = monitor; }

constexpr int slot_count = 16;

// Present only while the back end runs; a null entry is a free slot. The slots keep their controllers alive.
static std::unique_ptr<std::array<std::shared_ptr<GameController>, slot_count>> slots;
// Serves "default" while no slot is connected, and is registered under that name again at
// shutdown. May be null.
static GamepadReader fallback_reader = nullptr;
static bool saved_monitoring = false;

// Start and shutdown both build the name here, so the readers removed are the ones added. Slot 3
// gives "gamecontroller_slot_3".
static std::string SlotReaderName(int slot) { return "gamecontroller_slot_" + std::to_string(slot); }

// A reader is called without arguments, so the slot number has to be part of the function: this
// expands to one ReadNativeGamepad instance per index, with entry N reading slot N.
template <int... N>
constexpr std::array<GamepadReader, sizeof...(N)> MakeNativeReaders(std::integer_sequence<int, N...>) {
	return {ReadNativeGamepad<N>...};
}
static constexpr auto native_readers = MakeNativeReaders(std::make_integer_sequence<int, slot_count>());

GamepadState ReadGameControllerProfile(const ExtendedGamepadProfile *profile) {
	GamepadState state;
	if (!profile) {
		// Triggers rest at -1; 0 would read as pulled halfway.
		state.axes[GA_LeftTrigger] = state.axes[GA_RightTrigger] = -1.f;
		return state;
	}
	const ExtendedGamepadProfile &p = *profile;
	state.connected = true;
	state.axes[GA_LeftX] = p.left_thumbstick.x_axis;
	state.axes[GA_LeftY] = -p.left_thumbstick.y_axis; // pushed up reads -1
	state.axes[GA_RightX] = p.right_thumbstick.x_axis;
	state.axes[GA_RightY] = -p.right_thumbstick.y_axis;
	// Stretches [0, 1] to [-1, 1]: released 0 gives -1, and 0.25 gives -0.5.
	state.axes[GA_LeftTrigger] = p.left_trigger * 2.f - 1.f;
	state.axes[GA_RightTrigger] = p.right_trigger * 2.f - 1.f;
	const std::pair<GamepadButton, bool> buttons[] = {
	    {GB_ButtonA, p.button_a},
	    {GB_ButtonB, p.button_b},
	    {GB_ButtonX, p.button_x},
	    {GB_ButtonY, p.button_y},
	    {GB_LeftBumper, p.left_shoulder},
	    {GB_RightBumper, p.right_shoulder},
	    {GB_Back, p.button_options},
	    {GB_Start, p.button_menu},
	    {GB_Guide, p.button_home},
	    {GB_LeftThumb, p.left_thumbstick_button},
	    {GB_RightThumb, p.right_thumbstick_button},
	    {GB_DPadUp, p.dpad.up},
	    {GB_DPadRight, p.dpad.right},
	    {GB_DPadDown, p.dpad.down},
	    {GB_DPadLeft, p.dpad.left},
	};
	for (const auto &[button, pressed] : buttons)
		state.button[button] = pressed;
	return state;
}

void RefreshControllerSlots() {
	if (!slots)
		return;
	const auto &controllers = connected_controllers;
	// Compares pointers, so a controller that returns as a new object counts as a new one.
	auto is_connected = [&](const std::shared_ptr<GameController> &c) {
		return std::find(controllers.begin(), controllers.end(), c) != controllers.end();
	};
	// Slots are freed before any are filled, so a newcomer can take a place vacated in the same
	// refresh. If the controller in slot 0 leaves, the one in slot 1 stays there and the next
	// newcomer gets slot 0.
	for (auto &slot : *slots)
		if (slot && !is_connected(slot))
			slot.reset(); // a disconnected controller frees its slot
	for (const auto &controller : controllers) {
		if (!controller || !controller->has_extended_gamepad)
			continue;
		// Without this test each refresh would seat the same controller once more.
		if (std::find(slots->begin(), slots->end(), controller) != slots->end())
			continue;
		auto free_slot = std::find(slots->begin(), slots->end(), nullptr);
		if (free_slot != slots->end())
			*free_slot = controller; // else it waits for the next refresh
	}
}

GamepadState ReadControllerSlot(int slot) {
	if (!slots || slot < 0 || slot >= slot_count || !(*slots)[slot])
		return ReadGameControllerProfile(nullptr);
	const GameController &controller = *(*slots)[slot];
	// The flag is tested again because it can change after the controller was given its slot.
	return ReadGameControllerProfile(controller.has_extended_gamepad ? &controller.extended_gamepad : nullptr);
}

GamepadState ReadDefaultGamepad() {
	RefreshControllerSlots();
	for (int slot = 0; slot < slot_count; ++slot) {
		GamepadState state = ReadControllerSlot(slot);
		if (state.connected)
			return state;
	}
	return fallback_reader ? fallback_reader() : GamepadState{};
}

void InitGameControllerInput(GamepadReader fallback) {
	// A second start must not get further: it would save the monitoring value the first start had
	// set, and the original would be lost.
	if (slots)
		return;
	slots = std::make_unique<std::array<std::shared_ptr<GameController>, slot_count>>();
	for (int slot = 0; slot < slot_count; ++slot)
		AddGamepadReader(SlotReaderName(slot).c_str(), native_readers[slot]);
	fallback_reader = fallback;
	// Read before the next line overwrites it.
	saved_monitoring = GetShouldMonitorBackgroundEvents();
	SetShouldMonitorBackgroundEvents(true);
	AddGamepadReader("default", ReadDefaultGamepad);
	RefreshControllerSlots();
}

void ShutdownGameControllerInput() {
	if (!slots)
		return;
	for (int slot = 0; slot < slot_count; ++slot)
		RemoveGamepadReader(SlotReaderName(slot).c_str());
	if (fallback_reader)
		AddGamepadReader("default", fallback_reader);
	else
		RemoveGamepadReader("default");
	SetShouldMonitorBackgroundEvents(saved_monitoring);
	// Releases the controllers and marks the back end as stopped, so that it can be started again.
	slots.reset();
	fallback_reader = nullptr;
}

} // namespace qv
