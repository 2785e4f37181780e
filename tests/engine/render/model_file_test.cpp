// The model file reader on the Noop back end, with files written byte by byte: versions, refusals, kit
// refusals, the index range check and the cache.
#include "render_fixture.h"

#include <cstring>
#include <regex>

#include "engine/render/model_file.h"
#include "engine/render/program.h"
#include "support/model_file.h"

namespace {

using qv_test::ModelFile;
using qv_test::ModelFileList;

// The file stores the vertex layout as the raw bytes of bgfx's struct: 4 of hash, 2 of stride, 18
// offsets and 18 attribute words of 2 bytes each. That makes 78, and alignment to 4 rounds it up
// to 80.
std::array<uint8_t, 80> LayoutBytes(const bgfx::VertexLayout &layout) {
	std::array<uint8_t, 80> raw;
	std::memcpy(raw.data(), &layout, raw.size());
	return raw;
}

// Hash, stride, offsets and attribute words; the two padding bytes are left out.
bool SameLayout(const bgfx::VertexLayout &a, const bgfx::VertexLayout &b) { return std::memcmp(&a, &b, 78) == 0; }

const qv_test::Bytes kTriangle = qv_test::floats({0, 0, 0, 1, 0, 0, 0, 1, 0}); // three positions

// One triangle of 16-bit indices with its bounds and no bones. The material slot is the only part
// a caller can vary.
ModelFileList TriangleList(uint16_t material = 0) {
	return {2, qv_test::indices16({0, 1, 2}), kTriangle, {}, {0, 0, 0, 1, 1, 0}, material};
}

// Each test writes its model into its own temporary folder, loads it through the engine and
// compares the model, the log and the kit's live buffer counts. Start() comes before a load,
// because lists become kit buffers, and after any change to the Noop caps.
class ModelFileTest : public RenderTest {
protected:
	// The renderer up, and the log of its start-up dropped.
	void Start() {
		StartNoop();
		log.lines.clear();
	}

	// Returns the full path, which the loader also uses as the model's name in log lines and as
	// the debug name of its buffers. The default name is shared, so a second write in one test
	// goes to the same path.
	std::string write(const ModelFile &file, const std::string &name = "m.qvff") {
		const std::string path = (dir.path / name).string();
		WriteBytes(path, qv_test::model_file_bytes(file));
		return path;
	}

	// A file with a valid header and no lists. Tests that add lists from kTriangle need
	// PositionFile instead, as this layout has 24-byte vertices.
	static ModelFile File(uint8_t version) {
		ModelFile file;
		file.version = version;
		file.layout = LayoutBytes(qv::VertexLayoutPosFloatNormFloat());
		return file;
	}

	// Float positions only: 12-byte vertices, as kTriangle holds them.
	static ModelFile PositionFile(uint8_t version) {
		ModelFile file;
		file.version = version;
		bgfx::VertexLayout layout;
		layout.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
		file.layout = LayoutBytes(layout);
		return file;
	}

	// Checks that the load left exactly one normal line and that it carries these numbers. The
	// time varies, so any digits pass for it. A failed ASSERT leaves only this helper, and the
	// calling test goes on.
	void expect_load_line(const std::string &name, uint32_t triangles, size_t lists) {
		const std::vector<std::string> lines = logged(qv::LL_Normal);
		ASSERT_EQ(lines.size(), 1u);
		const std::regex shape("Load model '(.*)' \\((\\d+) triangles, (\\d+) lists\\), took (\\d+) ms");
		std::smatch m;
		ASSERT_TRUE(std::regex_match(lines[0], m, shape)) << lines[0];
		EXPECT_EQ(m[1], name);
		EXPECT_EQ(m[2], std::to_string(triangles));
		EXPECT_EQ(m[3], std::to_string(lists));
	}

