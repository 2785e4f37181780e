// What scripts reach of the foundation's process state through the module: the log functions as the log hook
// sees them, the log settings, the NDC flags of the projections, and Data and DirEntry values handed over from
// engine code.
#include "binding/bind_Lua.h"
#include "foundation/data.h"
#include "foundation/file.h"
#include "foundation/log.h"
#include "foundation/math/projection.h"
#include "lua_harness.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

// The strings are copies, so a record outlives the pointers the hook was given. Each is built from
// a C string and so ends at the first NUL: a message of 'a\0b' is recorded as "a".
struct Logged {
	std::string msg;
	int level;
	std::string details; // "(null)" for none
};

// The hook's user pointer is this object, so it has to stay where it was constructed while the
// hook is set. The destructor clears the hook instead of putting an earlier one back, so two
// captures must not overlap: the end of one would silence the other.
struct LogCapture {
	std::vector<Logged> lines;
	LogCapture() {
		qv::set_log_hook(
		    [](const char *msg, int level, const char *details, void *user) {
			    static_cast<LogCapture *>(user)->lines.push_back({msg, level, details ? details : "(null)"});
		    },
		    this);
	}
	~LogCapture() { qv::set_log_hook(nullptr, nullptr); }
};

// googletest builds a new fixture for each test, so Lua globals never carry over. The log
// settings, the log hook and the NDC flags belong to the process and do, hence the tests that
// change them put them back.
struct Module : ::testing::Test {
	qv_test::LuaState lua;
	void SetUp() override { lua.open("qv", luaopen_quorvel); }
};

TEST_F(Module, LogFunctionsGiveTheirLevelAndDetailsOnlyFromTheTwoArgumentForm) {
	LogCapture log;
	// Numbers are taken where text is expected (12, 3.5), and the empty details string of the last
	// call must arrive as "" and not as the "(null)" that stands for none.
	EXPECT_EQ(lua.run("qv.Log(12) qv.Warn('w', 'why') qv.Error('e') qv.Debug('d', 3.5) qv.Log('a\\0b', '')"), "");
	const std::vector<Logged> expected = {
	    {"12", qv::LL_Normal, "(null)"}, {"w", qv::LL_Warning, "why"}, {"e", qv::LL_Error, "(null)"},
	    {"d", qv::LL_Debug, "3.5"},      {"a", qv::LL_Normal, ""},
	};
	// Fatal on a mismatch, because the loop indexes log.lines by the size of the expected list.
	ASSERT_EQ(log.lines.size(), expected.size());
	for (size_t i = 0; i < expected.size(); ++i) {
		EXPECT_EQ(log.lines[i].msg, expected[i].msg) << i;
		EXPECT_EQ(log.lines[i].level, expected[i].level) << i;
		EXPECT_EQ(log.lines[i].details, expected[i].details) << i;
	}
	// A refused call logs nothing.
	EXPECT_EQ(lua.run("qv.Log('a', 'b', 'c')"), "error: incorrect number of arguments to function Log");
	EXPECT_EQ(log.lines.size(), expected.size());
}

TEST_F(Module, LogSettingsAreTheEnginesOwn) {
	// Saved here and restored at the end. The checks in between are all non-fatal, so a failing
	// one still reaches the restore.
	const int level = qv::get_log_level();
	const bool detailed = qv::get_log_detailed();
	EXPECT_EQ(lua.run("qv.SetLogLevel(qv.LL_Error | qv.LL_Debug) qv.SetLogDetailed(true)"), "");
	EXPECT_EQ(qv::get_log_level(), qv::LL_Error | qv::LL_Debug);
	EXPECT_TRUE(qv::get_log_detailed());
	// The level arrives as its low 32 bits.
	EXPECT_EQ(lua.run("qv.SetLogLevel(4294967298) qv.SetLogDetailed(false)"), "");
	// 4294967298 is 2^32 + 2, which leaves 2, the value expected of LL_Warning.
	EXPECT_EQ(qv::get_log_level(), qv::LL_Warning);
	EXPECT_FALSE(qv::get_log_detailed());
	qv::set_log_level(level);
	qv::set_log_detailed(detailed);
}

