/*
 * Covers the life of an instance: its record, the set-up that loads a file's nodes under a host,
 * and moving, replacing or destroying that content. Tests register scene descriptions by name,
 * attach an instance to a host with Host, load it with Setup and then look at the view, which
 * lists the nodes, anims and scene animations the file created. Nested instances load one level
 * deeper each time, limited by a depth and by a node budget. Tests that take the captured warnings
 * also fail on any log line that is not a warning.
 */
#include "scene_fixture.h"
#include "scene_test_loader.h"

#include "foundation/assets.h"
#include "foundation/file.h"
#include "support/process.h"

#include <algorithm>

using namespace qv;
using qv_test::SceneFiles;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

struct InstanceTest : SceneTest {
	qv_test::SceneDescriptionReader description_reader;
	PipelineResources resources;
	PipelineInfo pipeline;

	// Static so that the free helpers below can register files without a fixture object.
	// Registering a name again replaces its text.
	static void File(const std::string &name, const json &description) {
		SceneFiles::Get().texts[name] = description.dump();
	}
	// A node hosting an instance of the file.
	Node Host(const std::string &path, const char *name = "host") {
		const Node node = scene.CreateNode(name);
		scene.SetNodeTransform(node.ref, scene.CreateTransform().ref);
		// Only attaches the record; nothing is loaded until Setup runs.
		scene.SetNodeInstance(node.ref, scene.CreateInstance(path).ref);
		return node;
	}
	// level is the depth given to the host's own file; each nested instance loads one deeper, so 1
	// leaves room for three more.
	bool Setup(const Node &host, uint32_t flags = 0x35, int level = 1) {
		return scene.NodeSetupInstance(host.ref, g_data_reader, qv_test::kSceneFiles, resources, pipeline, flags,
		                               level);
	}
	// at throws when the host has no view, so absence is tested with contains. The reference
	// points into the scene's table; tests that set up again, move or destroy take a copy first.
	const SceneView &View(const Node &host) { return SceneTestAccess::views(scene).at(host.ref); }
	std::vector<std::string> Loaded() const {
		std::vector<std::string> out;
		for (const qv_test::SceneFileLoad &load : SceneFiles::Get().loads)
			out.push_back(load.path);
		return out;
	}
	// Looks only at the slot, so the reference must be live: a stale one would read whatever node
	// now uses the slot.
	uint32_t Flags(gen_ref node) { return SceneTestAccess::nodes(scene)[node.idx].flags; }
	gen_ref Parent(gen_ref node) { return scene.GetTransformParent(scene.GetNodeTransformRef(node)); }
	bool Playing(ScenePlayAnimRef ref) { return SceneTestAccess::play_anim(scene, ref) != nullptr; }
};

json Nodes(std::vector<json> nodes) { return json{{"nodes", nodes}}; }

// Two nodes, one with a transform, anims and a scene animation "open" of the first anim.
void ContentFile(const std::string &name, int anims) {
	InstanceTest::File(name, json{{"nodes", {{{"name", "a0"}, {"pos", {0, 0, 0}}}, {{"name", "a1"}}}},
	                              {"anims", anims},
	                              {"scene_anims", {{{"name", "open"}, {"anim", 0}}}}});
}

// A chain of files, each instancing the next: a -> b -> c -> d -> e.
void ChainFiles() {
	const char *names[] = {"a", "b", "c", "d", "e"};
	for (int i = 0; i < 5; ++i) {
		json file = Nodes({{{"name", std::string(names[i]) + "0"}, {"pos", {0, 0, 0}}}});
		if (i < 4)
			file["nodes"].push_back({{"name", std::string(names[i]) + "1"}, {"instance", names[i + 1]}});
		InstanceTest::File(names[i], file);
	}
}

} // namespace