	qv_test::TempDir dir;
};

TEST_F(ModelFileTest, AVersion0FileEndingAtOnceHasNoListsAndNoBindPose) {
	Start();
	const std::string path = write(File(0));
	qv::ModelInfo info;
	// A stale count, so that the 0 below proves the load wrote it even though there was no list to
	// add up.
	info.tri_count = 99;
	const qv::Model model = qv::LoadModelFromFile(path.c_str(), &info, false);
	EXPECT_TRUE(model.lists.empty());
	EXPECT_TRUE(model.bounds.empty());
	EXPECT_TRUE(model.bind_pose.empty());
	EXPECT_EQ(info.tri_count, 0u);
	EXPECT_TRUE(SameLayout(info.vs, qv::VertexLayoutPosFloatNormFloat()));
	expect_load_line(path, 0, 0);
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
}

// 36 bytes of indices are 9 32-bit or 18 16-bit indices, all naming one of the three vertices.
TEST_F(ModelFileTest, Version2ReadsIndexWidthsBonesBoundsMaterialsAndTheBindPose) {
	Start();
	ModelFile file = PositionFile(2);
	const qv_test::Bytes indices = qv_test::indices32({0, 1, 2, 2, 1, 0, 0, 2, 1});
	// The fields are index size, indices, vertices, bones, bounds as minimum then maximum, and
	// material slot.
	file.lists.push_back({4, indices, kTriangle, {3, 9}, {-1, -2, -3, 4, 5, 6}, 7});
	// The same bytes at half the width: on a little-endian machine each 32-bit index splits into
	// its value and a 0, so 0, 1, 2 reads as 0, 0, 1, 0, 2, 0 and stays below the three vertices.
	file.lists.push_back({2, indices, kTriangle, {}, {0, 0, 0, 1, 1, 1}, 2});
	// Each pose is three rows of four floats with the translation last in each row. Floats 4, 8
	// and 12 of the second pose are 0, 0 and 5, which GetT gives back below.
	file.bind_pose = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 5}};
	const std::string path = write(file);

	// Counted before the load, so the checks measure only what this model adds and gives back.
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	qv::ModelInfo info;
	qv::Model model = qv::LoadModelFromFile(path.c_str(), &info, false);
	ASSERT_EQ(model.lists.size(), 2u);
	// 9 indices make 3 triangles and 18 make 6.
	EXPECT_EQ(info.tri_count, 3u + 6u);
	EXPECT_TRUE(SameLayout(info.vs, [] {
		bgfx::VertexLayout l;
		l.begin().add(bgfx::Attrib::Position, 3, bgfx::AttribType::Float).end();
		return l;
	}()));
	EXPECT_EQ(model.lists[0].bones_table, (std::vector<uint16_t>{3, 9}));
	EXPECT_TRUE(model.lists[1].bones_table.empty());
	// One material slot for each list, in list order; bounds run alongside in the same way.
	EXPECT_EQ(model.mats, (std::vector<uint16_t>{7, 2}));
	ASSERT_EQ(model.bounds.size(), 2u);
	EXPECT_EQ(model.bounds[0].mn, qv::Vec3(-1, -2, -3));
	EXPECT_EQ(model.bounds[0].mx, qv::Vec3(4, 5, 6));
	ASSERT_EQ(model.bind_pose.size(), 2u);
	// The constructor takes its values by column, so the first three are floats 1, 5 and 9 of the
	// file.
	EXPECT_EQ(model.bind_pose[0], qv::Mat4(1, 5, 9, 2, 6, 10, 3, 7, 11, 4, 8, 12)) << "rows in storage order";
	EXPECT_EQ(qv::GetT(model.bind_pose[1]), qv::Vec3(0, 0, 5));
	for (const qv::DisplayList &list : model.lists) {
		EXPECT_EQ(qv::kit::GetDebugName(list.index_buffer), path);
		EXPECT_EQ(qv::kit::GetDebugName(list.vertex_buffer), path);
	}
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, before.index_buffers + 2);
	expect_load_line(path, 9, 2);

	// The 32-bit list draws 9 indices, the 16-bit one 18.
	const bgfx::ProgramHandle program = MakeTestProgram("solid");
	// No index range is given, so each draw covers its whole buffer and the recorded count shows
	// at which width the buffer was created.
	for (const qv::DisplayList &list : model.lists) {
		bgfx::setIndexBuffer(list.index_buffer);
		bgfx::setVertexBuffer(0, list.vertex_buffer);
		bgfx::submit(0, program);
	}
	bgfx::frame();
	ASSERT_EQ(last().draws.size(), 2u);
	EXPECT_EQ(last().draws[0].indices.num, 9u);
	EXPECT_TRUE(last().draws[0].indices.index32);
	EXPECT_EQ(last().draws[1].indices.num, 18u);
	EXPECT_FALSE(last().draws[1].indices.index32);
	bgfx::destroy(program);

	qv::Destroy(model);
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, before.index_buffers);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, before.vertex_buffers);
}

