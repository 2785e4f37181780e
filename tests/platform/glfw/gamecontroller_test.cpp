/*
 * Feeds made-up controllers into the game controller input and checks which slot and which named
 * gamepad reader shows them. A test sets the list of connected controllers, then reads a gamepad
 * by name or refreshes the slots, and only after that looks at a slot directly. The reader names,
 * the controller list and the background-monitoring flag are shared by the whole process, so the
 * tests set them before starting and clean up after shutdown. The mapping from a profile to a
 * gamepad state is tested separately, without slots.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/glfw/gamecontroller.h"

using namespace qv;

namespace {

// The Guide button marks this state. No controller in the slot tests presses it, so seeing it on
// "default" proves that the fallback was read.
GamepadState Fallback() {
	GamepadState s;
	s.connected = true;
	s.button[GB_Guide] = true;
	return s;
}

// Returned as a shared pointer so that a test can go on changing the controller after connecting
// it.
std::shared_ptr<GameController> Controller(bool a_pressed) {
	auto c = std::make_shared<GameController>();
	c->extended_gamepad.button_a = a_pressed;
	return c;
}

class GameControllerTest : public ::testing::Test {
protected:
	void SetUp() override {
		// Off before the start, so a test can see that starting turns it on.
		SetShouldMonitorBackgroundEvents(false);
		SetConnectedGameControllers({});
		InitGameControllerInput(Fallback);
	}
	void TearDown() override {
		ShutdownGameControllerInput();
		SetConnectedGameControllers({});
		// Shutdown installs the fallback as "default", so this removal has to come after it; the
		// other way round the reader would stay for the next test.
		RemoveGamepadReader("default");
	}
};

// A released trigger rests at -1 and not at 0, because trigger axes run from -1 to 1. An all-zero
// state is therefore not a free slot.
bool IsFreeSlot(const GamepadState &s) {
	return !s.connected && s.button.none() && s.axes[GA_LeftX] == 0 && s.axes[GA_RightY] == 0 &&
	       s.axes[GA_LeftTrigger] == -1 && s.axes[GA_RightTrigger] == -1;
}

} // namespace

TEST_F(GameControllerTest, RegistersSlotsAndReplacesDefault) {
	const auto names = GetGamepadNames();
	// "default" and sixteen slots. The names are sorted as text, which puts slot_10 right after
	// slot_1 and slot_9 last.
	ASSERT_EQ(names.size(), 17u);
	EXPECT_EQ(names[0], "default");
	EXPECT_EQ(names[1], "gamecontroller_slot_0");
	EXPECT_EQ(names[2], "gamecontroller_slot_1");
	EXPECT_EQ(names[3], "gamecontroller_slot_10");
	EXPECT_EQ(names[16], "gamecontroller_slot_9");
	EXPECT_TRUE(GetShouldMonitorBackgroundEvents());

	// Nothing connected: free slots read released triggers, "default" reads the fallback.
	for (const auto &name : names)
		EXPECT_TRUE(name == "default" || IsFreeSlot(ReadGamepad(name.c_str()))) << name;
	EXPECT_TRUE(ReadGamepad("default").button[GB_Guide]);
}

TEST_F(GameControllerTest, ControllersKeepTheirSlots) {
	auto a = Controller(true), b = Controller(false);
	b->extended_gamepad.button_b = true;
	SetConnectedGameControllers({a, b});
	EXPECT_TRUE(ReadGamepad("gamecontroller_slot_0").button[GB_ButtonA]);
	EXPECT_TRUE(ReadGamepad("gamecontroller_slot_1").button[GB_ButtonB]);
	// "default" shows the occupied slot with the lowest number: A in slot 0 now, and B from slot 1
	// once A is gone.
	EXPECT_TRUE(ReadGamepad("default").button[GB_ButtonA]);

	// B is now first in the list but must stay in slot 1: a controller's place in the list does
	// not move it once it has a slot.
	SetConnectedGameControllers({b});
	EXPECT_TRUE(ReadGamepad("gamecontroller_slot_1").button[GB_ButtonB]); // the read frees slot 0
	EXPECT_TRUE(IsFreeSlot(ReadControllerSlot(0)));
	EXPECT_TRUE(ReadGamepad("default").button[GB_ButtonB]);

	SetConnectedGameControllers({b, a}); // A back, after B in the framework's order: the lowest free slot
	EXPECT_TRUE(ReadGamepad("gamecontroller_slot_0").button[GB_ButtonA]);
	EXPECT_TRUE(ReadControllerSlot(1).button[GB_ButtonB]);

	SetConnectedGameControllers({});
	// This read comes first because it updates the slots that the next two lines look at.
	EXPECT_TRUE(ReadGamepad("default").button[GB_Guide]); // the fallback again
	EXPECT_TRUE(IsFreeSlot(ReadControllerSlot(0)));
	EXPECT_TRUE(IsFreeSlot(ReadControllerSlot(1)));
}

TEST_F(GameControllerTest, ControllersWithoutAnExtendedProfile) {
	auto plain = Controller(true);
	plain->has_extended_gamepad = false;
	auto pad = Controller(true);
	SetConnectedGameControllers({plain, pad});
	// Had plain taken the slot, it would read as not connected, like a controller that has lost
	// its profile.
	EXPECT_TRUE(ReadGamepad("gamecontroller_slot_0").connected); // pad, not plain
	EXPECT_TRUE(IsFreeSlot(ReadControllerSlot(1)));

	// A controller that loses its profile keeps its slot and reads not connected.
	pad->has_extended_gamepad = false;
	EXPECT_TRUE(IsFreeSlot(ReadGamepad("gamecontroller_slot_0")));
	pad->has_extended_gamepad = true;
	EXPECT_TRUE(ReadGamepad("gamecontroller_slot_0").connected);
}

TEST_F(GameControllerTest, SeventeenthControllerWaitsForAFreeSlot) {
	std::vector<std::shared_ptr<GameController>> controllers;
	for (int i = 0; i < 17; ++i)
		controllers.push_back(Controller(false));
	// Only the last controller presses Y, so Y in a slot shows that it got in.
	controllers[16]->extended_gamepad.button_y = true;
	SetConnectedGameControllers(controllers);
	RefreshControllerSlots();
	for (int slot = 0; slot < 16; ++slot)
		EXPECT_FALSE(ReadControllerSlot(slot).button[GB_ButtonY]);

	// Slots were filled in list order, so removing index 5 frees slot 5, the one place the waiting
	// controller can take.
	controllers.erase(controllers.begin() + 5);
	SetConnectedGameControllers(controllers);
	RefreshControllerSlots();
	EXPECT_TRUE(ReadControllerSlot(5).button[GB_ButtonY]);
}

TEST(GameControllerProfile, Mapping) {
	ExtendedGamepadProfile p;
	// Stick y axes change sign, since up is positive in the profile and negative in the gamepad
	// state: 1 becomes -1 and -0.5 becomes 0.5. Triggers are stretched from 0..1 to -1..1 by 2t -
	// 1, so 0 gives -1 and 0.75 gives 0.5.
	p.left_thumbstick = {0.5f, 1.f};
	p.right_thumbstick = {-1.f, -0.5f};
	p.left_trigger = 0.f;
	p.right_trigger = 0.75f;
	GamepadState s = ReadGameControllerProfile(&p);
	EXPECT_TRUE(s.connected);
	EXPECT_EQ(s.axes[GA_LeftX], 0.5f);
	EXPECT_EQ(s.axes[GA_LeftY], -1.f); // pushed up
	EXPECT_EQ(s.axes[GA_RightX], -1.f);
	EXPECT_EQ(s.axes[GA_RightY], 0.5f);
	EXPECT_EQ(s.axes[GA_LeftTrigger], -1.f);
	EXPECT_EQ(s.axes[GA_RightTrigger], 0.5f);
	EXPECT_TRUE(s.button.none());
	p.right_trigger = 1.f;
	EXPECT_EQ(ReadGameControllerProfile(&p).axes[GA_RightTrigger], 1.f);

	const struct {
		bool ExtendedGamepadProfile::*element;
		GamepadButton button;
	} buttons[] = {
	    {&ExtendedGamepadProfile::button_a, GB_ButtonA},
	    {&ExtendedGamepadProfile::button_b, GB_ButtonB},
	    {&ExtendedGamepadProfile::button_x, GB_ButtonX},
	    {&ExtendedGamepadProfile::button_y, GB_ButtonY},
	    {&ExtendedGamepadProfile::left_shoulder, GB_LeftBumper},
	    {&ExtendedGamepadProfile::right_shoulder, GB_RightBumper},
	    {&ExtendedGamepadProfile::button_options, GB_Back},
	    {&ExtendedGamepadProfile::button_menu, GB_Start},
	    {&ExtendedGamepadProfile::button_home, GB_Guide},
	    {&ExtendedGamepadProfile::left_thumbstick_button, GB_LeftThumb},
	    {&ExtendedGamepadProfile::right_thumbstick_button, GB_RightThumb},
	};
	// A fresh profile has one input set at a time. The count of 1 catches an input that also sets
	// a second button, which the check of the expected button alone would miss.
	for (const auto &b : buttons) {
		ExtendedGamepadProfile one;
		one.*b.element = true;
		s = ReadGameControllerProfile(&one);
		EXPECT_EQ(s.button.count(), 1u);
		EXPECT_TRUE(s.button[b.button]) << b.button;
	}
	const struct {
		bool GameControllerDirectionPad::*element;
		GamepadButton button;
	} dpad[] = {{&GameControllerDirectionPad::up, GB_DPadUp},
	            {&GameControllerDirectionPad::right, GB_DPadRight},
	            {&GameControllerDirectionPad::down, GB_DPadDown},
	            {&GameControllerDirectionPad::left, GB_DPadLeft}};
	for (const auto &d : dpad) {
		ExtendedGamepadProfile one;
		one.dpad.*d.element = true;
		one.left_thumbstick.*d.element = true; // the sticks' direction buttons are not gamepad buttons
		s = ReadGameControllerProfile(&one);
		EXPECT_EQ(s.button.count(), 1u);
		EXPECT_TRUE(s.button[d.button]) << d.button;
	}
	// No profile at all reads like an empty slot, triggers at -1 included.
	EXPECT_TRUE(IsFreeSlot(ReadGameControllerProfile(nullptr)));
}

TEST(GameControllerLifecycle, StartOnceAndRestoreOnShutdown) {
	SetShouldMonitorBackgroundEvents(false);
	// This earlier reader does not come back after shutdown: the fallback takes its place, as the
	// Guide button shows further down.
	AddGamepadReader("default", [] { return GamepadState{}; });
	InitGameControllerInput(Fallback);
	InitGameControllerInput(nullptr); // already started: changes nothing
	EXPECT_TRUE(GetShouldMonitorBackgroundEvents());
	EXPECT_TRUE(ReadGamepad("default").button[GB_Guide]);
	ShutdownGameControllerInput();
	ShutdownGameControllerInput(); // not started: nothing
	EXPECT_FALSE(GetShouldMonitorBackgroundEvents());
	EXPECT_EQ(GetGamepadNames(), (std::vector<std::string>{"default"}));
	EXPECT_TRUE(ReadGamepad("default").button[GB_Guide]); // the fallback is "default" now

	// Without a fallback, shutdown leaves no "default" reader; while running, "default" reads all zero.
	SetShouldMonitorBackgroundEvents(true);
	InitGameControllerInput(nullptr);
	const GamepadState none = ReadGamepad("default");
	EXPECT_FALSE(none.connected);
	EXPECT_EQ(none.axes[GA_LeftTrigger], 0.f);
	auto a = Controller(true);
	// Shutting down with a controller still connected must not leave a reader behind either.
	SetConnectedGameControllers({a});
	ShutdownGameControllerInput();
	EXPECT_TRUE(GetShouldMonitorBackgroundEvents());
	EXPECT_TRUE(GetGamepadNames().empty());
	SetConnectedGameControllers({});
}