TEST_F(InstanceTest, InstanceRecordsAndHandles) {
	Instance instance = scene.CreateInstance("level/door.json");
	EXPECT_TRUE(instance.IsValid());
	EXPECT_EQ(instance.GetPath(), "level/door.json");
	EXPECT_EQ(instance.GetOnInstantiateAnim(), "");
	EXPECT_EQ(instance.GetOnInstantiateAnimLoopMode(), ALM_Once);
	EXPECT_EQ(instance.GetOnInstantiatePlayAnimRef(), InvalidScenePlayAnimRef);
	instance.SetOnInstantiateAnim("open");
	instance.SetOnInstantiateAnimLoopMode(ALM_Loop);
	EXPECT_EQ(scene.GetOnInstantiateAnim(instance.ref), "open");
	EXPECT_EQ(scene.GetOnInstantiateAnimLoopMode(instance.ref), ALM_Loop);
	instance.ClearOnInstantiateAnim();
	EXPECT_EQ(instance.GetOnInstantiateAnim(), "");
	EXPECT_TRUE(TakeWarnings().empty());

	// A stale reference warns once per call and yields neutral values; an orphaned handle the same.
	scene.DestroyInstance(instance.ref);
	scene.DestroyInstance(instance.ref); // stale: nothing, no warning
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(instance.IsValid());
	// Eight calls that each need a live record, four that write and four that read. The handle
	// comes by value, so both sorts of dead handle can be run through the same list.
	auto calls = [](Instance h) {
		h.SetPath("x");
		h.SetOnInstantiateAnim("x");
		h.SetOnInstantiateAnimLoopMode(ALM_Infinite);
		h.ClearOnInstantiateAnim();
		EXPECT_EQ(h.GetPath(), "");
		EXPECT_EQ(h.GetOnInstantiateAnim(), "");
		EXPECT_EQ(h.GetOnInstantiateAnimLoopMode(), ALM_Once);
		EXPECT_EQ(h.GetOnInstantiatePlayAnimRef(), InvalidScenePlayAnimRef);
	};
	calls(instance);
	EXPECT_EQ(TakeWarnings(), Warnings(8, "Invalid instance"));

	Instance orphan;
	{
		// The handle outlives the scene that made it, which is a different failure from a
		// destroyed instance and has its own message.
		Scene gone;
		orphan = gone.CreateInstance("x");
	}
	EXPECT_FALSE(orphan.IsValid());
	calls(orphan);
	EXPECT_EQ(TakeWarnings(), Warnings(8, "Orphaned instance component"));
}

TEST_F(InstanceTest, HostRecords) {
	// Three nodes in front move n away from slot 0, so the (3:0) in the warning below can only be
	// its slot and generation.
	for (int i = 0; i < 3; ++i)
		scene.CreateNode("filler");
	const Node node = scene.CreateNode("n"); // slot 3, generation 0
	const Instance instance = scene.CreateInstance();
	EXPECT_EQ(scene.GetNodeInstance(node.ref).ref, InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeInstance(node.ref).cell, nullptr);

	scene.SetNodeInstance(node.ref, instance.ref);
	EXPECT_EQ(scene.GetNodeInstanceRef(node.ref), instance.ref);
	const Instance found = scene.GetNodeInstance(node.ref);
	EXPECT_EQ(found.ref, instance.ref);
	EXPECT_EQ(found.scene(), &scene);
	// Neither reference is tested.
	scene.SetNodeInstance(gen_ref{77, 5}, gen_ref{9, 9});
	// Stored and returned unchanged although neither a node 77 nor an instance 9 exists; the
	// caller has to pass live references.
	EXPECT_EQ(scene.GetNodeInstanceRef(gen_ref{77, 5}), (gen_ref{9, 9}));

	scene.SetNodeInstance(node.ref, InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeInstanceRef(node.ref), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeInstance(node.ref).cell, nullptr);
	EXPECT_TRUE(TakeWarnings().empty());

	const SceneView &none = scene.GetNodeInstanceSceneView(node.ref);
	EXPECT_TRUE(none.nodes.empty() && none.anims.empty() && none.scene_anims.empty());
	// Both lookups that fail return the same empty view, hence the comparison of addresses. Each
	// of them warns.
	EXPECT_EQ(&scene.GetNodeInstanceSceneView(InvalidNodeRef), &none);
	// 4294967295 is the largest 32-bit value; InvalidNodeRef has it as slot and as generation.
	EXPECT_EQ(TakeWarnings(), (Warnings{"No instance scene view on node (3:0)",
	                                    "No instance scene view on node (4294967295:4294967295)"}));
}

