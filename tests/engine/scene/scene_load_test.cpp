/*
 * Tests how LoadScene picks a reader for a stream and what it reports when the stream is bad. The
 * fixture puts RecordBinary in place of the binary reader, so most tests see only that the call
 * came and where the stream stood. Text goes on to the JSON path, whose loads are counted in
 * SceneFiles. One test puts the default readers back to run both real paths.
 */
#include "scene_fixture.h"
#include "scene_test_loader.h"

using namespace qv;
using qv_test::SceneFiles;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

struct BinaryCall {
	std::string path;
	size_t position;
};
// Kept at namespace scope because RecordBinary is a free function with no fixture to write to. It
// outlives a test, so SetUp clears it.
std::vector<BinaryCall> binary_calls;

bool RecordBinary(Scene &, const Reader &reader, const Handle &handle, const char *path, const Reader &,
                  const ReadProvider &, PipelineResources &, const PipelineInfo &, LoadSceneContext &, uint32_t) {
	// Nothing is read from the stream, so the position is the one LoadScene left. Returning true
	// makes every binary load succeed here.
	binary_calls.push_back({path, reader.tell(handle)});
	return true;
}

struct LoadTest : SceneTest {
	qv_test::SceneDescriptionReader description_reader;
	PipelineResources resources;
	PipelineInfo pipeline;
	LoadSceneContext ctx;

	void SetUp() override {
		SceneTest::SetUp();
		binary_calls.clear();
		GetSceneFileReaders().binary = RecordBinary;
	}
	// Loads from memory, starting at position, under the name "p" that the warnings quote.
	bool Load(const std::string &bytes, size_t position = 0) {
		const Data data(bytes.data(), bytes.size());
		data.SetCursor(position);
		return LoadScene(g_data_reader, DataReadHandle(data), "p", scene, g_data_reader, qv_test::kSceneFiles,
		                 resources, pipeline, ctx, LSSF_All);
	}
};

} // namespace

TEST_F(LoadTest, FormChosenByTheFirstFourBytes) {
	// The second row passes its length of 9, since a string built from the literal alone would
	// stop at the first zero byte. Near misses, such as three letters or a lower-case last one,
	// count as text.
	const struct {
		std::string bytes;
		bool binary;
	} cases[] = {
	    {"QVFF", true},           {std::string("QVFF\x01\x0b\0\0\0", 9), true}, {"QVFF not json at all", true},
	    {"{}", false},            {"{\"nodes\":[]}", false},
	    {"QVF", false},           {"QVFf{}", false},                             {"qvff", false},
	    {"", false},              {"Q", false},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.bytes);
		binary_calls.clear();
		SceneFiles::Get().loads.clear();
		// The result and the warnings are dropped: just the choice of reader is tested here.
		Load(c.bytes);
		TakeWarnings();
		EXPECT_EQ(binary_calls.size(), c.binary ? 1u : 0u);
		// Text that doesn't start with a brace fails to parse and reaches neither reader, so the
		// sum is 0. For the empty string, bytes[0] is the terminating zero, which std::string
		// allows.
		EXPECT_EQ(SceneFiles::Get().loads.size() + binary_calls.size(), c.binary || c.bytes[0] == '{' ? 1u : 0u);
	}
}

TEST_F(LoadTest, PeekLeavesThePositionAlone) {
	// From position 6 just two dots remain, yet the binary reader is chosen: the four bytes are
	// taken from the start of the data, and the cursor is then put back to 6.
	EXPECT_TRUE(Load("QVFF....", 6));
	EXPECT_TRUE(Load("QVFF", 0));
	ASSERT_EQ(binary_calls.size(), 2u);
	EXPECT_EQ(binary_calls[0].position, 6u);
	EXPECT_EQ(binary_calls[1].position, 0u);
	// JSON text is read from where the stream stands.
	EXPECT_TRUE(Load("xx{\"nodes\":[{\"name\":\"after\"}]}", 2));
	EXPECT_NE(scene.GetNode("after").ref, InvalidNodeRef);
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(LoadTest, TextThatDoesNotParse) {
	for (const char *text : {"QVF", "{\"nodes\": [", "", "not json"}) {
		SCOPED_TRACE(text);
		EXPECT_FALSE(Load(text));
		const Warnings warnings = TakeWarnings();
		ASSERT_EQ(warnings.size(), 2u);
		// rfind with position 0 tests for a prefix; the rest of the message is the parser's own
		// text.
		EXPECT_EQ(warnings[0].rfind("JSON error: ", 0), 0u) << warnings[0];
		EXPECT_EQ(warnings[1], "Cannot load scene 'p', empty JSON");
	}
	EXPECT_TRUE(SceneFiles::Get().loads.empty());
}

TEST_F(LoadTest, InvalidHandleFailsSilently) {
	// Calls LoadScene directly, as Load wraps a real Data in its handle.
	EXPECT_FALSE(LoadScene(g_data_reader, Handle{}, "p", scene, g_data_reader, qv_test::kSceneFiles, resources,
	                       pipeline, ctx, LSSF_All));
	EXPECT_TRUE(TakeWarnings().empty());
	EXPECT_TRUE(binary_calls.empty() && SceneFiles::Get().loads.empty());
}

// The default table sends each stream to its format's reader; a bad stream is refused, naming it.
TEST_F(LoadTest, TheDefaultReaders) {
	// Undoes the replacement made in SetUp, so the real binary reader gets the five-byte stream.
	GetSceneFileReaders() = DefaultSceneFileReaders();
	EXPECT_FALSE(Load("QVFF\x01"));
	const Warnings warnings = TakeWarnings();
	ASSERT_EQ(warnings.size(), 1u);
	EXPECT_NE(warnings[0].find("'p'"), std::string::npos) << warnings[0];
	EXPECT_FALSE(Load("{"));
	// The parser's error comes first, so the line about the scene is the last one.
	EXPECT_EQ(TakeWarnings().back(), "Cannot load scene 'p', empty JSON");
	// Neither refused stream left a node behind.
	EXPECT_EQ(scene.GetAllNodeCount(), 0u);

	// JSON text goes to the document reader, which logs its time at debug level.
	EXPECT_TRUE(Load(R"({"nodes": [{"idx": 0, "name": "a", "components": [null, null, null, null, null]}]})"));
	EXPECT_EQ(scene.GetAllNodeCount(), 1u);
	ASSERT_EQ(lines.size(), 1u);
	EXPECT_EQ(lines[0].level, LL_Debug);
	lines.clear();
}

TEST(LoadFlags, Values) {
	EXPECT_EQ(LSSF_Nodes | LSSF_Anims | LSSF_Physics | LSSF_Scripts, 0x35u);
	EXPECT_EQ(LSSF_DoNotChangeCurrentCameraIfValid, LSSF_FreezeMatrixToTransformOnSave | LSSF_QueueModelLoads);
	// The upper 16 bits are kept and the lower 16 replaced: 0xfff0ffff becomes 0xfff00000, then
	// 0x35 is added.
	EXPECT_EQ(InstanceLoadFlags(0xfff0ffff), 0xfff00035u);
	EXPECT_EQ(InstanceLoadFlags(0), 0x35u);
	EXPECT_FALSE(IsSilentLoad(LSSF_All | LSSF_DoNotLoadResources));
	EXPECT_TRUE(IsSilentLoad(LSSF_FreezeMatrixToTransformOnSave));
}
