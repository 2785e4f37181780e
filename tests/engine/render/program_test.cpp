// Programs from compiled shader files on the Noop back end: what is opened and how, what reaches the kit and
// what is left of it after each failure, and the process-wide registry of program shaders.
#include "render_fixture.h"

#include "engine/render/program.h"
#include "foundation/assets.h"
#include "foundation/format.h"
#include "support/shader_file.h"

namespace {

// gtest builds a new fixture object for each test, so every test has its own folder object and
// places the files it needs itself.
class ProgramTest : public RenderTest {
protected:
	// Also used to build expected messages and debug names, since the loaders quote the path just
	// as they were given it.
	std::string path(const std::string &name) const { return (dir.path / name).string(); }
	// A packed test shader copied into the test folder under another name.
	void copy_shader(const std::string &shader, const std::string &name) const {
		WriteBytes(path(name), TestShaderFile(shader));
	}

	qv_test::TempDir dir;
};

TEST_F(ProgramTest, APairLoadsNamedByItsFilesAndListsItsShaders) {
	StartNoop();
	copy_shader("textured.vsb", "sky.vsb");
	copy_shader("textured.fsb", "sky.fsb");
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();

	// The one-name form gets the path without an extension and adds .vsb and .fsb itself.
	const bgfx::ProgramHandle program =
	    qv::LoadProgram(qv::g_file_reader, RecordingReadProvider(), path("sky").c_str(), false);
	ASSERT_TRUE(bgfx::isValid(program));
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
	ASSERT_EQ(RecordedReads().opens.size(), 2u);
	EXPECT_EQ(RecordedReads().opens[0].path, path("sky.vsb")) << "the vertex file first";
	EXPECT_EQ(RecordedReads().opens[1].path, path("sky.fsb"));
	EXPECT_FALSE(RecordedReads().opens[0].silent);
	// As many closes as opens, so no file is left open after a successful load.
	EXPECT_EQ(RecordedReads().closes, 2);

	// Vertex shader first, fragment shader second. The names are read now because the shaders go
	// with the program below.
	const std::vector<bgfx::ShaderHandle> shaders = qv::GetProgramShaders(program);
	ASSERT_EQ(shaders.size(), 2u);
	EXPECT_EQ(qv::kit::GetDebugName(shaders[0]), path("sky.vsb"));
	EXPECT_EQ(qv::kit::GetDebugName(shaders[1]), path("sky.fsb"));
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, before.shaders + 2);

	bgfx::destroy(program); // the program owns its shaders
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, before.shaders);
	EXPECT_EQ(qv::kit::GetLiveCounts().programs, before.programs);
	// Destroying a program does not remove its registry entry, so a caller may get handles that no
	// longer name live shaders. Only the size is checked here for that reason.
	EXPECT_EQ(qv::GetProgramShaders(program).size(), 2u) << "entries outlive their program";

	EXPECT_TRUE(qv::GetProgramShaders(bgfx::ProgramHandle{0x0fff}).empty()) << "a program never loaded here";
}

struct PairCase {
	const char *what;
	const char *vertex;   // packed test shader, "" for a missing file, "empty", "v4" or "cut" for a hand-made one
	const char *fragment; // likewise
	const char *message;  // %1 the vertex path, %2 the fragment path
};

// gtest finds this through the namespace of PairCase and prints the short description; otherwise
// it would dump the bytes of the struct, which are just pointers.
void PrintTo(const PairCase &c, std::ostream *os) { *os << c.what; }

class ProgramFailures : public ProgramTest, public ::testing::WithParamInterface<PairCase> {
protected:
	// Puts a file of the wanted kind under the given name. An empty kind writes nothing, so the
	// file is missing, whereas "empty" leaves a file of zero bytes that opens but cannot be
	// loaded.
	void place(const std::string &kind, const std::string &name) {
		if (kind == "empty")
			WriteBytes(path(name), {});
		else if (kind == "v4")
			WriteBytes(path(name), qv_test::shader_file('V', 4, 1, 1));
		else if (kind == "cut") {
			// Built like the "v4" file but with version 11, so that the length is what is tested
			// and not the version.
			const std::vector<uint8_t> whole = qv_test::shader_file('V', 11, 1, 1);
			WriteBytes(path(name), std::vector<uint8_t>(whole.begin(), whole.begin() + 10)); // inside the hashes
		} else if (!kind.empty())
			copy_shader(kind, name);
	}
};