TEST_F(InstanceTest, NestingStopsBelowLevelFour) {
	ChainFiles();
	const Node host = Host("a");
	// The caller's upper bits go down the chain with the section bits of an instance.
	ASSERT_TRUE(Setup(host, 0x100003, 1));
	EXPECT_EQ(Loaded(), (std::vector<std::string>{"a", "b", "c", "d"}));
	const std::vector<qv_test::SceneFileLoad> &loads = SceneFiles::Get().loads;
	for (size_t i = 0; i < loads.size(); ++i) {
		EXPECT_EQ(loads[i].level, int(i) + 1);
		// The first file sees the caller's flags as given. For the nested ones 0x100003 keeps its
		// upper part 0x100000 while the low 0x3 is replaced by 0x35, giving 0x100035.
		EXPECT_EQ(loads[i].flags, i == 0 ? 0x100003u : 0x100035u) << loads[i].path;
	}
	// The host plus two nodes from each of a, b, c and d, which is 9; e0 is not among them.
	EXPECT_EQ(scene.GetAllNodeCount(), 1u + 2 * 4);
	// The level-5 setup of d's host returned true and left no view.
	const gen_ref d1 = scene.GetNode("d1").ref;
	// Too deep counts as done, not as a failure: the call returns true, opens nothing and adds no
	// view.
	EXPECT_TRUE(scene.NodeSetupInstance(d1, g_data_reader, qv_test::kSceneFiles, resources, pipeline, 0x35, 5));
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(d1));
	EXPECT_EQ(std::count(SceneFiles::Get().opened.begin(), SceneFiles::Get().opened.end(), "e"), 0);
	EXPECT_EQ(SceneFiles::Get().open_handles, 0);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(InstanceTest, TopLevelLoadSetsUpItsInstancesAtLevelOne) {
	ChainFiles();
	const struct {
		uint32_t flags;
		std::vector<std::string> loaded;
	} cases[] = {
	    {0xffff, {"a", "b", "c", "d", "e"}},
	    {LSSF_DoNotLoadResources | 0xffff, {"a"}},
	};
	for (const auto &c : cases) {
		Scene fresh;
		SceneFiles::Get().loads.clear();
		LoadSceneContext ctx;
		const Handle handle = qv_test::OpenSceneFile("a", false);
		EXPECT_TRUE(LoadScene(g_data_reader, handle, "a", fresh, g_data_reader, qv_test::kSceneFiles, resources,
		                      pipeline, ctx, c.flags));
		qv_test::CloseSceneFile(handle);
		EXPECT_EQ(Loaded(), c.loaded);
		// A direct load is level 0, which shifts the chain by one: e now loads at level 4, where a
		// host set up at level 1 gets no further than d.
		for (size_t i = 0; i < SceneFiles::Get().loads.size(); ++i)
			EXPECT_EQ(SceneFiles::Get().loads[i].level, int(i));
		// a0 and a1 only. Nodes of nested files are listed in the views of their own hosts.
		EXPECT_EQ(ctx.view.nodes.size(), 2u);
	}
}

