// The scene explorer in a Dear ImGui context of its own (font atlas built, no renderer): the window's text is
// captured with ImGui's log, tree nodes and headers are opened through the window's open/closed storage by the
// IDs the explorer gives them, and clicks are mouse events over frames.
#include "scene_fixture.h"

#include "engine/scene/debugger.h"
#include "foundation/clock.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <sstream>

namespace {

using qv::gen_ref;

// Doubles as the seed of the IDs the tests work out, so it has to be the very name the explorer
// begins its window with.
constexpr const char *kWindow = "Scene";

// One captured line: its tree depth (ImGui's log indents four spaces a level) and its text.
struct Line {
	int depth;
	std::string text;
	bool operator==(const Line &o) const { return depth == o.depth && text == o.text; }
};

std::ostream &operator<<(std::ostream &os, const Line &line) { return os << line.depth << ":" << line.text; }

// Owns the ImGui context and the string its clipboard writes to. WindowId and Open look the window
// up by name, so a test must have drawn a frame before it uses them.
class ExplorerTest : public qv_test::SceneTest {
protected:
	void SetUp() override {
		SceneTest::SetUp();
		context = ImGui::CreateContext();
		ImGuiIO &io = ImGui::GetIO();
		io.IniFilename = nullptr;
		// NewFrame needs a display size, a time step and a built font atlas; there is no backend
		// to supply them, so they are set by hand.
		io.DisplaySize = ImVec2(1280, 720);
		io.DeltaTime = 1.f / 60.f;
		io.Fonts->Build();
		// A lambda without captures converts to the plain function pointer ImGui wants; the string
		// arrives through the user pointer set on the next line.
		io.SetClipboardTextFn = [](void *user, const char *text) { *static_cast<std::string *>(user) = text; };
		io.ClipboardUserData = &captured;
		qv::g_pause_clock = false;
		qv::set_clock_scale(1.f);
	}

	void TearDown() override {
		ImGui::DestroyContext(context);
		qv::g_pause_clock = false;
		qv::set_clock_scale(1.f);
		SceneTest::TearDown();
	}

	// One frame with the explorer at the top-left corner; the captured text when log_depth is given (tree
	// nodes up to that depth open themselves while ImGui logs, collapsing headers do not). The log runs from
	// inside the window, begun once more around the explorer: ImGui ends a log with the window it began in.
	std::string Frame(int log_depth = -2, bool *open = nullptr) {
		ImGui::NewFrame();
		// Position and size are used up by the next Begin: the one below when logging, otherwise
		// the explorer's own. Pinning them keeps a point from Find valid in later frames.
		ImGui::SetNextWindowPos(ImVec2(0, 0));
		ImGui::SetNextWindowSize(ImVec2(900, 700));
		captured.clear();
		// -2 stands for no log, since ImGui takes -1 to mean its default depth.
		if (log_depth != -2) {
			ImGui::Begin(kWindow, open);
			ImGui::LogToClipboard(log_depth);
		}
		// A second Begin under the same name in one frame appends to the window already begun, so
		// the explorer draws into the window being logged.
		qv::DebugSceneExplorer(scene, kWindow, open);
		if (log_depth != -2)
			ImGui::End();
		ImGui::Render();
		return captured;
	}

	// The whole tree, every tree node open; headers open only where Open asked.
	std::vector<Line> Outline() {
		std::vector<Line> out;
		std::istringstream in(Frame(100));
		for (std::string s; std::getline(in, s);) {
			// Eight leading spaces give depth 2; an empty or blank line has no text position and
			// is dropped.
			const size_t text = s.find_first_not_of(' ');
			if (text != std::string::npos)
				out.push_back({int(text / 4), s.substr(text)});
		}
		return out;
	}

	static bool Has(const std::vector<Line> &lines, const std::string &text) {
		for (const Line &l : lines)
			if (l.text == text)
				return true;
		return false;
	}

	// IDs as the explorer's ID stack makes them: the window, a node's slot index, then labels.
	static ImGuiID WindowId() { return ImGui::FindWindowByName(kWindow)->ID; }
	static ImGuiID Label(ImGuiID scope, const std::string &label) { return ImHashStr(label.c_str(), 0, scope); }
	static ImGuiID Int(ImGuiID scope, int n) { return ImHashData(&n, sizeof(n), scope); }
	// The scope inside an open node's tree node.
	static ImGuiID NodeScope(ImGuiID scope, gen_ref node, const std::string &label) {
		// Two hashes: the slot index, then the label, each seeded with the one before. For b that
		// is the window, then 1, then "NodeRef 1.0: b"; the label must be exactly the text shown.
		return Label(Int(scope, int(node.idx)), label);
	}