TEST_F(ModelFileTest, Versions0And1Read16BitListsAndOnly1HasABindPose) {
	Start();
	for (uint8_t version : {0, 1}) {
		ModelFile file = PositionFile(version);
		file.lists = {TriangleList(1), TriangleList(0)};
		// Both versions are handed the same pose, but only the version 1 model ends up with one.
		file.bind_pose = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
		qv::ModelInfo info;
		qv::Model model = qv::LoadModelFromFile(write(file).c_str(), &info, true);
		EXPECT_EQ(model.lists.size(), 2u) << int(version);
		EXPECT_EQ(info.tri_count, 2u);
		EXPECT_EQ(model.bind_pose.size(), version == 1 ? 1u : 0u);
		EXPECT_EQ(qv::GetModelMaterialCount(model), 2u);
		qv::Destroy(model);
	}
	EXPECT_TRUE(log.lines.empty()) << "silent loads log nothing";
}

TEST_F(ModelFileTest, FilesThatAreNoModelGiveAnEmptyModelAndLeaveTheInfo) {
	Start();
	const qv_test::Bytes good = qv_test::model_file_bytes(PositionFile(2));
	struct Case {
		const char *what;
		qv_test::Bytes bytes; // empty: no file at all
		const char *reason;
	};
	// Copies the valid file and changes a single byte, so that each refusal has one cause.
	auto with = [&](size_t at, uint8_t value) {
		qv_test::Bytes bytes = good;
		bytes[at] = value;
		return bytes;
	};
	// Byte 3 is the last of the magic, byte 4 the marker and byte 5 the version. The two-byte file
	// ends inside the magic and gets the same reason as a wrong one.
	const Case cases[] = {
	    {"no file", {}, "invalid file handle"},
	    {"magic", with(3, 'X'), "invalid magic marker"},
	    {"a file shorter than the magic", {'Q', 'V'}, "invalid magic marker"},
	    {"marker", with(4, 0x21), "invalid file marker"},
	    {"version 3", with(5, 3), "unsupported version 3"},
	    {"version 255", with(5, 255), "unsupported version 255"},
	};
	for (const Case &c : cases) {
		const std::string path = (dir.path / "bad.qvff").string();
		// All cases share one path, so the file of the case before has to go or a case without a
		// file would read it.
		std::filesystem::remove(path);
		if (!c.bytes.empty())
			WriteBytes(path, c.bytes);
		for (bool silent : {false, true}) {
			log.lines.clear();
			qv::ModelInfo info;
			// Values no load would produce here: finding them unchanged afterwards shows that a
			// refused file never touches the caller's info.
			info.tri_count = 77;
			info.vs.m_stride = 99;
			const qv::Model model = qv::LoadModelFromFile(path.c_str(), &info, silent);
			EXPECT_TRUE(model.lists.empty() && model.mats.empty() && model.bind_pose.empty()) << c.what;
			EXPECT_EQ(info.tri_count, 77u) << c.what;
			EXPECT_EQ(info.vs.m_stride, 99) << c.what;
			const std::vector<std::string> expected = {"Cannot load model '" + path + "', " + c.reason};
			// Silent suppresses these warnings altogether, unlike the warnings for buffers the kit
			// refuses.
			EXPECT_EQ(logged(qv::LL_Warning), silent ? std::vector<std::string>{} : expected) << c.what;
			EXPECT_TRUE(logged(qv::LL_Normal).empty()) << c.what;
		}
	}
}

