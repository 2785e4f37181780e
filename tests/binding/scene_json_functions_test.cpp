// The JSON documents and the scene animation import as scripts call them: values read and written by key path,
// documents loaded from files and assets and saved, the argument messages, and an animation imported between
// two scenes.
#include "scene_scripts.h"

#include <filesystem>
#include <string>

namespace {

// Adds nothing to SceneScripts but gives these tests a suite of their own to instantiate. A test
// writes its input into the fixture's folder, lets Lua chunks load, change and save it through qv,
// and compares the results and the saved files. The chunks of one test share a Lua state: globals
// such as js, n, m, walk and map serve later chunks, so the order of the cases matters.
struct JsonScripts : qv_test::SceneScripts {};

INSTANTIATE_TEST_SUITE_P(Instances, JsonScripts, ::testing::ValuesIn(qv_test::kScriptInstances),
                         [](const auto &info) { return std::string(info.param.name); });

// Loads doc.json as the global js.
constexpr const char *kLoad = "js = qv.LoadJsonFromFile(dir .. '/doc.json') ";

// A getter gives a found flag and a value; when the path is absent or holds another kind, the flag
// is false and the value is the zero of the asked kind. Numbers are not converted: 5 is refused as
// a float and 5.5 as an int.
TEST_P(JsonScripts, GettersReadOnlyTheirOwnKind) {
	Write("doc.json", R"({"a": 5, "b": 5.5, "f": 0.1, "big": 3000000000, "s": "text", "t": true,
	                     "o": {"p": {"q": -7}}, "arr": [1]})");
	ASSERT_EQ(lua.run(kLoad + std::string("return getmetatable(js).__name")), "JSON");
	// Paths step through object members only, so arr/0 finds nothing although the array has an
	// element 0. The int getter keeps the low 32 bits of big: 3000000000 - 4294967296 =
	// -1294967296, still reported as found.
	expect({
	    {"return qv.GetJsonInt(js, 'a')", "true, 5"},
	    {"return qv.GetJsonFloat(js, 'a')", "false, 0.0"},
	    {"return qv.GetJsonInt(js, 'b')", "false, 0"},
	    {"return qv.GetJsonFloat(js, 'b')", "true, 5.5"},
	    // Through a 32-bit float and a 32-bit int on the way.
	    {"local ok, v = qv.GetJsonFloat(js, 'f') return ok, string.format('%.17g', v)", "true, 0.10000000149011612"},
	    {"return qv.GetJsonInt(js, 'big')", "true, -1294967296"},
	    {"return qv.GetJsonString(js, 's')", "true, text"},
	    {"return qv.GetJsonString(js, 'a')", "false, "},
	    {"return qv.GetJsonBool(js, 't')", "true, true"},
	    {"return qv.GetJsonBool(js, 's')", "false, false"},
	    {"return qv.GetJsonInt(js, 'o/p/q')", "true, -7"},
	    {"return qv.GetJsonInt(js, 'o/p')", "false, 0"},
	    {"return qv.GetJsonInt(js, 'arr/0')", "false, 0"},
	    {"return qv.GetJsonInt(js, 'missing/a')", "false, 0"},
	});
}