	// Writes the stored state that tree nodes and headers read when they are next drawn, so the
	// effect shows from the following frame. A wrong ID is stored without complaint and opens
	// nothing.
	static void Open(ImGuiID id) { ImGui::FindWindowByName(kWindow)->StateStorage.SetInt(id, 1); }

	// A point over the item with that ID, found by hovering the explorer's own layout.
	ImVec2 Find(ImGuiID id) {
		// The columns step along the tree's indentation and 2 pixels is finer than a row, so
		// narrow items at several depths are met. The mouse button is up throughout, so the search
		// changes no widget.
		for (float x : {14.f, 34.f, 54.f, 74.f})
			for (float y = 0; y < 700; y += 2) {
				ImGui::GetIO().MousePos = ImVec2(x, y);
				ImGui::NewFrame();
				ImGui::SetNextWindowPos(ImVec2(0, 0));
				ImGui::SetNextWindowSize(ImVec2(900, 700));
				qv::DebugSceneExplorer(scene, kWindow, nullptr);
				// NewFrame clears the hovered ID and items set it as they are drawn, so it is read
				// after the explorer has run. The return waits for Render so that the frame is
				// finished.
				const bool hit = GImGui->HoveredId == id;
				ImGui::Render();
				if (hit)
					return ImVec2(x, y);
			}
		ADD_FAILURE() << "no item " << id;
		return ImVec2(-1, -1);
	}

	// Press over one frame, release over the next; the text of the release frame.
	std::string Click(ImVec2 at) {
		ImGuiIO &io = ImGui::GetIO();
		// ImGui fires a button when the mouse is let go over the item it was pressed on, so press
		// and release need a frame each at the same point.
		io.MousePos = at;
		io.MouseDown[0] = true;
		Frame();
		io.MouseDown[0] = false;
		return Frame(100);
	}