// One way for the kit to turn a buffer down. The caps function runs before the renderer starts and
// may be null; the live count is absolute, not a difference.
struct KitRefusal {
	const char *what;
	void (*caps)(bgfx::Caps &);
	bool bad_layout;
	const char *message;         // after "<name>: "
	uint32_t live_index_buffers; // after the load
};

// GoogleTest finds this by name and prints the case's text instead of the raw bytes of the struct.
void PrintTo(const KitRefusal &c, std::ostream *os) { *os << c.what; }

class ModelKitRefusals : public ModelFileTest, public ::testing::WithParamInterface<KitRefusal> {};

// The second of three lists cannot be made: the first is kept, the failed list's triangles still count, the
// bind pose is not read, and the warning comes also when silent.
TEST_P(ModelKitRefusals, KeepTheListsBeforeAndStop) {
	const KitRefusal &c = GetParam();
	// The limits have to be lowered before Start(), which brings up the kit that reads them.
	if (c.caps)
		c.caps(qv::kit::NoopCaps());
	Start();
	ModelFile file = PositionFile(2);
	file.lists = {TriangleList(0), TriangleList(1), TriangleList(2)};
	file.bind_pose = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0}};
	// The layout holds for the whole file, so here the very first list fails: 0 lists are kept and
	// 1 triangle counted, where a full buffer table keeps 1 list and counts 2 triangles.
	if (c.bad_layout) {
		// The first attribute word, that of the position, starts at byte 42, after 4 bytes of
		// hash, 2 of stride and 36 of offsets. The attribute type sits in it from bit 3 up.
		file.layout[42] = 7 << 3; // position of attribute type 7
		file.lists.erase(file.lists.begin());
	}
	const std::string path = write(file);
	const uint32_t vertex_buffers = qv::kit::GetLiveCounts().vertex_buffers;

	for (bool silent : {false, true}) {
		log.lines.clear();
		qv::ModelInfo info;
		qv::Model model = qv::LoadModelFromFile(path.c_str(), &info, silent);
		const size_t kept = c.bad_layout ? 0 : 1;
		EXPECT_EQ(model.lists.size(), kept) << c.what;
		EXPECT_EQ(model.mats.size(), kept);
		EXPECT_EQ(info.tri_count, kept + 1) << "the failed list counts";
		EXPECT_TRUE(model.bind_pose.empty());
		// Exactly one warning: loading stops at the failed list, so the list after it is not tried
		// and adds no second line.
		EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{path + ": " + c.message}) << c.what;
		if (silent)
			EXPECT_TRUE(logged(qv::LL_Normal).empty());
		else
			expect_load_line(path, uint32_t(kept + 1), kept);
		EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, c.live_index_buffers) << "no index buffer of a failed list";
		EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, vertex_buffers + kept);
		qv::Destroy(model);
		// A destroyed buffer holds its slot until the frame ends. With a limit of 1, the second
		// pass could not make even its first list without this call.
		bgfx::frame(); // the slots come free
	}
}

// A limit of 1 lets the first list in and stops the second. When the vertex buffer is what fails,
// the second list's index buffer already exists and must be given back, so the live count is 1 in
// both of these cases.
INSTANTIATE_TEST_SUITE_P(
    EachBuffer, ModelKitRefusals,
    ::testing::Values(KitRefusal{"index buffers full", [](bgfx::Caps &caps) { caps.limits.maxIndexBuffers = 1; }, false,
                                 "failed to create index buffer", 1},
                      KitRefusal{"vertex buffers full", [](bgfx::Caps &caps) { caps.limits.maxVertexBuffers = 1; },
                                 false, "failed to create vertex buffer", 1},
                      KitRefusal{"a layout the kit refuses", nullptr, true, "failed to create vertex buffer", 0}));