TEST_F(InstanceTest, NodeBudgetOfOneInstantiation) {
	// Each copy of self brings 1000 plain nodes and 32 hosts of self again. Four levels of that
	// would be 1032 * (1 + 32 + 1024 + 32768), close to 35 million nodes, so the budget has to end
	// it before the depth does.
	json self = json{{"nodes", json::array()}};
	for (int i = 0; i < 1000; ++i)
		self["nodes"].push_back({{"name", "n"}});
	for (int i = 0; i < 32; ++i)
		self["nodes"].push_back({{"name", "h"}, {"instance", "self"}});
	File("self", self);
	File("small", Nodes({{{"name", "s"}, {"instance", "leaf"}}}));
	File("leaf", Nodes({{{"name", "l"}}}));

	const Node host = Host("self");
	EXPECT_TRUE(Setup(host));
	const size_t created = scene.GetAllNodeCount() - 1;
	EXPECT_GE(created, 1000000u);
	// The bound lets a file that was started finish: at 999999 nodes one more file of 1032 may
	// still load, which gives 1001031.
	EXPECT_LE(created, 1001031u);
	// The view holds the 1032 nodes of the host's own file, not the million below them.
	EXPECT_EQ(View(host).nodes.size(), 1032u);
	// One warning for the whole instantiation, however many nested hosts were skipped.
	EXPECT_EQ(TakeWarnings(),
	          Warnings{"Instance 'self' stopped at 1000000 nodes, its further nested instances are not set up"});

	// What was created stays; the next instantiation has a budget of its own.
	const Node other = Host("small", "other");
	EXPECT_TRUE(Setup(other));
	EXPECT_TRUE(SceneTestAccess::views(scene).contains(scene.GetNode("s").ref));
	EXPECT_EQ(scene.GetAllNodeCount(), created + 1 + 1 + 2);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(InstanceTest, SetupWithoutContentToLoad) {
	File("a", Nodes({{{"name", "a0"}}}));
	const Node plain = scene.CreateNode("plain");
	// No instance at all is a failure; an instance reference that has gone stale, as below, is
	// not.
	EXPECT_FALSE(Setup(plain));

	const Node stale = Host("a");
	scene.DestroyInstance(scene.GetNodeInstanceRef(stale.ref));
	EXPECT_TRUE(Setup(stale));
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(stale.ref));

	const Node missing = Host("missing");
	EXPECT_FALSE(Setup(missing));
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(missing.ref));

	SceneFiles::Get().texts["broken"] = "{";
	const Node broken = Host("broken");
	EXPECT_FALSE(Setup(broken));
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(broken.ref));
	const Warnings warnings = TakeWarnings();
	ASSERT_EQ(warnings.size(), 2u);
	// rfind with position 0 matches only at the start, so the parser's own wording after the
	// prefix is left open.
	EXPECT_EQ(warnings[0].rfind("JSON error: ", 0), 0u) << warnings[0];
	EXPECT_EQ(warnings[1], "Cannot load scene 'broken', empty JSON");

	// plain and stale are not here: they were settled before any open was tried.
	EXPECT_EQ(SceneFiles::Get().opened, (std::vector<std::string>{"missing", "broken"}));
	EXPECT_EQ(SceneFiles::Get().open_handles, 0);
	EXPECT_EQ(scene.GetAllNodeCount(), 4u);
}

TEST_F(InstanceTest, SilentOpens) {
	// Each of these alone makes the reader open the file silently; the two values in loud_flags do
	// not.
	const uint32_t silent_flags[] = {LSSF_QueueTextureLoads, LSSF_FreezeMatrixToTransformOnSave, LSSF_QueueModelLoads,
	                                 LSSF_DoNotChangeCurrentCameraIfValid};
	const uint32_t loud_flags[] = {0x35, LSSF_All | LSSF_DoNotLoadResources};
	const Node host = Host("missing");
	for (const uint32_t flags : silent_flags)
		EXPECT_FALSE(Setup(host, flags));
	for (const uint32_t flags : loud_flags)
		EXPECT_FALSE(Setup(host, flags));
	EXPECT_EQ(SceneFiles::Get().silent, (std::vector<bool>{true, true, true, true, false, false}));
}

TEST_F(InstanceTest, OpenFailuresThroughTheAssetAndFileProviders) {
	qv_test::TempDir dir;
	ASSERT_TRUE(AddAssetsFolder(dir.path.c_str()));
	const Node host = Host("missing.json");
	// The full path, for the file-based calls; the asset-based ones use the bare name, which is
	// looked up in the added folder.
	const std::string missing_file = (dir.path / "missing.json").string();

	EXPECT_FALSE(scene.NodeSetupInstanceFromAssets(host.ref, resources, pipeline, LSSF_QueueModelLoads, 1));
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(scene.NodeSetupInstanceFromAssets(host.ref, resources, pipeline, 0x35, 1));
	EXPECT_EQ(TakeWarnings(), Warnings{"Failed to open asset 'missing.json' (file not found)"});

	LoadSceneContext ctx;
	EXPECT_FALSE(LoadSceneFromAssets("missing.json", scene, resources, pipeline, ctx, LSSF_QueueTextureLoads));
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_FALSE(LoadSceneFromAssets("missing.json", scene, resources, pipeline, ctx, LSSF_All));
	EXPECT_EQ(TakeWarnings(), Warnings{"Failed to open asset 'missing.json' (file not found)"});

	scene.SetInstancePath(scene.GetNodeInstanceRef(host.ref), missing_file);
	// Through plain files a missing path fails without a warning, even with the flags that made
	// the asset lookup warn.
	EXPECT_FALSE(scene.NodeSetupInstanceFromFile(host.ref, resources, pipeline, 0x35, 1));
	EXPECT_FALSE(scene.NodeSetupInstanceFromFile(host.ref, resources, pipeline, LSSF_QueueModelLoads, 1));
	EXPECT_FALSE(LoadSceneFromFile(missing_file.c_str(), scene, resources, pipeline, ctx, LSSF_All));
	EXPECT_TRUE(TakeWarnings().empty());

	// Present, both ways; the asset's dependencies come through the assets too.
	ASSERT_TRUE(StringToFile((dir.path / "a.json").c_str(), R"({"nodes": [{"name": "a0", "instance": "b.json"}]})"));
	ASSERT_TRUE(StringToFile((dir.path / "b.json").c_str(), R"({"nodes": [{"name": "b0"}]})"));
	scene.SetInstancePath(scene.GetNodeInstanceRef(host.ref), "a.json");
	EXPECT_TRUE(scene.NodeSetupInstanceFromAssets(host.ref, resources, pipeline, 0x35, 1));
	EXPECT_TRUE(scene.GetNode("b0").ref != InvalidNodeRef);
	EXPECT_TRUE(LoadSceneFromFile((dir.path / "b.json").c_str(), scene, resources, pipeline, ctx, LSSF_All));
	EXPECT_TRUE(TakeWarnings().empty());
	RemoveAssetsFolder(dir.path.c_str());
}