// MkDir and MkTree default to the permissions 0o1777 (the sticky bit survives any umask); the removers and
// makers say nothing when they fail, while a package that cannot be mounted gives the engine's warning.
TEST_F(Module, DirectoryFunctionsKeepTheirDefaultsAndTheirSilence) {
	qv_test::TempDir dir;
	// The path goes in as a global, so its characters need no quoting inside the chunks.
	lua_pushstring(lua.L, dir.path.c_str());
	lua_setglobal(lua.L, "dir");
	LogCapture log;
	// The 448 is 0o700 in decimal, and MkTree has to create the missing parent b before c.
	EXPECT_EQ(lua.run("return qv.MkDir(dir .. '/a'), qv.MkTree(dir .. '/b/c'), qv.MkDir(dir .. '/d', 448)"), "true, true, true");
	struct stat a {}, c {}, d {};
	ASSERT_EQ(stat((dir.path / "a").c_str(), &a), 0);
	ASSERT_EQ(stat((dir.path / "b/c").c_str(), &c), 0);
	ASSERT_EQ(stat((dir.path / "d").c_str(), &d), 0);
	// Only the setuid, setgid and sticky bits are compared, since the umask may clear some of the
	// lower nine: 01777 under a umask of 022 becomes 01755, and & 07000 still gives 01000. The
	// explicit 0700 of d loses nothing to such a umask, so it is compared in full.
	EXPECT_EQ(a.st_mode & 07000, 01000u);
	EXPECT_EQ(c.st_mode & 07000, 01000u);
	EXPECT_EQ(d.st_mode & 07777, 0700u);
	// Two removals of a missing directory, one of b, which still holds c, and the creation of a,
	// which already exists.
	EXPECT_EQ(lua.run("return qv.RmDir(dir .. '/none'), qv.RmTree(dir .. '/none'), qv.RmDir(dir .. '/b'), qv.MkDir(dir .. '/a')"),
	          "false, false, false, false");
	EXPECT_TRUE(log.lines.empty());
	// Mounting the same folder twice is refused without a log line: the count below leaves room
	// for the package's warning alone.
	EXPECT_EQ(lua.run("return qv.AddAssetsPackage(dir .. '/none.zip'), qv.AddAssetsFolder(dir), qv.AddAssetsFolder(dir)"), "false, true, false");
	lua.run("qv.RemoveAssetsFolder(dir)");
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0].level, qv::LL_Warning);
	EXPECT_NE(log.lines[0].msg.find("Failed to mount"), std::string::npos) << log.lines[0].msg;
}

// The renderer sets the flags when it starts; the builders and extractors read them at every call.
TEST_F(Module, ProjectionsFollowTheNDCDepthFlag) {
	// Process-wide flags, put back at the end of the test.
	const qv::NDCInfos saved = qv::GetNDCInfos();
	// The matrix is built and taken apart under the same flag, so near and far must come back as 1
	// and 10 both times, while the depth row differs.
	const char *chunk = "local m = qv.ComputePerspectiveProjectionMatrix(1, 10, 1, qv.Vec2(1, 1)) local r = qv.GetRow(m, 2)"
	                    " local n, f = qv.ExtractZRangeFromProjectionMatrix(m) return ('%.4f %.4f %.4f %.4f'):format(r.z, r.w, n, f)";
	qv::SetNDCInfos(false, false);
	// Depth from 0 to 1: with n = 1 and f = 10, z is f / (f - n) = 10/9 and w is -f * n / (f - n)
	// = -10/9.
	EXPECT_EQ(lua.run(chunk), "1.1111 -1.1111 1.0000 10.0000");
	qv::SetNDCInfos(false, true);
	// Homogeneous depth from -1 to 1: z is (f + n) / (f - n) = 11/9 and w is -2 * f * n / (f - n)
	// = -20/9.
	EXPECT_EQ(lua.run(chunk), "1.2222 -2.2222 1.0000 10.0000");
	qv::SetNDCInfos(saved.origin_bottom_left, saved.homogeneous_depth);
}

TEST_F(Module, RewindOfANewDataGivesItAnOwnedBufferOf8KiB) {
	// The size stays 0, so a script cannot tell that a buffer exists. The object is kept in a
	// global to be inspected from C++, and that global keeps it alive after the pop below.
	EXPECT_EQ(lua.run("data = qv.Data() data:Rewind() return data:GetSize()"), "0");
	lua_getglobal(lua.L, "data");
	qv::Data *data = nullptr;
	ASSERT_TRUE(gen_check_Data(lua.L, -1));
	gen_to_c_Data(lua.L, -1, &data);
	ASSERT_NE(data, nullptr);
	EXPECT_EQ(data->GetCapacity(), 8192u);
	EXPECT_TRUE(data->IsOwning());
	EXPECT_EQ(data->GetCursor(), 0u);
	lua_pop(lua.L, 1);
}