// Every failure gives the invalid handle, one message of its own unless silent, both files closed, and leaves
// the kit as it found it once the frame has released the memory handed over.
TEST_P(ProgramFailures, LeaveNothingBehind) {
	const PairCase &c = GetParam();
	StartNoop();
	place(c.vertex, "p.vsb");
	place(c.fragment, "p.fsb");
	// Both paths are always supplied; a message uses the one it names, or both when linking fails.
	const std::string expected = qv::format(c.message).arg(path("p.vsb")).arg(path("p.fsb")).text;

	// The same files are loaded twice, first with messages and then without. The log, the recorded
	// reads and the baseline are renewed each round so that the second does not see traces of the
	// first.
	for (bool silent : {false, true}) {
		log.lines.clear();
		RecordedReads() = {};
		const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
		const bgfx::ProgramHandle program = qv::LoadProgram(qv::g_file_reader, RecordingReadProvider(),
		                                                    path("p.vsb").c_str(), path("p.fsb").c_str(), silent);
		EXPECT_FALSE(bgfx::isValid(program)) << c.what;
		EXPECT_EQ(logged(qv::LL_Warning), silent ? std::vector<std::string>{} : std::vector<std::string>{expected})
		    << c.what << (silent ? " (silent)" : "");
		ASSERT_EQ(RecordedReads().opens.size(), 2u) << "both files are opened before either is tested";
		EXPECT_EQ(RecordedReads().opens[0].silent, silent);
		EXPECT_EQ(RecordedReads().opens[1].silent, silent);
		// This also holds for the case with both files missing, so a close follows every open,
		// even one that found no file.
		EXPECT_EQ(RecordedReads().closes, 2);

		const qv::kit::LiveCounts after = qv::kit::GetLiveCounts();
		EXPECT_EQ(after.shaders, before.shaders) << c.what;
		EXPECT_EQ(after.programs, before.programs) << c.what;
		EXPECT_EQ(after.uniforms, before.uniforms) << c.what;
		// With a missing or empty vertex file the load stops before any bytes reach the kit, so
		// the block count is unchanged at once. In the other cases blocks may stay until the frame
		// below, and only the count after it is compared.
		if (std::string(c.vertex) == "empty" || std::string(c.vertex).empty()) {
			EXPECT_EQ(after.memory_blocks, before.memory_blocks) << "nothing handed to the kit";
		}
		bgfx::frame();
		EXPECT_EQ(qv::kit::GetLiveCounts().memory_blocks, before.memory_blocks) << c.what;
	}
}

// The rows follow the order of the loader's steps: find the vertex file, find the fragment file,
// make the vertex shader, make the fragment shader, link. With both files missing only the vertex
// file is reported, because the first failing step ends the load.
INSTANTIATE_TEST_SUITE_P(
    EachStep, ProgramFailures,
    ::testing::Values(PairCase{"both files missing", "", "", "Vertex shader '%1' not found"},
                      PairCase{"fragment file missing", "textured.vsb", "", "Fragment shader '%2' not found"},
                      PairCase{"empty vertex file", "empty", "textured.fsb", "Failed to load vertex shader '%1'"},
                      PairCase{"vertex file of version 4", "v4", "textured.fsb", "Failed to load vertex shader '%1'"},
                      PairCase{"truncated vertex file", "cut", "textured.fsb", "Failed to load vertex shader '%1'"},
                      PairCase{"empty fragment file", "textured.vsb", "empty", "Failed to load fragment shader '%2'"},
                      PairCase{"fragment inputs differ from the vertex outputs", "textured.vsb", "mismatched.fsb",
                               "Failed to create program from shader '%1' and '%2'"}));