TEST_F(InstanceTest, MarksOfCreatedContent) {
	// root and nested have no parent of their own, inner hangs below root and bare has no
	// transform at all: three different cases for the parent checks below. nested also hosts leaf,
	// to see the marks one level down.
	File("m", json{{"nodes",
	                {{{"name", "root"}, {"pos", {1, 0, 0}}},
	                 {{"name", "inner"}, {"pos", {0, 1, 0}}, {"parent", 0}},
	                 {{"name", "bare"}},
	                 {{"name", "nested"}, {"pos", {0, 0, 1}}, {"instance", "leaf"}}}},
	               {"anims", 2},
	               {"scene_anims", {{{"name", "x"}, {"anim", 0}}}}});
	File("leaf", Nodes({{{"name", "l"}, {"pos", {0, 0, 0}}}}));

	for (const bool disabled : {false, true}) {
		SCOPED_TRACE(disabled ? "disabled host" : "enabled host");
		scene.Clear();
		const Node host = Host("m");
		if (disabled)
			scene.DisableNode(host.ref);
		ASSERT_TRUE(Setup(host));
		const uint32_t expected = disabled ? NF_Instantiated | NF_InstanceDisabled : NF_Instantiated;
		// Every created node, nested content included: a disabled host shows none of it.
		for (const char *name : {"root", "inner", "bare", "nested", "l"})
			EXPECT_EQ(Flags(scene.GetNode(name).ref), expected) << name;
		// Only a transform that has no parent in the file is attached to the host; inner keeps
		// root.
		EXPECT_EQ(Parent(scene.GetNode("root").ref), host.ref);
		EXPECT_EQ(Parent(scene.GetNode("inner").ref), scene.GetNode("root").ref);
		EXPECT_EQ(scene.GetNodeTransformRef(scene.GetNode("bare").ref), InvalidComponentRef);
		EXPECT_EQ(Parent(scene.GetNode("l").ref), scene.GetNode("nested").ref);
		// The marks on anims and scene animations are the same in both rounds; of the marks
		// checked here, the host's state shows only in the node flags.
		for (const gen_ref anim : View(host).anims)
			EXPECT_EQ(SceneTestAccess::anims(scene).get(anim)->flags, 0x10);
		ASSERT_EQ(View(host).scene_anims.size(), 1u);
		EXPECT_EQ(SceneTestAccess::scene_anims(scene).get(View(host).scene_anims[0])->flags, 0x1);
		EXPECT_EQ(View(host).nodes.size(), 4u);
		EXPECT_EQ(View(host).anims.size(), 2u);

		// Enabling the host enables all of it again.
		scene.EnableNode(host.ref);
		// l sits two hosts down, so this shows the change reaching nested content.
		EXPECT_EQ(Flags(scene.GetNode("l").ref), NF_Instantiated);
	}
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(InstanceTest, SecondSetupReplacesTheFirstContent) {
	ContentFile("a", 1);
	const Node host = Host("a");
	ASSERT_TRUE(Setup(host));
	const SceneView first = View(host);
	ASSERT_TRUE(Setup(host));
	// The host and one set of two nodes, where content left over would give 5.
	EXPECT_EQ(scene.GetAllNodeCount(), 3u);
	EXPECT_EQ(SceneTestAccess::anims(scene).size(), 1u);
	EXPECT_EQ(SceneTestAccess::scene_anims(scene).size(), 1u);
	for (const gen_ref ref : first.nodes)
		EXPECT_FALSE(scene.IsValidNodeRef(ref));
	for (const gen_ref ref : View(host).nodes)
		EXPECT_EQ(scene.IsInstantiatedBy(ref), host.ref);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(InstanceTest, DestroyInstance) {
	ContentFile("a", 2);
	const Node host = Host("a");
	const gen_ref instance = scene.GetNodeInstanceRef(host.ref);
	scene.SetOnInstantiateAnim(instance, "open");
	ASSERT_TRUE(Setup(host));
	// The view disappears with the destroy, so its references are kept here for the checks after
	// it.
	const SceneView view = View(host);
	const ScenePlayAnimRef play = scene.NodeStartOnInstantiateAnim(host.ref);
	ASSERT_TRUE(Playing(play));

	scene.NodeDestroyInstance(host.ref);
	EXPECT_FALSE(Playing(play));
	EXPECT_EQ(scene.GetOnInstantiatePlayAnimRef(instance), InvalidScenePlayAnimRef);
	for (const gen_ref ref : view.nodes)
		EXPECT_FALSE(scene.IsValidNodeRef(ref));
	for (const gen_ref ref : view.anims)
		EXPECT_FALSE(scene.IsValidAnimRef(ref));
	EXPECT_FALSE(scene.IsValidSceneAnimRef(view.scene_anims[0]));
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(host.ref));
	// Only the content goes: the host keeps its instance, which is why it can be set up again
	// below.
	EXPECT_EQ(scene.GetNodeInstanceRef(host.ref), instance);
	EXPECT_TRUE(TakeWarnings().empty());

	// The host can be set up again; without a view a destroy still stops the playback, then warns.
	ASSERT_TRUE(Setup(host));
	EXPECT_EQ(scene.GetAllNodeCount(), 3u);
	const ScenePlayAnimRef again = scene.NodeStartOnInstantiateAnim(host.ref);
	ASSERT_TRUE(Playing(again));
	const SceneView kept = View(host);
	// Taking the view away by hand separates the two jobs of NodeDestroyInstance: stopping the
	// playback needs only the instance, removing content needs the view.
	SceneTestAccess::views(scene).erase(host.ref);
	scene.NodeDestroyInstance(host.ref);
	EXPECT_FALSE(Playing(again));
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node instance view"});
	// Without the view the call cannot tell which nodes were created, so they stay.
	for (const gen_ref ref : kept.nodes)
		EXPECT_TRUE(scene.IsValidNodeRef(ref));
}

TEST_F(InstanceTest, MoveInstance) {
	File("a", json{{"nodes", {{{"name", "a0"}, {"pos", {0, 0, 0}}}, {{"name", "a1"}, {"pos", {0, 0, 0}}, {"parent", 0}}}},
	               {"scene_anims", {{{"name", "open"}}}}});
	const Node from = Host("a", "from");
	const gen_ref instance = scene.GetNodeInstanceRef(from.ref);
	scene.SetOnInstantiateAnim(instance, "open");
	scene.SetOnInstantiateAnimLoopMode(instance, ALM_Infinite);
	ASSERT_TRUE(Setup(from));
	const ScenePlayAnimRef play = scene.NodeStartOnInstantiateAnim(from.ref);
	const SceneView view = View(from);
	const Node to = scene.CreateNode("to");
	scene.SetNodeTransform(to.ref, scene.CreateTransform().ref);
	scene.DisableNode(to.ref);

	scene.NodeMoveInstance(from.ref, to.ref);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid node instance view"}); // `to` had nothing to destroy
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(from.ref));
	EXPECT_EQ(View(to).nodes, view.nodes);
	EXPECT_EQ(scene.GetNodeInstanceRef(from.ref), InvalidComponentRef);
	EXPECT_EQ(scene.GetNodeInstanceRef(to.ref), instance);
	const gen_ref a0 = scene.GetNode("a0").ref, a1 = scene.GetNode("a1").ref;
	// Only the content's root is given the new host as parent; a1 stays below a0.
	EXPECT_EQ(Parent(a0), to.ref);
	EXPECT_EQ(Parent(a1), a0);
	EXPECT_EQ(Flags(a0), NF_Instantiated | NF_InstanceDisabled);
	EXPECT_EQ(Flags(a1), NF_Instantiated | NF_InstanceDisabled);
	EXPECT_TRUE(Playing(play));
	// The playback belongs to the instance record, which moves along, so it neither stops nor
	// restarts.
	EXPECT_EQ(scene.GetOnInstantiatePlayAnimRef(instance), play);

	// Back to an enabled node: enabled again.
	scene.NodeMoveInstance(to.ref, from.ref);
	TakeWarnings();
	EXPECT_EQ(Parent(a0), from.ref);
	EXPECT_EQ(Flags(a0), NF_Instantiated);

	// A host that has an instance but no view hands over its instance only.
	const Node bare = Host("a", "bare");
	const gen_ref bare_instance = scene.GetNodeInstanceRef(bare.ref);
	const Node target = scene.CreateNode("target");
	scene.NodeMoveInstance(bare.ref, target.ref);
	TakeWarnings();
	EXPECT_EQ(scene.GetNodeInstanceRef(target.ref), bare_instance);
	EXPECT_FALSE(SceneTestAccess::views(scene).contains(target.ref));
	EXPECT_EQ(SceneTestAccess::views(scene).size(), 1u);
}