// An index naming a vertex the list does not have never reaches the kit: the list fails as its index buffer.
TEST_F(ModelFileTest, IndicesPastTheVerticesFailTheList) {
	Start();
	// The check has to read the indices at the list's own width: 0, 1, 3 takes 6 bytes at size 2
	// and 12 bytes at size 4.
	for (uint8_t index_size : {2, 4}) {
		ModelFile file = PositionFile(2);
		const std::vector<uint32_t> indices = {0, 1, 3}; // three vertices: 0 to 2
		file.lists = {TriangleList(0),
		              {index_size,
		               index_size == 4 ? qv_test::indices32(indices) : qv_test::indices16(indices),
		               kTriangle,
		               {},
		               {},
		               1}};
		const std::string path = write(file);
		log.lines.clear();
		const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
		qv::Model model = qv::LoadModelFromFile(path.c_str(), nullptr, true);
		// Only the list with index 3 is lost; the good one before it stays, with one index buffer
		// and one vertex buffer.
		EXPECT_EQ(model.lists.size(), 1u);
		EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{path + ": failed to create index buffer"});
		EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, before.index_buffers + 1);
		EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, before.vertex_buffers + 1);
		qv::Destroy(model);
	}
}

// Any index-size byte but 4 (and the end mark 0) stands for 16-bit indices, and the triangles are counted so.
TEST_F(ModelFileTest, AnIndexSizeOtherThan4CountsAndDraws16BitIndices) {
	Start();
	for (uint8_t index_size : {1, 3, 255}) {
		ModelFile file = PositionFile(2);
		// Six indices of 2 bytes are 12 bytes, which makes 2 triangles. Dividing by the size byte
		// itself would give 4 triangles for 1 and a single one for 3.
		file.lists = {{index_size, qv_test::indices16({0, 1, 2, 2, 1, 0}), kTriangle, {}, {}, 0}};
		qv::ModelInfo info;
		qv::Model model = qv::LoadModelFromFile(write(file).c_str(), &info, true);
		ASSERT_EQ(model.lists.size(), 1u) << int(index_size);
		EXPECT_EQ(info.tri_count, 2u) << int(index_size);
		const bgfx::ProgramHandle program = MakeTestProgram("solid");
		bgfx::setIndexBuffer(model.lists[0].index_buffer);
		bgfx::setVertexBuffer(0, model.lists[0].vertex_buffer);
		bgfx::submit(0, program);
		bgfx::frame();
		ASSERT_EQ(last().draws.size(), 1u);
		EXPECT_EQ(last().draws[0].indices.num, 6u) << int(index_size);
		EXPECT_FALSE(last().draws[0].indices.index32);
		bgfx::destroy(program);
		qv::Destroy(model);
	}
}

// A kit started without the engine's renderer: the index buffer of a list whose vertex buffer the kit refuses
// is still given back.
TEST_F(ModelFileTest, AFailedListLeavesNoIndexBufferOnAKitStartedDirectly) {
	bgfx::Init init;
	init.type = bgfx::RendererType::Noop;
	ASSERT_TRUE(bgfx::init(init));
	// Clean-up that depended on the engine's renderer being up would be skipped here, and the
	// index buffer count below would then be 1.
	ASSERT_FALSE(qv::IsRenderUp());
	ModelFile file = PositionFile(2);
	file.layout[42] = 7 << 3; // position of attribute type 7
	file.lists = {TriangleList(0)};
	const std::string path = write(file);
	qv::Model model = qv::LoadModelFromFile(path.c_str(), nullptr, true);
	EXPECT_TRUE(model.lists.empty());
	EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{path + ": failed to create vertex buffer"});
	EXPECT_EQ(qv::kit::GetLiveCounts().index_buffers, 0u);
	EXPECT_EQ(qv::kit::GetLiveCounts().vertex_buffers, 0u);
}