TEST_F(ProgramTest, ComputeProgramsAreOpenedByExactNameAndNeverSilently) {
	StartNoop();
	copy_shader("fill.sc", "x.sc");
	const bgfx::ProgramHandle program =
	    qv::LoadComputeProgram(qv::g_file_reader, RecordingReadProvider(), path("x.sc").c_str(), true);
	ASSERT_TRUE(bgfx::isValid(program));
	ASSERT_EQ(RecordedReads().opens.size(), 1u);
	EXPECT_EQ(RecordedReads().opens[0].path, path("x.sc"));
	EXPECT_FALSE(RecordedReads().opens[0].silent) << "whatever the caller asked";
	EXPECT_EQ(RecordedReads().closes, 1);
	const std::vector<bgfx::ShaderHandle> shaders = qv::GetProgramShaders(program);
	// A compute program has one shader but is registered as a pair like the others, with the
	// invalid handle in second place. Code that walks the list has to skip it.
	ASSERT_EQ(shaders.size(), 2u);
	EXPECT_TRUE(bgfx::isValid(shaders[0]));
	EXPECT_EQ(shaders[1].idx, 0xffff);
	bgfx::destroy(program);

	log.lines.clear();
	EXPECT_FALSE(bgfx::isValid(qv::LoadComputeProgramFromFile(path("missing.sc").c_str(), false)));
	EXPECT_EQ(logged(qv::LL_Warning),
	          std::vector<std::string>{"Compute shader '" + path("missing.sc") + "' not found"});

	// Through the assets the provider reports the missing file itself, also for a silent load.
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	log.lines.clear();
	// Silent is asked for, yet one message is expected: it comes from the asset provider, not from
	// the program loader.
	EXPECT_FALSE(bgfx::isValid(qv::LoadComputeProgramFromAssets("missing.sc", true)));
	EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{"Failed to open asset 'missing.sc' (file not found)"});
	log.lines.clear();
	EXPECT_TRUE(bgfx::isValid(qv::LoadComputeProgramFromAssets("x.sc", false)));
	EXPECT_TRUE(log.lines.empty());
	// The mount is not tied to the test folder's life, so it is taken back before the folder goes.
	qv::RemoveAssetsFolder(dir.path.c_str());
}

TEST_F(ProgramTest, ComputeFilesAreRefusedWithoutComputeSupport) {
	// Has to come before StartNoop, as the kit takes its capabilities at start.
	qv::kit::NoopCaps().supported &= ~BGFX_CAPS_COMPUTE;
	StartNoop();
	copy_shader("fill.sc", "x.sc");
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	// The file is the one that loads in the test above, so only the missing capability can refuse
	// it. It was found and opened, hence "Failed to load" and not "not found".
	EXPECT_FALSE(bgfx::isValid(qv::LoadComputeProgramFromFile(path("x.sc").c_str(), false)));
	EXPECT_EQ(logged(qv::LL_Warning), std::vector<std::string>{"Failed to load compute shader '" + path("x.sc") + "'"});
	log.lines.clear();
	EXPECT_FALSE(bgfx::isValid(qv::LoadComputeProgramFromFile(path("x.sc").c_str(), true)));
	EXPECT_TRUE(log.lines.empty());
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, before.shaders);
}

// The compute shader is made but no program slot is left for it: the program is refused and the kit keeps no
// shader of it.
TEST_F(ProgramTest, AComputeProgramTheKitRefusesLeavesNoShader) {
	qv::kit::NoopCaps().limits.maxPrograms = 1;
	StartNoop();
	copy_shader("fill.sc", "x.sc");
	// Occupies the only program slot. The baseline is read after it, so its own program and
	// shaders are not taken for leftovers of the load.
	const bgfx::ProgramHandle taken = MakeTestProgram("solid");
	ASSERT_TRUE(bgfx::isValid(taken));
	const qv::kit::LiveCounts before = qv::kit::GetLiveCounts();
	for (bool silent : {false, true}) {
		log.lines.clear();
		EXPECT_FALSE(bgfx::isValid(qv::LoadComputeProgramFromFile(path("x.sc").c_str(), silent)));
		EXPECT_EQ(logged(qv::LL_Warning),
		          silent ? std::vector<std::string>{}
		                 : std::vector<std::string>{"Failed to create program from shader '" + path("x.sc") + "'"});
		// The shader was made before the slot was refused, so equal counts mean that the loader
		// destroyed it again.
		EXPECT_EQ(qv::kit::GetLiveCounts().shaders, before.shaders);
		EXPECT_EQ(qv::kit::GetLiveCounts().programs, before.programs);
	}
	bgfx::destroy(taken);
}