TEST_F(InstanceTest, MovesThatChangeNothing) {
	File("outer", Nodes({{{"name", "o0"}, {"pos", {0, 0, 0}}}, {{"name", "o1"}, {"pos", {0, 0, 0}}, {"instance", "inner"}}}));
	File("inner", Nodes({{{"name", "i0"}, {"pos", {0, 0, 0}}}}));
	const Node from = Host("outer", "from");
	ASSERT_TRUE(Setup(from));
	const Node dead = scene.CreateNode("dead");
	scene.DestroyNode(dead.ref);
	const Node other = scene.CreateNode("other");

	// The last two would hang a host below itself: o0 is content of from, and i0 is content of o1,
	// which is content of from.
	const struct {
		const char *what;
		gen_ref from, to;
	} cases[] = {
	    {"dead to", from.ref, dead.ref},
	    {"dead from", dead.ref, other.ref},
	    {"onto itself", from.ref, from.ref},
	    {"into its own content", from.ref, scene.GetNode("o0").ref},
	    {"into nested content", from.ref, scene.GetNode("i0").ref},
	};
	for (const auto &c : cases) {
		const std::map<gen_ref, SceneView> views = SceneTestAccess::views(scene);
		scene.NodeMoveInstance(c.from, c.to);
		EXPECT_EQ(SceneTestAccess::views(scene).size(), views.size()) << c.what;
		for (const auto &[host, view] : views)
			EXPECT_EQ(SceneTestAccess::views(scene).at(host).nodes, view.nodes) << c.what;
		EXPECT_NE(scene.GetNodeInstanceRef(from.ref), InvalidComponentRef) << c.what;
		EXPECT_EQ(Parent(scene.GetNode("o0").ref), from.ref) << c.what;
		// from, the two nodes of outer, the one of inner, and other; dead is already gone.
		EXPECT_EQ(scene.GetAllNodeCount(), 1u + 2 + 1 + 1) << c.what;
		// A real move onto a node without a view warns, as MoveInstance shows; silence here means
		// the call returned before destroying anything.
		EXPECT_TRUE(TakeWarnings().empty()) << c.what;
	}
}