// The kind follows Lua's own subtypes: 12 is stored as an int, 12.0 as a float and '12' as a
// string.
TEST_P(JsonScripts, SetJsonValuePicksTheKindByTheLuaType) {
	// Lua cuts a call to one result unless it stands last in the list, so without pair the first
	// getter of a return would show its flag and lose its value.
	ASSERT_EQ(lua.run("function pair(found, value) return tostring(found) .. ' ' .. tostring(value) end"), "");
	// The cases grow one document, n. Through a 32-bit float 2^32 + 7 lands on 4294967296, as
	// neighbouring floats are 512 apart there; the integer (1 << 32) + 7 keeps its low 32 bits,
	// which are 7. Setting x to 0.1 last replaces the whole object under x, so x/y/z is gone
	// afterwards.
	expect({
	    {"n = qv.JSON() qv.SetJsonValue(n, 'x/y/z', 3) return qv.GetJsonInt(n, 'x/y/z')", "true, 3"},
	    {"qv.SetJsonValue(n, 'x/y/w', true) return pair(qv.GetJsonInt(n, 'x/y/z')), pair(qv.GetJsonBool(n, 'x/y/w'))",
	     "true 3, true true"},
	    {"qv.SetJsonValue(n, 's', '12') return pair(qv.GetJsonString(n, 's')), pair(qv.GetJsonInt(n, 's'))",
	     "true 12, false 0"},
	    {"qv.SetJsonValue(n, 'i', 12) return pair(qv.GetJsonInt(n, 'i')), pair(qv.GetJsonFloat(n, 'i'))",
	     "true 12, false 0.0"},
	    {"qv.SetJsonValue(n, 'g', 12.0) return pair(qv.GetJsonFloat(n, 'g')), pair(qv.GetJsonInt(n, 'g'))",
	     "true 12.0, false 0"},
	    {"qv.SetJsonValue(n, 'l', 2^32 + 7) return qv.GetJsonFloat(n, 'l')", "true, 4294967296.0"},
	    {"qv.SetJsonValue(n, 'l', (1 << 32) + 7) return qv.GetJsonInt(n, 'l')", "true, 7"},
	    {"qv.SetJsonValue(n, 'x', 0.1) return pair(qv.GetJsonInt(n, 'x/y/z')), pair(qv.GetJsonFloat(n, 'x'))",
	     "false 0, true 0.10000000149012"},
	    {"return qv.SaveJsonToFile(n, dir .. '/n.json')", "true"},
	});
	// Keys come out sorted, not in the order they were set. g keeps its .0, which tells it from
	// the int i, l holds the second value it was given, and x is the 32-bit float nearest 0.1
	// written out as a double.
	EXPECT_EQ(Read("n.json"), "{\n\t\"g\": 12.0,\n\t\"i\": 12,\n\t\"l\": 7,\n\t\"s\": \"12\",\n\t\"x\": "
	                          "0.10000000149011612\n}");
}

// A set raises an error when a step of the path before the last is an existing value other than an
// object. Comparing the saved texts shows that no half-made members stay behind.
TEST_P(JsonScripts, ASetThroughAValueThatIsNoObjectChangesNothing) {
	Write("doc.json", R"({"arr": [1], "num": 5, "s": "t"})");
	// The reference is saved by the same writer, since doc.json lies on one line and would differ
	// from after.json even with equal content.
	ASSERT_EQ(lua.run(kLoad + std::string("return qv.SaveJsonToFile(js, dir .. '/before.json')")), "true");
	for (const char *key : {"arr/x", "num/x/y", "s/x", "arr/new/x"})
		EXPECT_EQ(lua.run("qv.SetJsonValue(js, '" + std::string(key) + "', 1)"),
		          "error: unexpected engine exception in function SetJsonValue")
		    << key;
	ASSERT_EQ(lua.run("return qv.SaveJsonToFile(js, dir .. '/after.json')"), "true");
	EXPECT_EQ(Read("after.json"), Read("before.json"));
}