// Loads go through a read provider that records opens and closes, which is how a cache hit shows:
// the same ref comes back and no open is added.
TEST_F(ModelFileTest, TheCacheReadsANameOnceAlsoWhenItFailed) {
	Start();
	ModelFile file = PositionFile(2);
	file.lists = {TriangleList(0), TriangleList(3), TriangleList(1)};
	const std::string path = write(file);
	const std::string missing = (dir.path / "missing.qvff").string();

	qv::PipelineResources res;
	const qv::ModelRef ref = qv::LoadModel(qv::g_file_reader, RecordingReadProvider(), path.c_str(), res, true);
	EXPECT_EQ(qv::LoadModel(qv::g_file_reader, RecordingReadProvider(), path.c_str(), res, false), ref);
	// A failed load is cached too. It gives a valid ref to an empty model, so the same name is not
	// tried again with these resources, even if the file turns up later.
	const qv::ModelRef failed = qv::LoadModel(qv::g_file_reader, RecordingReadProvider(), missing.c_str(), res, true);
	EXPECT_TRUE(res.models.IsValid(failed));
	EXPECT_EQ(qv::LoadModel(qv::g_file_reader, RecordingReadProvider(), missing.c_str(), res, true), failed);

	ASSERT_EQ(RecordedReads().opens.size(), 2u) << "each name opened once";
	EXPECT_EQ(RecordedReads().opens[0].path, path);
	EXPECT_FALSE(RecordedReads().opens[0].silent) << "the cached load opens non-silently";
	EXPECT_EQ(RecordedReads().opens[1].path, missing);
	EXPECT_EQ(RecordedReads().closes, 2);
	EXPECT_TRUE(res.model_infos.empty()) << "the cached load records no info";

	// The material count is the highest slot plus one, not the number of lists: slots 0, 3 and 1
	// give 4 from three lists. A model without lists still counts 1.
	EXPECT_EQ(qv::GetModelMaterialCount(res.models.Get(ref)), 4u) << "slots 0, 3, 1";
	EXPECT_EQ(qv::GetModelMaterialCount(res.models.Get(failed)), 1u) << "no lists";
	// The overload without a reader shares the same cache, so it finds the model by its path.
	EXPECT_EQ(qv::LoadModelFromFile(path.c_str(), res, true), ref);
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
}

TEST(VertexLayoutPresets, AttributesOffsetsAndStrides) {
	using bgfx::Attrib;
	struct Preset {
		const char *what;
		bgfx::VertexLayout layout;
		uint16_t stride;
		std::vector<std::tuple<Attrib::Enum, uint16_t, uint16_t>> attributes; // attribute, word, offset
	};
	// A word holds the component count less one in its low bits, the type from bit 3, normalised
	// in bit 7 and as-integer in bit 8. Three floats, type 4, are 2 + 32 = 0x22. A normal of three
	// bytes takes up four, so the last preset puts its texture coordinates at 12 + 4 = 16 and ends
	// at 18.
	const Preset presets[] = {
	    {"PosFloatNormFloat",
	     qv::VertexLayoutPosFloatNormFloat(),
	     24,
	     {{Attrib::Position, 0x22, 0}, {Attrib::Normal, 0x22, 12}}},
	    {"PosFloatNormUInt8",
	     qv::VertexLayoutPosFloatNormUInt8(),
	     16,
	     {{Attrib::Position, 0x22, 0}, {Attrib::Normal, 0x182, 12}}},
	    {"PosFloatColorFloat",
	     qv::VertexLayoutPosFloatColorFloat(),
	     28,
	     {{Attrib::Position, 0x22, 0}, {Attrib::Color0, 0x23, 12}}},
	    {"PosFloatColorUInt8",
	     qv::VertexLayoutPosFloatColorUInt8(),
	     16,
	     {{Attrib::Position, 0x22, 0}, {Attrib::Color0, 0x83, 12}}},
	    {"PosFloatTexCoord0UInt8",
	     qv::VertexLayoutPosFloatTexCoord0UInt8(),
	     16,
	     {{Attrib::Position, 0x22, 0}, {Attrib::TexCoord0, 0x81, 12}}},
	    {"PosFloatNormUInt8TexCoord0UInt8",
	     qv::VertexLayoutPosFloatNormUInt8TexCoord0UInt8(),
	     18,
	     {{Attrib::Position, 0x22, 0}, {Attrib::Normal, 0x182, 12}, {Attrib::TexCoord0, 0x81, 16}}},
	};
	for (const Preset &p : presets) {
		EXPECT_EQ(p.layout.getStride(), p.stride) << p.what;
		int present = 0;
		// Counting over every attribute also catches one that a preset has but the table does not
		// list.
		for (int a = 0; a < Attrib::Count; ++a)
			present += p.layout.has(Attrib::Enum(a));
		EXPECT_EQ(present, int(p.attributes.size())) << p.what;
		for (const auto &[attrib, word, offset] : p.attributes) {
			EXPECT_EQ(p.layout.m_attributes[attrib], word) << p.what << " attribute " << attrib;
			EXPECT_EQ(p.layout.getOffset(attrib), offset) << p.what << " attribute " << attrib;
		}
	}
}