TEST_F(InstanceTest, OnInstantiateAnimation) {
	File("a", json{{"nodes", {{{"name", "a0"}}}},
	               {"anims", 1},
	               {"scene_anims", {{{"name", "idle"}}, {{"name", "open"}, {"anim", 0}}}}});
	const Node host = Host("a");
	const gen_ref instance = scene.GetNodeInstanceRef(host.ref);
	ASSERT_TRUE(Setup(host));

	// Nothing named: nothing plays.
	EXPECT_EQ(scene.NodeStartOnInstantiateAnim(host.ref), InvalidScenePlayAnimRef);
	EXPECT_EQ(scene.GetOnInstantiatePlayAnimRef(instance), InvalidScenePlayAnimRef);
	EXPECT_EQ(SceneTestAccess::play_anim_count(scene), 0u);

	scene.SetOnInstantiateAnim(instance, "open");
	scene.SetOnInstantiateAnimLoopMode(instance, ALM_Loop);
	const ScenePlayAnimRef first = scene.NodeStartOnInstantiateAnim(host.ref);
	ASSERT_TRUE(Playing(first));
	// Refers into the playback pool and is read only until the next start, which removes this
	// record.
	const Scene::ScenePlayAnim &p = *SceneTestAccess::play_anim(scene, first);
	EXPECT_EQ(p.name, "open");
	EXPECT_EQ(p.loop_mode, ALM_Loop);
	EXPECT_EQ(p.t_end, 1000000000);
	EXPECT_EQ(p.t_scale, 16);
	// Starting again replaces the running playback, so an instance has one at a time.
	const ScenePlayAnimRef second = scene.NodeStartOnInstantiateAnim(host.ref);
	EXPECT_FALSE(Playing(first));
	EXPECT_TRUE(Playing(second));
	EXPECT_EQ(scene.GetOnInstantiatePlayAnimRef(instance), second);
	EXPECT_TRUE(TakeWarnings().empty());

	scene.SetOnInstantiateAnim(instance, "close");
	// The old playback is stopped although the new name is not found, and the instance is left
	// with none.
	EXPECT_EQ(scene.NodeStartOnInstantiateAnim(host.ref), InvalidScenePlayAnimRef);
	EXPECT_EQ(TakeWarnings(), Warnings{"Invalid scene animation reference"});
	EXPECT_FALSE(Playing(second));
	EXPECT_EQ(scene.GetOnInstantiatePlayAnimRef(instance), InvalidScenePlayAnimRef);

	// Without an entry, with a stale instance, without a view: nothing, silently.
	scene.SetOnInstantiateAnim(instance, "open");
	const Node no_view = Host("a", "no view");
	scene.SetOnInstantiateAnim(scene.GetNodeInstanceRef(no_view.ref), "open");
	EXPECT_EQ(scene.NodeStartOnInstantiateAnim(no_view.ref), InvalidScenePlayAnimRef);
	EXPECT_EQ(scene.NodeStartOnInstantiateAnim(scene.CreateNode("plain").ref), InvalidScenePlayAnimRef);
	const ScenePlayAnimRef running = scene.NodeStartOnInstantiateAnim(host.ref);
	// Destroys the record only; the view with "open" in it is still there, so the missing instance
	// alone prevents the start.
	scene.DestroyInstance(instance);
	EXPECT_EQ(scene.NodeStartOnInstantiateAnim(host.ref), InvalidScenePlayAnimRef);
	EXPECT_TRUE(Playing(running)); // a stale instance no longer knows its playback
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(InstanceTest, ViewLookups) {
	auto add = [&](const char *name) {
		SceneAnim anim;
		anim.name = name;
		return scene.AddSceneAnim(anim);
	};
	const gen_ref stale_x = add("x"), y = add("y"), x = add("x"), x2 = add("x"), prefix = add("xx");
	// Destroyed but still listed in the view below, ahead of the live x.
	scene.DestroySceneAnim(stale_x);
	const SceneView view{{gen_ref{5, 5}, InvalidNodeRef}, {}, {stale_x, y, prefix, x, x2}};
	// The search runs in list order: stale_x is skipped, y and prefix do not match, x is the first
	// live hit and x2 is not reached.
	EXPECT_EQ(view.GetSceneAnim(scene, "x"), x);
	EXPECT_EQ(view.GetSceneAnim(scene, "xx"), prefix);
	EXPECT_EQ(view.GetSceneAnim(scene, "X"), InvalidSceneAnimRef);
	EXPECT_EQ(SceneView{}.GetSceneAnim(scene, "x"), InvalidSceneAnimRef);

	// Gives a handle for each entry without testing it, so the invalid ones come back too and keep
	// their place.
	const std::vector<Node> nodes = view.GetNodes(scene);
	ASSERT_EQ(nodes.size(), 2u);
	EXPECT_EQ(nodes[0].ref, (gen_ref{5, 5}));
	EXPECT_EQ(nodes[1].ref, InvalidNodeRef);
	EXPECT_EQ(nodes[1].scene(), &scene);
}