// A Data that wraps more than 8 KiB it does not own takes a copy of all of it when rewound.
TEST_F(Module, RewindOfALargeWrappedDataCopiesAllOfIt) {
	std::vector<uint8_t> bytes(20000);
	for (size_t i = 0; i < bytes.size(); ++i)
		bytes[i] = uint8_t(i * 7);
	qv::Data wrapped(bytes.data(), bytes.size());
	// NonOwning makes the box refer to this very object: the rewind acts on it, the checks below
	// see the effect, and the box does not free it when the Lua state closes later.
	gen_from_c_Data(lua.L, &wrapped, qv::bind::NonOwning);
	lua_setglobal(lua.L, "wrapped");
	EXPECT_EQ(lua.run("wrapped:Rewind() return wrapped:GetSize()"), "20000");
	EXPECT_TRUE(wrapped.IsOwning());
	EXPECT_GE(wrapped.GetCapacity(), bytes.size());
	// A different address shows that the bytes moved to a new buffer; the comparison after it
	// shows that all 20000 came along.
	ASSERT_NE(wrapped.GetData(), bytes.data());
	EXPECT_EQ(std::vector<uint8_t>(wrapped.GetData(), wrapped.GetData() + wrapped.GetSize()), bytes);
}

TEST_F(Module, DirEntriesReadAsCopiesWithTheirTwoVisibleFields) {
	std::vector<qv::DirEntry> entries(2);
	entries[0] = {qv::DE_Dir, "sub", 11, 12};
	// The explicit length keeps the NUL and the byte after it. Scripts see the name cut to "a", of
	// length 1.
	entries[1] = {qv::DE_File, std::string("a\0b", 3), 0, 0};
	gen_from_c_DirEntryList(lua.L, &entries, qv::bind::Copy);
	lua_setglobal(lua.L, "entries");
	// The cases share one Lua state and run in order. The last one overwrites entries[1], which
	// the others expect to be "sub", so it has to stay last. Square brackets count from 1 and at()
	// from 0. Writing to e leaves the list alone, as e is a copy, and 4294967297 is 2^32 + 1,
	// stored as 1.
	for (const qv_test::Case &c : std::initializer_list<qv_test::Case>{
	         {"local e = entries[1] return #entries, e.type, e.name, entries:at(1).name, #entries[2].name", "2, 2, sub, a, 1"},
	         {"local e = entries[1] e.name = 'other\\0x' e.type = 4294967297 return e.name, e.type, entries[1].name", "other, 1, sub"},
	         {"local e = entries[1] e.name = 5", "error: incorrect type for argument 1 to set member name of DirEntry, expected string name"},
	         {"local e = entries[1] e.type = 2.5", "error: incorrect type for argument 1 to set member type of DirEntry, expected int type"},
	         {"local e = entries[1] e.type = '2'", "error: incorrect type for argument 1 to set member type of DirEntry, expected int type"},
	         {"local e = entries[1] local d = getmetatable(e).__debugger_extand(e) return #d, d[1], d[2], d.type, d.name",
	          "2, type, name, 2, sub"},
	         {"local e = entries[1] return e.reserved_0, e.reserved_1, e == e, e == entries[1]", "nil, nil, true, false"},
	         {"copied = qv.DirEntryList() copied:push_back(entries[1]) entries[1] = entries[2] return copied[1].name, entries[1].name",
	          "sub, a"},
	     })
		EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	// Entries are copied whole, the hidden fields with them.
	const auto list = [&](const char *name) {
		// The stack is left as it was found; the list stays alive after the pop because the global
		// still refers to it.
		lua_getglobal(lua.L, name);
		std::vector<qv::DirEntry> *held = nullptr;
		gen_to_c_DirEntryList(lua.L, -1, &held);
		lua_pop(lua.L, 1);
		return held;
	};
	ASSERT_NE(list("copied"), nullptr);
	EXPECT_EQ(list("copied")->at(0).reserved_0, 11u);
	EXPECT_EQ(list("copied")->at(0).reserved_1, 12u);
	ASSERT_NE(list("entries"), nullptr);
	// entries[2] had zeros in the hidden fields, so they replace 11 and 12, and the name keeps all
	// three bytes although scripts read one.
	EXPECT_EQ(list("entries")->at(0).reserved_0, 0u);
	EXPECT_EQ(list("entries")->at(0).name, std::string("a\0b", 3));
}

} // namespace