TEST_P(JsonScripts, DocumentsLoadFromFilesAndAssetsAndSave) {
	Write("doc.json", R"({"a": 1})");
	// Each file holds its own number, so the value read tells which one was opened: the Lua number
	// 12 turns into the name 12 and gives 12, not 1.
	Write("12", R"({"a": 12})");
	Write("broken.json", R"({"a": )");
	// The current folder belongs to the whole process, so it is kept here and put back below;
	// leaving the test in between would strand later tests in a temporary folder.
	const std::filesystem::path cwd = std::filesystem::current_path();
	std::filesystem::current_path(dir.path); // a number as path names a file of the current folder
	expect({
	    {"return qv.GetJsonInt(qv.LoadJsonFromFile(12), 'a')", "true, 12"},
	    {"return qv.GetJsonInt(qv.LoadJsonFromAssets(12), 'a')", "true, 12"},
	    {"return qv.GetJsonInt(qv.LoadJsonFromAssets('doc.json'), 'a')", "true, 1"},
	    // Missing or broken: a null document, which saves as null.
	    {"m = qv.LoadJsonFromFile('missing.json') return getmetatable(m).__name, qv.GetJsonInt(m, 'a')",
	     "JSON, false, 0"},
	    {"return qv.SaveJsonToFile(m, 'null.json'), qv.SaveJsonToFile(qv.LoadJsonFromAssets('missing'), 'n2.json'), "
	     "qv.SaveJsonToFile(qv.LoadJsonFromFile('broken.json'), 'n3.json')",
	     "true, true, true"},
	    {"return qv.SaveJsonToFile(m, 'no/such/folder/x.json')", "false"},
	});
	std::filesystem::current_path(cwd);
	for (const char *name : {"null.json", "n2.json", "n3.json"})
		EXPECT_EQ(Read(name), "null") << name;

	// Text that is no UTF-8 fails to serialise before the file is opened: the old file stays whole.
	expect({
	    {"local js = qv.LoadJsonFromFile(dir .. '/doc.json') qv.SetJsonValue(js, 'bad', '\\xff') "
	     "return qv.SaveJsonToFile(js, dir .. '/doc.json')",
	     "error: unexpected engine exception in function SaveJsonToFile"},
	});
	// A save that got through would have rewritten the text with tabs and the added key, so
	// equality with the first text shows the file was not touched.
	EXPECT_EQ(Read("doc.json"), R"({"a": 1})");
}

// A string key refuses a number, unlike the const_char_ptr paths above, which take 12.
TEST_P(JsonScripts, JsonArgumentsAreChecked) {
	ASSERT_EQ(lua.run("js = qv.JSON()"), "");
	// SetJsonValue has four overloads that differ only in the value, so a wrong first argument
	// lists the same expectation once for each.
	const char *set_js = "incorrect type for argument 1 to function SetJsonValue, expected JSON js, JSON js, JSON js "
	                     "or JSON js";
	const char *set_key = "incorrect type for argument 2 to function SetJsonValue, expected string key, string key, "
	                      "string key or string key";
	const char *set_value = "incorrect type for argument 3 to function SetJsonValue, expected string value, bool "
	                        "value, int value or float value";
	expect(
	    {
	        {"return qv.GetJsonString(js, 5)",
	         "error: incorrect type for argument 2 to function GetJsonString, expected string key"},
	        {"return qv.GetJsonFloat(js, nil)",
	         "error: incorrect type for argument 2 to function GetJsonFloat, expected string key"},
	        {"return qv.GetJsonBool(qv.Scene(), 'a')",
	         "error: incorrect type for argument 1 to function GetJsonBool, expected JSON js"},
	        {"return qv.GetJsonInt(js)", "error: incorrect number of arguments to function GetJsonInt"},
	        {"qv.SetJsonValue('{}', 'a', 1)", "error: $js"},
	        {"qv.SetJsonValue(js, 1, 1)", "error: $key"},
	        {"qv.SetJsonValue(js, 'a', nil)", "error: $value"},
	        {"qv.SetJsonValue(js, 'a', {})", "error: $value"},
	        {"qv.SetJsonValue(js, 'a', js)", "error: $value"},
	        {"qv.SetJsonValue(js, 'a')", "error: incorrect number of arguments to function SetJsonValue"},
	        {"return qv.LoadJsonFromFile({})",
	         "error: incorrect type for argument 1 to function LoadJsonFromFile, expected const_char_ptr path"},
	        {"return qv.LoadJsonFromAssets(true)",
	         "error: incorrect type for argument 1 to function LoadJsonFromAssets, expected const_char_ptr name"},
	        {"return qv.SaveJsonToFile(js, nil)",
	         "error: incorrect type for argument 2 to function SaveJsonToFile, expected const_char_ptr path"},
	        {"return qv.SaveJsonToFile('x', 'y')",
	         "error: incorrect type for argument 1 to function SaveJsonToFile, expected JSON js"},
	    },
	    {{"$js", set_js}, {"$key", set_key}, {"$value", set_value}});
}