// A loaded program draws a loaded model: the centre pixel of a target takes the fragment colour.
TEST_F(ModelFileTest, OnOpenGLALoadedProgramDrawsALoadedModel) {
	QV_START_OPENGL_OR_SKIP();
	ModelFile file = PositionFile(2);
	// With identity transforms the positions are clip coordinates: -0.5 to 0.5 spans pixels 8 to
	// 24 of 32, so pixel (16, 16) lies inside the triangle and (1, 1) outside.
	file.lists = {{2,
	               qv_test::indices16({0, 1, 2}),
	               qv_test::floats({-0.5f, -0.5f, 0, 0.5f, -0.5f, 0, 0, 0.5f, 0}),
	               {},
	               {-0.5f, -0.5f, 0, 0.5f, 0.5f, 0},
	               0}};
	qv::Model model = qv::LoadModelFromFile(write(file).c_str(), nullptr, true);
	ASSERT_EQ(model.lists.size(), 1u);
	WriteBytes((dir.path / "solid.vsb").string(), TestShaderFile("solid.vsb"));
	WriteBytes((dir.path / "solid.fsb").string(), TestShaderFile("solid.fsb"));
	// The name goes in without an extension, and the loader finds the .vsb and .fsb files beside
	// each other.
	const bgfx::ProgramHandle program = qv::LoadProgramFromFile((dir.path / "solid").c_str(), false);
	ASSERT_TRUE(bgfx::isValid(program));

	bgfx::TextureHandle colour = bgfx::createTexture2D(32, 32, false, 1, bgfx::TextureFormat::RGBA8, BGFX_TEXTURE_RT);
	// The last argument hands the texture to the frame buffer, so destroying the target frees both
	// and the texture must not be destroyed separately.
	const bgfx::FrameBufferHandle target = bgfx::createFrameBuffer(1, &colour, true);
	ASSERT_TRUE(bgfx::isValid(target));
	const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	bgfx::setViewRect(0, 0, 0, 32, 32);
	bgfx::setViewClear(0, BGFX_CLEAR_COLOR, 0x000000ff);
	bgfx::setViewFrameBuffer(0, target);
	bgfx::setViewTransform(0, identity, identity);
	bgfx::setIndexBuffer(model.lists[0].index_buffer);
	bgfx::setVertexBuffer(0, model.lists[0].vertex_buffer);
	// This state asks for no culling and no depth test, so neither the triangle's winding nor its
	// depth can hide it.
	bgfx::setState(BGFX_STATE_WRITE_RGB | BGFX_STATE_WRITE_A);
	bgfx::submit(0, program);
	// The request has to come before frame(), which carries out the draw and the capture.
	bgfx::requestScreenShot(target, "model");
	bgfx::frame();

	ASSERT_EQ(screen_shots.shots.size(), 1u);
	const std::array<uint8_t, 4> magenta = {255, 0, 255, 255}, black = {0, 0, 0, 255};
	EXPECT_EQ(screen_shots.shots[0].rgba(16, 16), magenta) << "centre";
	EXPECT_EQ(screen_shots.shots[0].rgba(1, 1), black) << "corner";
	bgfx::destroy(program);
	bgfx::destroy(target);
	qv::Destroy(model);
}

} // namespace
