// Scenes saved, loaded and duplicated by scripts: every loader over real files, assets and buffers, the flags
// and their default, the argument messages, and what a failure leaves.
#include "scene_scripts.h"

#include <filesystem>
#include <string>

namespace {

struct FileScripts : qv_test::SceneScripts {
	// The assertion is fatal, so if either save fails the test body does not run. The tests build
	// on the globals set here. names sorts the node names, so that load order does not matter, and
	// puts the value of level in brackets: "a b c [1]" for the full scene, "a b c []" when the
	// key/values were not loaded.
	void SetUp() override {
		// The override hides the base SetUp, so it has to be called, and first, since lua and dir
		// are used right after.
		SceneScripts::SetUp();
		// s: a root "a" with a child "b" and a node "c" without a transform, one key/value.
		ASSERT_EQ(lua.run("res = qv.PipelineResources() pi = qv.GetForwardPipelineInfo() s = qv.Scene() "
		                  "a = s:CreateNode('a') a:SetTransform(s:CreateTransform()) b = s:CreateNode('b') "
		                  "b:SetTransform(s:CreateTransform()) b:GetTransform():SetParent(a) c = s:CreateNode('c') "
		                  "s:SetValue('level', '1') "
		                  "function names(scene) local t = {} local all = scene:GetAllNodes() "
		                  "for i = 0, all:size() - 1 do t[#t + 1] = all:at(i):GetName() end "
		                  "table.sort(t) return table.concat(t, ' ') .. ' [' .. scene:GetValue('level') .. ']' end "
		                  "return qv.SaveSceneBinaryToFile(dir .. '/s.scn', s, res), "
		                  "qv.SaveSceneJsonToFile(dir .. '/s.json', s, res)"),
		          "true, true");
	}
};

INSTANTIATE_TEST_SUITE_P(Instances, FileScripts, ::testing::ValuesIn(qv_test::kScriptInstances),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(FileScripts, EachLoaderReadsItsSource) {
	// Loads go into a new scene, so names(t) shows only what they brought in. LoadSceneFromFile
	// and LoadSceneFromAssets accept either format. The cases on d depend on their order: the save
	// leaves the cursor at the end, d:Rewind() puts it back, and the last load does without it, so
	// it starts where the one before stopped, finds no scene and leaves t empty. With LSSF_Nodes
	// the nodes arrive but the level value does not.
	expect({
	    {"t = qv.Scene() return qv.LoadSceneBinaryFromFile(dir .. '/s.scn', t, res, pi), names(t)", "true, a b c [1]"},
	    {"t = qv.Scene() return qv.LoadSceneBinaryFromAssets('s.scn', t, res, pi), names(t)", "true, a b c [1]"},
	    {"t = qv.Scene() return qv.LoadSceneJsonFromFile(dir .. '/s.json', t, res, pi), names(t)", "true, a b c [1]"},
	    {"t = qv.Scene() return qv.LoadSceneJsonFromAssets('s.json', t, res, pi), names(t)", "true, a b c [1]"},
	    {"t = qv.Scene() return qv.LoadSceneFromFile(dir .. '/s.json', t, res, pi), names(t)", "true, a b c [1]"},
	    {"t = qv.Scene() return qv.LoadSceneFromAssets('s.scn', t, res, pi), names(t)", "true, a b c [1]"},
	    // The binary loaders refuse a JSON document, and the reverse.
	    {"t = qv.Scene() return qv.LoadSceneBinaryFromAssets('s.json', t, res, pi), "
	     "qv.LoadSceneJsonFromAssets('s.scn', t, res, pi), t:GetNodeCount()",
	     "false, false, 0"},
	    // A buffer: written at its cursor, read back from the start.
	    {"d = qv.Data() return qv.SaveSceneBinaryToData(d, s, res), d:GetSize() > 0", "true, true"},
	    {"d:Rewind() t = qv.Scene() return qv.LoadSceneBinaryFromDataAndAssets(d, 'buffer', t, res, pi), names(t)",
	     "true, a b c [1]"},
	    {"d:Rewind() t = qv.Scene() return qv.LoadSceneBinaryFromDataAndFile(d, 'buffer', t, res, pi, qv.LSSF_Nodes), "
	     "names(t)",
	     "true, a b c []"},
	    {"t = qv.Scene() return qv.LoadSceneBinaryFromDataAndFile(d, 'buffer', t, res, pi), t:GetNodeCount()",
	     "false, 0"},
	    {"return qv.SaveSceneBinaryToFile(dir .. '/no/such/s.scn', s, res), "
	     "qv.SaveSceneJsonToFile(dir .. '/no/such/s.json', s, res)",
	     "false, false"},
	});
}

TEST_P(FileScripts, FlagsDefaultToAllAndAreCutTo32Bits) {
	// (1 << 32) + 1 keeps its low 32 bits, which make 1, and loads the nodes without the
	// key/values; 0xffff covers both. For kv.scn the list of names is empty, so the expected text
	// has two spaces after the comma. Flags must be integers: 4.0 and '1' are refused.
	expect({
	    {"t = qv.Scene() return qv.LoadSceneFromAssets('s.scn', t, res, pi), names(t)", "true, a b c [1]"},
	    {"t = qv.Scene() return qv.LoadSceneFromAssets('s.scn', t, res, pi, 0xffff), names(t)", "true, a b c [1]"},
	    {"t = qv.Scene() return qv.LoadSceneFromAssets('s.scn', t, res, pi, (1 << 32) + 1), names(t)",
	     "true, a b c []"},
	    // A save writes only the sections its flags select.
	    {"qv.SaveSceneBinaryToFile(dir .. '/kv.scn', s, res, qv.LSSF_KeyValues) t = qv.Scene() "
	     "return qv.LoadSceneFromFile(dir .. '/kv.scn', t, res, pi), names(t)",
	     "true,  [1]"},
	    {"return qv.LoadSceneFromAssets('s.scn', t, res, pi, 4.0)",
	     "error: incorrect type for argument 5 to function LoadSceneFromAssets, expected uint32_t flags"},
	    {"return qv.LoadSceneFromAssets('s.scn', t, res, pi, '1')",
	     "error: incorrect type for argument 5 to function LoadSceneFromAssets, expected uint32_t flags"},
	});
	// The integer 12 as path names the file "12".
	std::filesystem::copy_file(Path("s.scn"), Path("12"));
	// The path "12" is relative, so the test has to step into the directory of the copy. The
	// working directory belongs to the whole process and is saved here to be put back.
	const std::filesystem::path cwd = std::filesystem::current_path();
	std::filesystem::current_path(dir.path);
	// An EXPECT and not an ASSERT: a mismatch must not return early, or the working directory
	// would stay changed for the tests that follow.
	EXPECT_EQ(lua.run("t = qv.Scene() return qv.LoadSceneFromFile(12, t, res, pi), names(t)"), "true, a b c [1]");
	std::filesystem::current_path(cwd);
}

TEST_P(FileScripts, ArgumentsAreChecked) {
	// LoadSceneFromAssets takes four arguments and optional flags, so three and six both fail the
	// count; the buffer loaders take one more. A path refuses nil and a table, although an integer
	// is taken, as the flags test shows. DuplicateNodesFromFile wants a NodeList, and the plain
	// Lua table {a} is not converted to one.
	expect({
	    {"return qv.LoadSceneFromAssets('s.scn', s, res)",
	     "error: incorrect number of arguments to function LoadSceneFromAssets"},
	    {"return qv.LoadSceneFromAssets('s.scn', s, res, pi, 1, 2)",
	     "error: incorrect number of arguments to function LoadSceneFromAssets"},
	    {"return qv.LoadSceneBinaryFromDataAndAssets(qv.Data(), 'x', s, res, pi, 1, 2)",
	     "error: incorrect number of arguments to function LoadSceneBinaryFromDataAndAssets"},
	    {"return qv.LoadSceneFromAssets({}, s, res, pi)",
	     "error: incorrect type for argument 1 to function LoadSceneFromAssets, expected const_char_ptr name"},
	    {"return qv.LoadSceneFromAssets('s.scn', a, res, pi)",
	     "error: incorrect type for argument 2 to function LoadSceneFromAssets, expected Scene scene"},
	    {"return qv.LoadSceneFromAssets('s.scn', s, pi, pi)",
	     "error: incorrect type for argument 3 to function LoadSceneFromAssets, expected PipelineResources resources"},
	    {"return qv.LoadSceneFromAssets('s.scn', s, res, res)",
	     "error: incorrect type for argument 4 to function LoadSceneFromAssets, expected PipelineInfo pipeline"},
	    {"return qv.LoadSceneFromFile(nil, s, res, pi)",
	     "error: incorrect type for argument 1 to function LoadSceneFromFile, expected const_char_ptr path"},
	    {"return qv.LoadSceneBinaryFromDataAndFile(qv.Data(), {}, s, res, pi)",
	     "error: incorrect type for argument 2 to function LoadSceneBinaryFromDataAndFile, expected const_char_ptr "
	     "name"},
	    {"return qv.LoadSceneBinaryFromDataAndFile('x', 'x', s, res, pi)",
	     "error: incorrect type for argument 1 to function LoadSceneBinaryFromDataAndFile, expected Data data"},
	    {"return qv.SaveSceneBinaryToData(s, s, res)",
	     "error: incorrect type for argument 1 to function SaveSceneBinaryToData, expected Data data"},
	    {"return qv.SaveSceneJsonToFile('x', s, res, 1.5)",
	     "error: incorrect type for argument 4 to function SaveSceneJsonToFile, expected uint32_t flags"},
	    {"return qv.SaveSceneBinaryToFile('x', s)",
	     "error: incorrect number of arguments to function SaveSceneBinaryToFile"},
	    {"return qv.DuplicateNodesFromFile(s, {a}, res, pi)",
	     "error: incorrect type for argument 2 to function DuplicateNodesFromFile, expected NodeList nodes"},
	    {"return qv.DuplicateNodeFromAssets(s, s, res, pi)",
	     "error: incorrect type for argument 2 to function DuplicateNodeFromAssets, expected Node node"},
	    {"return qv.DuplicateNodeAndChildrenFromFile(s, a, res)",
	     "error: incorrect number of arguments to function DuplicateNodeAndChildrenFromFile"},
	});
}

TEST_P(FileScripts, AFailedLoadKeepsTheScene) {
	// Placed where the asset loaders look, so this load finds a file and fails on its content,
	// unlike the two missing ones.
	Write("broken.scn", "QVFF and nothing a scene holds");
	// names(s) comes last, after the three loads, so it shows that s kept its nodes and its value
	// through them.
	expect({
	    {"return qv.LoadSceneFromAssets('missing.scn', s, res, pi), qv.LoadSceneFromFile(dir .. '/missing.scn', s, res, "
	     "pi), qv.LoadSceneFromAssets('broken.scn', s, res, pi), names(s)",
	     "false, false, false, a b c [1]"},
	});
}

TEST_P(FileScripts, DuplicatesAreNewNodesOfTheSameScene) {
	// The node counts run on through the cases, so their order matters: from 3, a copy of a gives
	// 4 and one of c gives 5; the list of two gives 7, the next case adds 1, 2 and 2 for 12, then
	// a with its child and b alone make 15, and the last case adds none. at counts from 0, so
	// at(3) is the fourth node, the one just made. The copied child hangs from the copied a, not
	// from the original.
	expect({
	    {"local d = qv.DuplicateNodeFromAssets(s, a, res, pi) "
	     "return d:GetName(), d == a, d:GetUid() ~= a:GetUid(), s:GetNodeCount(), s:GetAllNodes():at(3) == d",
	     "a, false, true, 4, true"},
	    {"return qv.DuplicateNodeFromFile(s, c, res, pi):GetName(), s:GetNodeCount()", "c, 5"},
	    {"local l = qv.NodeList() l:push_back(a) l:push_back(c) local d = qv.DuplicateNodesFromFile(s, l, res, pi) "
	     "return getmetatable(d).__name, d:size(), d:at(0):GetName(), d:at(1):GetName()",
	     "NodeList, 2, a, c"},
	    {"local l = qv.NodeList() l:push_back(a) return qv.DuplicateNodesFromAssets(s, l, res, pi):size(), "
	     "qv.DuplicateNodesAndChildrenFromFile(s, l, res, pi):size(), "
	     "qv.DuplicateNodesAndChildrenFromAssets(s, l, res, pi):size()",
	     "1, 2, 2"},
	    {"local d = qv.DuplicateNodeAndChildrenFromAssets(s, a, res, pi) "
	     "return d:size(), d:at(1):GetTransform():GetParent() == d:at(0), "
	     "qv.DuplicateNodeAndChildrenFromFile(s, b, res, pi):size()",
	     "2, true, 1"},
	    // Nothing to duplicate: an empty list, a node of no scene.
	    {"local d = qv.DuplicateNodeFromFile(s, qv.NullNode, res, pi) "
	     "return d:IsValid(), d == qv.NullNode, qv.DuplicateNodesFromAssets(s, qv.NodeList(), res, pi):size(), "
	     "s:GetNodeCount()",
	     "false, true, 0, 15"},
	});
}

} // namespace