	ImGuiContext *context = nullptr;
	std::string captured;
};

TEST_F(ExplorerTest, TreeShowsRootsInPoolOrderWithChildrenAndInstanceContent) {
	qv::Node a = scene.CreateNode("a");
	qv::Node b = scene.CreateNode("b");
	b.SetTransform(scene.CreateTransform());
	qv::Node c = scene.CreateNode("c");
	c.SetTransform(scene.CreateTransform(qv::Vec3(0, 0, 0), qv::Vec3(0, 0, 0), qv::Vec3(1, 1, 1), b.ref));
	// Takes slot 3 and is destroyed below, before the first frame. That leaves orphan with a
	// parent reference leading nowhere, and orphan must then be listed as a root.
	qv::Node gone_parent = scene.CreateNode("gone parent");
	qv::Node orphan = scene.CreateNode("orphan");
	orphan.SetTransform(
	    scene.CreateTransform(qv::Vec3(0, 0, 0), qv::Vec3(0, 0, 0), qv::Vec3(1, 1, 1), gone_parent.ref));
	qv::Node host = scene.CreateNode("host");
	host.SetInstance(scene.CreateInstance("level/room.scn"));
	qv::Node inner = scene.CreateNode("inner");
	inner.SetFlags(qv::NF_Instantiated);
	qv::Node stale = scene.CreateNode("stale");
	// The labels below spell out slot and generation, so the numbering is pinned first: eight
	// nodes in order of creation, the last in slot 7 with generation 0.
	ASSERT_EQ(SlotGen(stale.ref), std::make_pair(7u, 0u));
	qv::SceneTestAccess::views(scene)[host.ref].nodes = {inner.ref, stale.ref};
	scene.DestroyNode(stale.ref);
	scene.DestroyNode(gone_parent.ref);

	Frame();
	const std::vector<Line> closed = Outline();
	// The log writes a tree node with > and a collapsing header between ###. The headers are still
	// shut, so c under b and inner under host are absent; slot 3 is missing because its node is
	// gone.
	EXPECT_EQ(closed, (std::vector<Line>{{0, "[ Pause/Resume Clock ]"},
	                                     {0, "--------------------------------"},
	                                     {0, "> NodeRef 0.0: a"},
	                                     {1, "### Flags ###"},
	                                     {0, "> NodeRef 1.0: b"},
	                                     {1, "### Flags ###"},
	                                     {1, "### Children ###"},
	                                     {1, "### Transform ###"},
	                                     {0, "> NodeRef 4.0: orphan"},
	                                     {1, "### Flags ###"},
	                                     {1, "### Transform ###"},
	                                     {0, "> NodeRef 5.0: host"},
	                                     {1, "### Flags ###"},
	                                     {1, "### Instance ###"}}));

	const ImGuiID b_scope = NodeScope(WindowId(), b.ref, "NodeRef 1.0: b");
	const ImGuiID host_scope = NodeScope(WindowId(), host.ref, "NodeRef 5.0: host");
	Open(Label(b_scope, "Children"));
	Open(Label(host_scope, "Instance"));
	// A header adds no indentation: c comes at depth 1, level with the Children header, while the
	// content of a tree node goes one deeper. The dead reference keeps its 7.0 and shows
	// InvalidRef for a name.
	EXPECT_EQ(Outline(), (std::vector<Line>{{0, "[ Pause/Resume Clock ]"},
	                                        {0, "--------------------------------"},
	                                        {0, "> NodeRef 0.0: a"},
	                                        {1, "### Flags ###"},
	                                        {0, "> NodeRef 1.0: b"},
	                                        {1, "### Flags ###"},
	                                        {1, "### Children ###"},
	                                        {1, "> NodeRef 2.0: c"},
	                                        {2, "### Flags ###"},
	                                        {2, "### Transform ###"},
	                                        {1, "### Transform ###"},
	                                        {0, "> NodeRef 4.0: orphan"},
	                                        {1, "### Flags ###"},
	                                        {1, "### Transform ###"},
	                                        {0, "> NodeRef 5.0: host"},
	                                        {1, "### Flags ###"},
	                                        {1, "### Instance ###"},
	                                        {1, "> level/room.scn"},
	                                        {2, "> Nodes"},
	                                        {3, "> NodeRef 6.0: inner"},
	                                        {4, "### Flags ###"},
	                                        {3, "> NodeRef 7.0: InvalidRef"},
	                                        {4, "### Flags ###"},
	                                        {2, "> Animations"},
	                                        {2, "> Scene animations"}}));

	// The flags of a node that is gone read as none, without a warning.
	Open(Label(NodeScope(host_scope, stale.ref, "NodeRef 7.0: InvalidRef"), "Flags"));
	Open(Label(NodeScope(WindowId(), a.ref, "NodeRef 0.0: a"), "Flags"));
	const std::vector<Line> flags = Outline();
	EXPECT_TRUE(Has(flags, "[ ] NF_Disabled"));
	EXPECT_TRUE(lines.empty());
}

TEST_F(ExplorerTest, InstanceContentShowsOnlyUnderItsHostDownToTheTracks) {
	for (const char *name : {"x", "y"})
		scene.CreateNode(name).SetFlags(qv::NF_Instantiated);
	Frame();
	EXPECT_EQ(Outline(), (std::vector<Line>{{0, "[ Pause/Resume Clock ]"}, {0, "--------------------------------"}}));

	// Clear also starts slots and generations again, which is why host is expected as 0.0 below.
	scene.Clear();
	qv::Node host = scene.CreateNode("host");
	host.SetInstance(scene.CreateInstance("walker.scn"));
	qv::Node leg = scene.CreateNode("leg");
	leg.SetFlags(qv::NF_Instantiated);

	// The clip has no int tracks, and an empty group gets no line in the expected outline. Its
	// quaternion and string tracks get none either: the explorer passes over both kinds.
	qv::Anim clip;
	clip.bool_tracks.resize(1);
	clip.bool_tracks[0].target = "Enable";
	clip.bool_tracks[0].keys.resize(2);
	clip.float_tracks.resize(2); // one target twice: each track its own tree node
	clip.float_tracks[0].target = "Light.Radius";
	clip.float_tracks[0].keys.resize(3);
	clip.float_tracks[1].target = "Light.Radius";
	clip.float_tracks[1].keys.resize(1);
	clip.vec3_tracks.resize(1);
	clip.vec3_tracks[0].target = "Position";
	clip.color_tracks.resize(1);
	clip.color_tracks[0].target = "Light.Diffuse";
	clip.color_tracks[0].keys.resize(4);
	clip.quat_tracks.resize(1);
	clip.quat_tracks[0].target = "Rotation";
	clip.string_tracks.resize(1);
	clip.string_tracks[0].target = "Name";
	const gen_ref live = scene.AddAnim(clip);
	const gen_ref dropped = scene.AddAnim(qv::Anim{});
	qv::Anim leg_clip;
	leg_clip.int_tracks.resize(1);
	leg_clip.int_tracks[0].target = "Count";
	leg_clip.int_tracks[0].keys.resize(5);
	const gen_ref leg_anim = scene.AddAnim(leg_clip);

	qv::SceneAnim walk;
	walk.name = "walk";
	walk.anim = live;
	walk.node_anims = {{leg.ref, leg_anim}};
	const gen_ref walk_ref = scene.AddSceneAnim(walk);
	// Node, animation and scene animation references, in that order. live is reached twice, from
	// the animation list and through walk, so its tracks must be printed in both places.
	qv::SceneTestAccess::views(scene)[host.ref] = qv::SceneView{{leg.ref}, {live, dropped}, {walk_ref}};
	scene.DestroyAnim(dropped);

	Frame();
	const ImGuiID host_scope = NodeScope(WindowId(), host.ref, "NodeRef 0.0: host");
	Open(Label(host_scope, "Instance"));
	// These depths are shifted to fit each use: -1 puts Bool at 4, below the AnimRef at 3, and +1
	// puts it at 6, below the AnimRef at 5.
	const std::vector<Line> clip_lines = {{5, "> Bool"},
	                                      {6, "> Track (target: Enable)"},
	                                      {7, "2 key(s)"},
	                                      {5, "> Float"},
	                                      {6, "> Track Hermite (target: Light.Radius)"},
	                                      {7, "3 key(s)"},
	                                      {6, "> Track Hermite (target: Light.Radius)"},
	                                      {7, "1 key(s)"},
	                                      {5, "> Vec3"},
	                                      {6, "> Track Hermite (target: Position)"},
	                                      {7, "0 key(s)"},
	                                      {5, "> Color"},
	                                      {6, "> Track Hermite (target: Light.Diffuse)"},
	                                      {7, "4 key(s)"}};
	std::vector<Line> expected = {{0, "> NodeRef 0.0: host"}, {1, "### Flags ###"}, {1, "### Instance ###"},
	                              {1, "> walker.scn"},        {2, "> Nodes"},       {3, "> NodeRef 1.0: leg"},
	                              {4, "### Flags ###"},       {2, "> Animations"},  {3, "> AnimRef 0.0"}};
	const auto at_depth = [](std::vector<Line> lines, int shift) {
		for (Line &l : lines)
			l.depth += shift;
		return lines;
	};
	for (const Line &l : at_depth(clip_lines, -1))
		expected.push_back(l);
	for (const Line &l : std::vector<Line>{{3, "> AnimRef 1.0: InvalidRef"},
	                                       {2, "> Scene animations"},
	                                       {3, "> SceneAnimRef 0.0: walk"},
	                                       {4, "> Scene animation"},
	                                       {5, "> AnimRef 0.0"}})
		expected.push_back(l);
	for (const Line &l : at_depth(clip_lines, 1))
		expected.push_back(l);
	for (const Line &l : std::vector<Line>{{4, "> Node animations"},
	                                       {5, "> NodeRef 1.0: leg"},
	                                       {6, "> AnimRef 2.0"},
	                                       {7, "> Int"},
	                                       {8, "> Track (target: Count)"},
	                                       {9, "5 key(s)"}})
		expected.push_back(l);
	std::vector<Line> all = {{0, "[ Pause/Resume Clock ]"}, {0, "--------------------------------"}};
	all.insert(all.end(), expected.begin(), expected.end());
	EXPECT_EQ(Outline(), all);

	scene.DestroySceneAnim(walk_ref);
	const std::vector<Line> gone = Outline();
	const std::vector<Line> tail = {
	    {2, "> Scene animations"}, {3, "> SceneAnimRef 0.0: InvalidRef"}, {4, "Invalid ref"}};
	// Compares the last three lines: the reference keeps its slot and generation, and one line of
	// plain text takes the place of both subtrees.
	EXPECT_TRUE(std::equal(tail.begin(), tail.end(), gone.end() - tail.size())) << ::testing::PrintToString(gone);
	EXPECT_TRUE(lines.empty());
}

TEST_F(ExplorerTest, ClockButtonPausesThenResumes) {
	Frame();
	// The button sits straight in the window's scope. Its label is the same in both states, so one
	// ID and one point serve for the two clicks.
	const ImVec2 button = Find(Label(WindowId(), "Pause/Resume Clock"));
	Click(button);
	EXPECT_EQ(qv::get_clock_scale(), 0.f);
	EXPECT_TRUE(qv::g_pause_clock);
	Click(button);
	EXPECT_EQ(qv::get_clock_scale(), 1.f);
	EXPECT_FALSE(qv::g_pause_clock);
}

TEST_F(ExplorerTest, FlagBoxesAndTransformFieldsChangeNothing) {
	qv::Node node = scene.CreateNode("n");
	// A bit other than NF_Disabled, so the test would notice a set bit being dropped as well as a
	// clear one being added.
	node.SetFlags(0x100);
	node.SetTransform(scene.CreateTransform(qv::Vec3(1, 2, 3), qv::Vec3(0.1f, 0.2f, 0.3f), qv::Vec3(4, 5, 6)));
	Frame();
	const ImGuiID scope = NodeScope(WindowId(), node.ref, "NodeRef 0.0: n");
	// The same ID as scope, since a tree node's own ID is the scope of its content. It is opened
	// by hand because Find draws frames without a log, in which tree nodes do not open by
	// themselves.
	Open(Label(Int(WindowId(), 0), "NodeRef 0.0: n"));
	Open(Label(scope, "Flags"));
	Open(Label(scope, "Transform"));

	// The box edits a value that does not go back to the scene: the release frame shows the tick,
	// the flags stay 0x100, and the next frame shows the box empty again.
	const std::string ticked = Click(Find(Label(scope, "NF_Disabled")));
	EXPECT_NE(ticked.find("[x] NF_Disabled"), std::string::npos) << ticked; // the click reached the box
	EXPECT_EQ(scene.GetNodeFlags(node.ref), 0x100u);
	EXPECT_NE(Frame(100).find("[ ] NF_Disabled"), std::string::npos);

	// The field's ID is nested: the group Pos, then component index 0 for x, then the field
	// itself.
	const ImGuiID pos_x = Label(Int(Label(scope, "Pos"), 0), "");
	Click(Find(pos_x));
	EXPECT_EQ(GImGui->ActiveId, pos_x);
	ImGui::GetIO().AddInputCharacter('7');
	const std::string typed = Frame(100);
	EXPECT_NE(typed.find("{ 7 }"), std::string::npos) << typed; // the field holds the edit
	EXPECT_EQ(scene.GetTransformPos(node.GetTransform().ref), qv::Vec3(1, 2, 3));
	EXPECT_EQ(scene.GetTransformRot(node.GetTransform().ref), qv::Vec3(0.1f, 0.2f, 0.3f));
	EXPECT_EQ(scene.GetTransformScale(node.GetTransform().ref), qv::Vec3(4, 5, 6));
	EXPECT_TRUE(lines.empty());
}

TEST_F(ExplorerTest, CollapsedWindowEndsAndOpenMayBeNull) {
	scene.CreateNode("a");
	bool open = true;
	// The cast gives both list elements the type bool *, without which the type of the list could
	// not be deduced.
	for (bool *open_flag : {static_cast<bool *>(nullptr), &open})
		for (int frame = 0; frame < 3; ++frame) {
			ImGui::NewFrame();
			ImGui::SetNextWindowCollapsed(true);
			qv::DebugSceneExplorer(scene, kWindow, open_flag);
			// ImGui wants an End even when Begin returns false for a collapsed window; a missing
			// one would leave a second entry on the stack.
			EXPECT_EQ(GImGui->CurrentWindowStack.Size, 1); // only ImGui's own window is still begun
			ImGui::Render();
			EXPECT_TRUE(ImGui::FindWindowByName(kWindow)->Collapsed);
		}
	ImGui::NewFrame();
	// The state lasts: Frame sets no collapsed state of its own, so the logged frames below keep
	// what this one leaves.
	ImGui::SetNextWindowCollapsed(false);
	qv::DebugSceneExplorer(scene, kWindow, &open);
	ImGui::Render();
	EXPECT_NE(Frame(100, &open).find("NodeRef 0.0: a"), std::string::npos);
	EXPECT_NE(Frame(100, nullptr).find("NodeRef 0.0: a"), std::string::npos);
	EXPECT_TRUE(open);
}

} // namespace