// Source: a root "a" with an animation "walk" of its position; the destination has a node "a" too.
qv::SceneAnimRef AddWalk(qv::Scene &source, qv::Scene &destination) {
	// Equal names let the node map pair the two nodes, and the transform gives the import a
	// rotation and a scale to key where the animation has none.
	for (qv::Scene *scene : {&source, &destination}) {
		const qv::Node a = scene->CreateNode("a");
		scene->SetNodeTransform(a.ref, scene->CreateTransform({1, 2, 3}, {0, 0, 0}, {1, 1, 1}).ref);
	}
	// Only Position has a track, so an import copies one channel and can complete two more,
	// rotation and scale.
	qv::Anim position;
	position.vec3_tracks.push_back({"Position", {{0, qv::Vec3(9, 0, 0)}}});
	qv::SceneAnim walk;
	walk.name = "walk";
	walk.t_end = 1000000000;
	// The target is a node ref of the source scene, which is why the import needs the node map to
	// find the destination's node.
	walk.node_anims = {{source.GetNode("a").ref, source.AddAnim(position)}};
	return source.AddSceneAnim(walk);
}

TEST_P(JsonScripts, SceneAnimationsImportThroughANodeMap) {
	qv::Scene source, destination;
	AddWalk(source, destination);
	SetScene("src", source);
	SetScene("dst", destination);
	expect({
	    {"walk = src:GetSceneAnims():at(0) local info = qv.GetSceneAnimInfo(src, walk) "
	     "return info.valid, info.name, info.t_end, getmetatable(info).__name",
	     "true, walk, 1000000000, SceneAnimInfo"},
	    {"return qv.GetSceneAnimInfo(src, qv.InvalidSceneAnimRef).valid", "false"},
	    {"map = qv.BuildSceneAnimNodeMap(src, dst) return map.success, map.destination_nodes:size()", "true, 1"},
	    // Left out, preserve_missing_trs is true: rotation and scale are keyed from the source transform.
	    {"local r = qv.ImportSceneAnim(src, walk, dst, map, 'five') "
	     "return r.success, r.copied_channels, r.completed_channels, qv.GetSceneAnimInfo(dst, r.anim).name",
	     "true, 1, 2, five"},
	    {"local r = qv.ImportSceneAnim(src, walk, dst, map, 'six', true) return r.copied_channels, "
	     "r.completed_channels",
	     "1, 2"},
	    {"local r = qv.ImportSceneAnim(src, walk, dst, map, 'bare', false) return r.copied_channels, "
	     "r.completed_channels",
	     "1, 0"},
	    {"return qv.ImportSceneAnim(src, walk, dst, map, 5)",
	     "error: incorrect type for argument 5 to function ImportSceneAnim, expected string name"},
	    {"return qv.ImportSceneAnim(src, walk, dst, map, 'x', 1)",
	     "error: incorrect type for argument 6 to function ImportSceneAnim, expected bool preserve_missing_trs"},
	    {"return qv.ImportSceneAnim(src, walk, dst, src, 'x')",
	     "error: incorrect type for argument 4 to function ImportSceneAnim, expected SceneAnimNodeMap node_map"},
	    {"return qv.ImportSceneAnim(src, map, dst, map, 'x')",
	     "error: incorrect type for argument 2 to function ImportSceneAnim, expected SceneAnimRef source_anim"},
	    {"return qv.BuildSceneAnimNodeMap(src, walk)",
	     "error: incorrect type for argument 2 to function BuildSceneAnimNodeMap, expected Scene destination"},
	    {"return qv.GetSceneAnimInfo(walk, walk)",
	     "error: incorrect type for argument 1 to function GetSceneAnimInfo, expected Scene scene"},
	    {"return qv.ImportSceneAnim(src, walk, dst, map)",
	     "error: incorrect number of arguments to function ImportSceneAnim"},
	});
	// One for each import that succeeds, five, six and bare; the calls refused for their arguments
	// add nothing.
	EXPECT_EQ(destination.GetSceneAnims().size(), 3u);
}

} // namespace