// A kit started without the engine's renderer: the vertex shader made before the fragment shader fails is still
// given back.
TEST_F(ProgramTest, AFailedFragmentShaderLeavesNoVertexShaderOnAKitStartedDirectly) {
	bgfx::Init init;
	init.type = bgfx::RendererType::Noop;
	ASSERT_TRUE(bgfx::init(init));
	// Guards the point of the test: with the flag up, the release would show nothing about a kit
	// started directly.
	ASSERT_FALSE(qv::IsRenderUp());
	copy_shader("textured.vsb", "p.vsb");
	// A fragment file of zero bytes opens but fails to load, which happens only after the vertex
	// shader was made.
	WriteBytes(path("p.fsb"), {});
	const uint32_t shaders = qv::kit::GetLiveCounts().shaders;
	EXPECT_FALSE(bgfx::isValid(qv::LoadProgramFromFile(path("p").c_str(), true)));
	// Unlike the resource store, which gives nothing back while the renderer is down, the loader
	// destroys what it made itself.
	EXPECT_EQ(qv::kit::GetLiveCounts().shaders, shaders);
}

TEST_F(ProgramTest, TheAssetFormsReadTheMountedFolders) {
	StartNoop();
	copy_shader("textured.vsb", "shader/sky.vsb");
	copy_shader("textured.fsb", "shader/sky.fsb");
	ASSERT_TRUE(qv::AddAssetsFolder(dir.path.c_str()));
	const bgfx::ProgramHandle by_name = qv::LoadProgramFromAssets("shader/sky", false);
	const bgfx::ProgramHandle by_pair = qv::LoadProgramFromAssets("shader/sky.vsb", "shader/sky.fsb", false);
	// Unmounted before the fatal checks, since a failed ASSERT leaves the function and would leave
	// the folder mounted for later tests.
	qv::RemoveAssetsFolder(dir.path.c_str());
	ASSERT_TRUE(bgfx::isValid(by_name));
	ASSERT_TRUE(bgfx::isValid(by_pair));
	// Shaders loaded through the assets carry the asset name, not the path on disk.
	EXPECT_EQ(qv::kit::GetDebugName(qv::GetProgramShaders(by_pair)[0]), "shader/sky.vsb");
	EXPECT_TRUE(bgfx::isValid(qv::LoadProgramFromFile(path("shader/sky").c_str(), false)));
	EXPECT_TRUE(logged(qv::LL_Warning).empty());
}

// With one program slot the kit hands out the same handle again once its 4-bit generation comes round: the
// registry keeps the pairs of every load under it, oldest first.
TEST_F(ProgramTest, AHandleHandedOutAgainListsEveryPairLoadedUnderIt) {
	qv::kit::NoopCaps().limits.maxPrograms = 1;
	StartNoop();
	copy_shader("textured.vsb", "p.vsb");
	copy_shader("textured.fsb", "p.fsb");
	const bgfx::ProgramHandle first = qv::LoadProgramFromFile(path("p").c_str(), false);
	ASSERT_TRUE(bgfx::isValid(first));
	// Copied before any further load. It may hold more than one pair, because the registry is
	// process-wide and earlier tests can have used the same handle; the size below is therefore
	// compared relative to this one.
	const std::vector<bgfx::ShaderHandle> old_entry = qv::GetProgramShaders(first);
	bgfx::destroy(first);
	bgfx::frame();

	bgfx::ProgramHandle again = BGFX_INVALID_HANDLE;
	// Four bits give 16 generations, so the first handle must return within 16 loads; the bound
	// keeps the loop from running on if it does not.
	for (int cycle = 1; cycle <= 16 && again.idx != first.idx; ++cycle) {
		again = qv::LoadProgramFromFile(path("p").c_str(), false);
		ASSERT_TRUE(bgfx::isValid(again));
		// Leaves before the destroy, so that the program with the returned handle stays alive and
		// its shaders' names can still be read below.
		if (again.idx == first.idx)
			break;
		bgfx::destroy(again);
		// The slot and its shaders must be free again before the next load can take them.
		bgfx::frame();
	}
	ASSERT_EQ(again.idx, first.idx) << "the generation did not come round";
	const std::vector<bgfx::ShaderHandle> entry = qv::GetProgramShaders(again);
	ASSERT_EQ(entry.size(), old_entry.size() + 2);
	for (size_t i = 0; i < old_entry.size(); ++i)
		EXPECT_EQ(entry[i].idx, old_entry[i].idx) << "old pairs stay first";
	// The new pair sits in the last two places whatever came before: with one old pair the list
	// has four entries, and these are the third and fourth.
	EXPECT_EQ(qv::kit::GetDebugName(entry[entry.size() - 2]), path("p.vsb")) << "then the live pair";
	EXPECT_EQ(qv::kit::GetDebugName(entry.back()), path("p.fsb"));
	bgfx::destroy(again);
}

} // namespace
