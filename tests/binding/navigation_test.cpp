// Navigation meshes, queries, paths and crowds as scripts reach them, over a tile-set file of two islands: three
// unit quads along x from 0 to 3 and three more from 6 to 9, each 1 deep along z, at y = 0, not joined.
#include "binding/adapters/navigation.h"
#include "binding/bind_Lua.h"
#include "engine/navigation/navmesh_fixture.h"
#include "engine/navigation/navmesh_test_support.h"
#include "engine/render/render_fixture.h"
#include "lua_expect.h"
#include "render_scripts.h"
#include "support/process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Builds the mesh in memory and returns it as the bytes of a tile-set file. Each tile is a strip
// of three quads, 3 wide, and the second number of each pair is the tile's column: column 0 spans
// x from 0 to 3 and column 2 starts at 2 * 3 = 6. Column 1 stays empty, which is the gap no path
// can cross.
std::vector<uint8_t> TwoIslandsFile() {
	dtNavMesh *mesh = qv_test::MeshOfTiles(qv_test::StripParams(3, 4, 8),
	                                       {qv_test::MakeStripTile({3, 0}), qv_test::MakeStripTile({3, 2})});
	// An empty result stands for a mesh that could not be built; SetUp asserts on it, so no test
	// goes on with an empty file.
	if (!mesh)
		return {};
	std::vector<uint8_t> file = qv_test::TileSetFile(*mesh);
	// The bytes are a copy of their own, so the mesh can go before they are returned.
	dtFreeNavMesh(mesh);
	return file;
}

// Paths as text: every point as (x y z).
constexpr const char *kPathText = "function path_text(p) local t = {} for i = 1, #p do "
                                  "t[#t + 1] = string.format('(%g %g %g)', p[i].x, p[i].y, p[i].z) end "
                                  "return #p .. ': ' .. table.concat(t, ' ') end";

// One temporary directory, one Lua state and the islands file for each test. The order of the
// members matters: islands is initialised from dir.path, so dir must be declared before it.
struct NavigationScripts : ::testing::Test {
	qv_test::TempDir dir;
	qv_test::LuaState lua;
	std::string islands = (dir.path / "islands.bin").string();

	// Writes the file before the scripts get its path. A failed ASSERT here makes GoogleTest skip
	// the test body, while TearDown still runs.
	void SetUp() override {
		const std::vector<uint8_t> file = TwoIslandsFile();
		ASSERT_FALSE(file.empty());
		WriteBytes(islands, file);
		lua.open("qv", luaopen_quorvel);
		lua.set("islands", islands);
		ASSERT_EQ(lua.run(kPathText), "");
	}
	// Closing the state runs the finalizers of the boxes the scripts still hold, here while the
	// fixture's other members are alive.
	void TearDown() override { lua.close(); }
	// The cases run in order on the one Lua state, so a global set by one case, such as m, q, c or
	// a, is there for the cases after it.
	void expect(std::initializer_list<qv_test::Case> cases) { qv_test::ExpectCases(lua, cases); }
	// The mesh and query a script holds in m and q.
	void load() { expect({{"m = qv.LoadNavMeshFromFile(islands) q = qv.CreateNavMeshQuery(m) return math.type(m), math.type(q)", "integer, integer"}}); }
	// Releases the query before the mesh it searches. Both must still be live, so a test that
	// destroys either one itself must not call this as well.
	void unload() { expect({{"qv.DestroyNavMeshQuery(q) qv.DestroyNavMesh(m)", ""}}); }
	// The native crowd inside the box of a Lua global. Nothing is handed over: the pointer is to
	// be used only while the script still holds that box.
	dtCrowd *crowd(const char *name) { return qv_test::GlobalBox<dtCrowd>(lua.L, name, gen_check_Crowd, gen_to_c_Crowd); }
};

// A file that is missing or malformed gives nil, which a script can test, while an argument of the
// wrong type raises an error. A good file gives an integer that stays live until the destroy call.
TEST_F(NavigationScripts, LoadingGivesALiveIntegerOrNil) {
	// Three damaged copies of a good file, each wrong in one respect: a flipped bit in the first
	// byte, another version in byte 4, and only the first 39 bytes, so that the file ends inside
	// its header.
	std::vector<uint8_t> file = TwoIslandsFile();
	std::vector<uint8_t> magic = file, version = file, short_header(file.begin(), file.begin() + 39);
	magic[0] ^= 1;
	version[4] = 2;
	WriteBytes((dir.path / "magic").string(), magic);
	WriteBytes((dir.path / "version").string(), version);
	WriteBytes((dir.path / "short").string(), short_header);
	lua.set("dir", dir.path.string());
	expect({{"return qv.LoadNavMeshFromFile(dir .. '/missing')", "nil"},
	        {"return qv.LoadNavMeshFromFile(dir .. '/magic')", "nil"},
	        {"return qv.LoadNavMeshFromFile(dir .. '/version')", "nil"},
	        {"return qv.LoadNavMeshFromFile(dir .. '/short')", "nil"},
	        {"return qv.LoadNavMeshFromAssets('no/such/mesh')", "nil"},
	        {"return qv.LoadNavMeshFromFile({})", "error: incorrect type for argument 1 to function LoadNavMeshFromFile, expected const_char_ptr path"}});
	load();
	lua_getglobal(lua.L, "m");
	// The integer a script holds is the address of the mesh, so it can be turned back into a
	// pointer and asked about natively.
	const auto *mesh = reinterpret_cast<const dtNavMesh *>(intptr_t(lua_tointeger(lua.L, -1)));
	lua_pop(lua.L, 1);
	EXPECT_TRUE(qv::bind::IsLiveNavMesh(mesh));
	// Reads through the pointer, so it has to come before unload; the value is the tile width of 3
	// that TwoIslandsFile put into the file.
	EXPECT_EQ(mesh->getParams()->tileWidth, 3.f);
	unload();
	// The pointer dangles by now. IsLiveNavMesh may only look it up as a value and must not read
	// what it points to.
	EXPECT_FALSE(qv::bind::IsLiveNavMesh(mesh));
}

// Only what the interface handed out and did not destroy reaches Detour; 0 is nothing to the destroy functions.
TEST_F(NavigationScripts, HandlesAreRefusedUnlessLive) {
	load();
	lua_getglobal(lua.L, "m");
	// The handles are addresses and differ from run to run, so the expected messages name them as
	// $m and $q and take the digits from these strings.
	const std::string m = std::to_string(lua_tointeger(lua.L, -1));
	lua_getglobal(lua.L, "q");
	const std::string q = std::to_string(lua_tointeger(lua.L, -1));
	lua_pop(lua.L, 2);
	const qv_test::Values values = {{"$m", m}, {"$q", q}};
	// The order of the cases is part of the test: m is destroyed halfway, and the later cases need
	// it gone while q and q2 are still unreleased. No new mesh may be made after that point, since
	// it could get the same address and make the old integer live again. The cases release
	// everything themselves, so unload is not called.
	qv_test::ExpectCases(
	    lua,
	    {{"qv.DestroyNavMesh(0) qv.DestroyNavMeshQuery(0) return 1", "1"},
	     {"qv.DestroyNavMesh(nil)", "error: incorrect type for argument 1 to function DestroyNavMesh, expected NavMesh mesh"},
	     {"qv.DestroyNavMesh(1.5)", "error: incorrect type for argument 1 to function DestroyNavMesh, expected NavMesh mesh"},
	     {"qv.DestroyNavMeshQuery('q')", "error: incorrect type for argument 1 to function DestroyNavMeshQuery, expected NavMeshQuery mesh"},
	     {"qv.DestroyNavMesh(12345)", "error: incorrect value 12345 for argument 1 to function DestroyNavMesh, expected a live NavMesh"},
	     {"qv.DestroyNavMesh(q)", "error: incorrect value $q for argument 1 to function DestroyNavMesh, expected a live NavMesh"},
	     {"qv.DestroyNavMeshQuery(m)", "error: incorrect value $m for argument 1 to function DestroyNavMeshQuery, expected a live NavMeshQuery"},
	     {"return qv.CreateNavMeshQuery(0)", "error: incorrect value 0 for argument 1 to function CreateNavMeshQuery, expected a live NavMesh"},
	     {"return qv.FindNavigationPathTo(m, qv.Vec3(), qv.Vec3())", "error: incorrect value $m for argument 1 to function FindNavigationPathTo, expected a live NavMeshQuery"},
	     // The mesh goes first: its query is refused for searches and can still be released, once.
	     {"q2 = qv.CreateNavMeshQuery(m) qv.DestroyNavMesh(m) return math.type(q2)", "integer"},
	     {"qv.DestroyNavMesh(m)", "error: incorrect value $m for argument 1 to function DestroyNavMesh, expected a live NavMesh"},
	     {"return qv.FindNavigationPathTo(q, qv.Vec3(0.5, 0, 0.5), qv.Vec3(2.5, 0, 0.5))",
	      "error: incorrect value $q for argument 1 to function FindNavigationPathTo, expected a NavMeshQuery of a live NavMesh"},
	     {"return qv.CreateNavMeshQuery(m)", "error: incorrect value $m for argument 1 to function CreateNavMeshQuery, expected a live NavMesh"},
	     {"qv.DestroyNavMeshQuery(q) qv.DestroyNavMeshQuery(q2) return 1", "1"},
	     {"qv.DestroyNavMeshQuery(q)", "error: incorrect value $q for argument 1 to function DestroyNavMeshQuery, expected a live NavMeshQuery"}},
	    values);
}

TEST_F(NavigationScripts, PathsFollowTheGroundOfTheIslandOfTheStart) {
	load();
	// From x = 0.5 to 2.5 the path crosses the edges at x = 1 and x = 2, which with both ends
	// makes 4 points. For the target at 7.5 it stops at x = 3, the far edge of the start's island.
	// The search box is measured from the ground: z = 3.5 is 2.5 beyond the edge at z = 1 and
	// finds nothing, while z = 2.5 with y = 3.5 is off by 1.5 and 3.5 and still finds the strip.
	expect({// A point at every quad edge crossed, start first and target last.
	        {"return path_text(qv.FindNavigationPathTo(q, qv.Vec3(0.5, 0, 0.5), qv.Vec3(2.5, 0, 0.5)))",
	         "4: (0.5 0 0.5) (1 0 0.5) (2 0 0.5) (2.5 0 0.5)"},
	        // The other island cannot be reached: the end is the point of the last quad nearest to the target.
	        {"return path_text(qv.FindNavigationPathTo(q, qv.Vec3(0.5, 0, 0.5), qv.Vec3(7.5, 0, 0.5)))",
	         "4: (0.5 0 0.5) (1 0 0.5) (2 0 0.5) (3 0 0.5)"},
	        // No polygon within 2 along x and z or 4 along y of the start or of the target.
	        {"return path_text(qv.FindNavigationPathTo(q, qv.Vec3(0.5, 0, 3.5), qv.Vec3(2.5, 0, 0.5)))", "0: "},
	        {"return path_text(qv.FindNavigationPathTo(q, qv.Vec3(-2.5, 0, 0.5), qv.Vec3(2.5, 0, 0.5)))", "0: "},
	        {"return path_text(qv.FindNavigationPathTo(q, qv.Vec3(0.5, 4.5, 0.5), qv.Vec3(2.5, 0, 0.5)))", "0: "},
	        {"return path_text(qv.FindNavigationPathTo(q, qv.Vec3(0.5, 0, 0.5), qv.Vec3(4.5, -4.5, 0.5)))", "0: "},
	        {"return #qv.FindNavigationPathTo(q, qv.Vec3(0.5, 3.5, 2.5), qv.Vec3(2.5, 0, 0.5))", "4"},
	        {"return qv.FindNavigationPathTo(q, qv.Vec3(), 1)",
	         "error: incorrect type for argument 3 to function FindNavigationPathTo, expected Vec3 to"}});
	unload();
}

// Takes one crowd through its whole life: unsized, refused sizes, sized, an agent walking to its
// target, its slot given to another agent, and the mesh destroyed beneath it. Each step relies on
// the state the earlier ones left.
TEST_F(NavigationScripts, CrowdAgentsMoveTowardsTheirTargets) {
	load();
	// A crowd without a successful Init answers with -1, nil or false and does not raise. A crowd
	// of 4 has the slots 0 to 3, so index 4 gives nil, while the unused slot 3 still gives a box.
	// The refused request for z = 9 must leave the earlier target in place, because the agent is
	// expected at x = 2.5 further down.
	expect({{"return qv.Crowd(1)", "error: incorrect number of arguments to Crowd constructor"},
	        {"params = qv.ConfigureCrowdAgent(0.3, 2, 8, 2, 2.4, 6, 1) c = qv.Crowd() c:Update(0.1) "
	         "return c:AddAgent(qv.Vec3(0.5, 0, 0.5), params), c:GetEditableAgent(0), "
	         "c:RequestMoveTarget(0, qv.Vec3(2.5, 0, 0.5), q)",
	         "-1, nil, false"},
	        // Init sizes it; what DetourCrowd could not size leaves it as it was made.
	        {"return c:Init(0, 1, m), c:Init(65536, 1, m), c:Init(4, 0, m), c:Init(4, 0 / 0, m), c:AddAgent(qv.Vec3(0.5, 0, 0.5), params)",
	         "false, false, false, false, -1"},
	        {"return c:Init(4, 1, m), c:Init(4, 1, 0)", "error: incorrect value 0 for argument 3 to method Init of Crowd, expected a live NavMesh"},
	        {"return c:Init(4, 1.5, m)", "true"},
	        {"return c:Init(4.5, 1, m)", "error: incorrect type for argument 1 to method Init of Crowd, expected int max_agent"},
	        {"return c:AddAgent(qv.Vec3(0.5, 0, 0.5), qv.Vec3())",
	         "error: incorrect type for argument 2 to method AddAgent of Crowd, expected CrowdAgentParams params"},
	        {"a = c:AddAgent(qv.Vec3(0.5, 0, 0.5), params) return a, c:AddAgent(qv.Vec3(0 / 0, 0, 0), params)", "0, -1"},
	        {"return c:GetEditableAgent(-1), c:GetEditableAgent(4), getmetatable(c:GetEditableAgent(3)).__name", "nil, nil, CrowdAgent"},
	        {"return c:RequestMoveTarget(a, qv.Vec3(2.5, 0, 0.5), q), c:RequestMoveTarget(4, qv.Vec3(2.5, 0, 0.5), q), "
	         "c:RequestMoveTarget(a, qv.Vec3(2.5, 0, 9), q)",
	         "true, false, false"},
	        {"return c:RequestMoveTarget(0, qv.Vec3(), {})",
	         "error: incorrect type for argument 3 to method RequestMoveTarget of Crowd, expected NavMeshQuery query"}});
	// The refusal names the integer given.
	lua_getglobal(lua.L, "m");
	// Taken as text while m is live; the messages after the mesh is destroyed are compared with it
	// too.
	const std::string m = std::to_string(lua_tointeger(lua.L, -1));
	lua_pop(lua.L, 1);
	EXPECT_EQ(lua.run("return c:RequestMoveTarget(0, qv.Vec3(), m)"),
	          "error: incorrect value " + m + " for argument 3 to method RequestMoveTarget of Crowd, expected a live NavMeshQuery");

	// The agent heads along x over the updates, its velocity pointing there.
	expect({{"agent = c:GetEditableAgent(a) local p = agent:GetPos() return p.x, p.y, p.z", "0.5, 0.0, 0.5"},
	        {"for i = 1, 10 do c:Update(0.1) end local p, v = agent:GetPos(), agent:GetVel() "
	         "return p.x > 0.9 and p.x < 2.5, math.abs(p.z - 0.5) < 0.2, v.x > 0",
	         "true, true, true"},
	        {"for i = 1, 40 do c:Update(0.1) end return math.abs(agent:GetPos().x - 2.5) < 0.3", "true"},
	        // SetPos moves it and stops it until the next update.
	        {"agent:SetPos(qv.Vec3(1, 0, 0.5)) local p, v = agent:GetPos(), agent:GetVel() return p.x, v.x, v.y, v.z",
	         "1.0, 0.0, 0.0, 0.0"},
	        // Its path corridor stays where it was until an update moves it to the new position.
	        {"c:RemoveAgent(99) c:RemoveAgent(-1) for i = 1, 3 do c:Update(0.1) end return agent:GetVel().x > 0", "true"},
	        {"c:RemoveAgent(a) return c:AddAgent(qv.Vec3(7.5, 0, 0.5), params)", "0"}});
	// The agent at 7.5 was given index 0 again after the first one was removed, so the slot is
	// read natively here. getAgentCount gives the number of slots the crowd was sized for, 4, and
	// not the number of active agents.
	const dtCrowd *native = crowd("c");
	ASSERT_NE(native, nullptr);
	EXPECT_EQ(native->getAgentCount(), 4);
	EXPECT_EQ(const_cast<dtCrowd *>(native)->getAgent(0)->npos[0], 7.5f);

	// Once the mesh of its Init is gone, the crowd refuses what would search it; its agent boxes still read.
	EXPECT_EQ(lua.run("qv.DestroyNavMeshQuery(q) qv.DestroyNavMesh(m) c:Update(0.1)"),
	          "error: incorrect value " + m + " for argument 0 to method Update of Crowd, expected a live NavMesh");
	// Argument 0 is the crowd itself. The mesh is the one given to Init, checked again on this
	// call, and the message prints its integer although the script did not pass it here.
	EXPECT_EQ(lua.run("return c:AddAgent(qv.Vec3(0.5, 0, 0.5), params)"),
	          "error: incorrect value " + m + " for argument 0 to method AddAgent of Crowd, expected a live NavMesh");
	// The agent box was taken before the removal but refers to slot 0 and not to one particular
	// agent, so it now reads the newcomer's 7.5. The crowd is then collected with its mesh already
	// gone, which has to work as well.
	expect({{"return agent:GetPos().x, c:GetEditableAgent(1) ~= nil", "7.5, true"},
	        {"c = nil agent = nil collectgarbage() return 1", "1"}});
}

// A start above a gap finds the ground inside its box although the platform beyond it is nearer.
TEST_F(NavigationScripts, APolygonInTheBoxIsTakenWhenANearerOneLiesOutside) {
	// This mesh is made natively, so the script interface did not hand it out and would refuse it.
	// It goes through a file and is loaded again by the script, which gives a live handle.
	dtNavMesh *built = qv::CreateNavMesh(qv_test::GroundAndPlatform(), 0.6f, 2.0f, 45.f, 0.9f);
	ASSERT_NE(built, nullptr);
	const std::string path = (dir.path / "ground_and_platform.bin").string();
	WriteBytes(path, qv_test::TileSetFile(*built));
	qv::DestroyNavMesh(built);
	lua.set("level", path);
	// The path must end exactly at the target, x = 5 and z = 5, so a path cut short does not pass.
	// The crowd then searches from the same raised point for its move target, which puts both
	// callers through the same case.
	expect({{"m = qv.LoadNavMeshFromFile(level) q = qv.CreateNavMeshQuery(m) "
	         "local p = qv.FindNavigationPathTo(q, qv.Vec3(10.5, 3.5, 5), qv.Vec3(5, 0, 5)) "
	         "return #p >= 2, p[#p].x, p[#p].z",
	         "true, 5.0, 5.0"},
	        {"c = qv.Crowd() c:Init(4, 0.6, m) a = c:AddAgent(qv.Vec3(5, 0, 5), qv.ConfigureCrowdAgent(0.6, 2, 8, 2, 7, 18, 1)) "
	         "return a, c:RequestMoveTarget(a, qv.Vec3(10.5, 3.5, 5), q)",
	         "0, true"},
	        {"c = nil collectgarbage()", ""}});
	// The script kept its handles in m and q, the names unload destroys.
	unload();
}

// What DetourCrowd's proximity grid, sized by Init's maxAgentRadius, cannot take in time is refused with a
// warning; a crowd of radius 1 takes ranges up to 100.
TEST_F(NavigationScripts, AgentSettingsOutsideTheCrowdsSizeAreRefused) {
	// The settings stand in the order radius, height, acceleration, speed, collision query range,
	// path optimisation range, separation weight. With a maxAgentRadius of 1 both ranges may reach
	// 100 * 1 = 100: the first row sits exactly on every bound and is accepted, while 1.01 and
	// 100.5 lie just above.
	load();
	expect({{"c = qv.Crowd() return c:Init(8, 1, m)", "true"}});
	const std::string not_finite = "AddAgent: agent settings that are not finite numbers are refused";
	// The settings are Lua source, so that 0 / 0 and math.huge become NaN and infinity in the
	// script itself. The first row must stay the only accepted one: its agent gets index 0, which
	// the cases after the loop steer. The row with both ranges at 1e9 expects one warning, for the
	// collision range, so the checks stop at the first refusal.
	const struct {
		const char *settings;
		const char *result;
		std::vector<std::string> warnings;
	} cases[] = {
	    {"1, 2, 8, 3.5, 100, 100, 2", "0", {}},
	    {"0 / 0, 2, 8, 3.5, 2.4, 6, 2", "-1", {not_finite}},
	    {"0.5, math.huge, 8, 3.5, 2.4, 6, 2", "-1", {not_finite}},
	    {"0.5, 2, -math.huge, 3.5, 2.4, 6, 2", "-1", {not_finite}},
	    {"0.5, 2, 8, 1 / 0, 2.4, 6, 2", "-1", {not_finite}},
	    {"0.5, 2, 8, 3.5, 2.4, 6, 0 / 0", "-1", {not_finite}},
	    {"1.01, 2, 8, 3.5, 2.4, 6, 2", "-1", {"AddAgent: the agent's radius 1.01 is above the crowd's maxAgentRadius 1"}},
	    {"1e5, 2, 8, 3.5, 2.4, 6, 2", "-1", {"AddAgent: the agent's radius 100000 is above the crowd's maxAgentRadius 1"}},
	    {"0.5, 2, 8, 3.5, 1e9, 1e9, 2", "-1",
	     {"AddAgent: the agent's collision query range 1e+09 is above 100 times the crowd's maxAgentRadius 1"}},
	    {"0.5, 2, 8, 3.5, 2.4, 100.5, 2", "-1",
	     {"AddAgent: the agent's path optimisation range 100.5 is above 100 times the crowd's maxAgentRadius 1"}},
	};
	for (const auto &c : cases) {
		const std::string chunk = std::string("return c:AddAgent(qv.Vec3(0.5, 0, 0.5), qv.ConfigureCrowdAgent(") +
		                          c.settings + "))";
		// Compares the warnings as well as the result; for the accepted row the empty list means
		// that none may be logged.
		qv_test::ExpectWarned(lua, chunk.c_str(), c.result, c.warnings);
	}
	// The agent at the bounds steers in a few updates.
	expect({{"c:RequestMoveTarget(0, qv.Vec3(2.5, 0, 0.5), q) for i = 1, 3 do c:Update(0.1) end "
	         "return c:GetEditableAgent(0):GetPos().x > 0.5",
	         "true"},
	        {"c = nil collectgarbage()", ""}});
	unload();
}

// A step that is not finite, or is negative, moves nothing; the next real step goes on from where it was.
TEST_F(NavigationScripts, UpdatesWithoutATimeStepDoNothing) {
	load();
	// The first real step gives the agent a velocity, so a later step that did anything would show
	// in the state. Nine significant digits tell any two different floats apart, so equal strings
	// mean unchanged numbers. The match on before takes its first field, the x position.
	expect({{"c = qv.Crowd() c:Init(4, 1, m) a = c:AddAgent(qv.Vec3(0.5, 0, 0.5), qv.ConfigureCrowdAgent(0.3, 2, 8, 2, 2.4, 6, 1)) "
	         "c:RequestMoveTarget(a, qv.Vec3(2.5, 0, 0.5), q) c:Update(0.1) agent = c:GetEditableAgent(a) "
	         "function state() local p, v = agent:GetPos(), agent:GetVel() "
	         "return string.format('%.9g %.9g %.9g %.9g %.9g %.9g', p.x, p.y, p.z, v.x, v.y, v.z) end "
	         "before = state() return agent:GetVel().x > 0",
	         "true"},
	        {"for _, dt in ipairs({0 / 0, math.huge, -math.huge, -0.1, -1e-30}) do c:Update(dt) end "
	         "return state() == before",
	         "true"},
	        {"c:Update(0.1) return agent:GetPos().x > tonumber(before:match('^%S+'))", "true"},
	        {"c = nil agent = nil collectgarbage()", ""}});
	unload();
}

// An agent box refers into the agent array its crowd had then: another Init replaces the array.
TEST_F(NavigationScripts, AgentBoxesOfAnEarlierInitAreRefused) {
	// Slot 2 never gets an agent, so its position reads 0.0. The test is about whether the box may
	// still be used, not about an agent's movement.
	load();
	expect({{"params = qv.ConfigureCrowdAgent(0.3, 2, 8, 2, 2.4, 6, 1) c = qv.Crowd() c:Init(4, 1, m) "
	         "c:AddAgent(qv.Vec3(0.5, 0, 0.5), params) old = c:GetEditableAgent(2) return old:GetPos().x", "0.0"}});
	const dtCrowd *native = crowd("c");
	ASSERT_NE(native, nullptr);
	// Kept as an address only. The next Init replaces the array, so this pointer must be compared
	// and never read through.
	const dtCrowdAgent *old = const_cast<dtCrowd *>(native)->getEditableAgent(2);
	// The sizes grow, shrink and grow again, because it is up to the allocator whether a new array
	// lands on the memory of the old one. Both outcomes are valid and the expected text is worked
	// out from the addresses.
	for (int max_agent : {64, 4, 200}) {
		lua.set("n", std::to_string(max_agent));
		ASSERT_EQ(lua.run("return c:Init(tonumber(n), 1, m)"), "true");
		const dtCrowdAgent *first = const_cast<dtCrowd *>(native)->getEditableAgent(0);
		// True when the old address happens to be the start of a slot in the new array. If a new
		// array of 4 gets the old memory, old is its slot 2 and the box is accepted; one byte off
		// a multiple of sizeof(dtCrowdAgent), or past the last slot, it is refused. The distance
		// is taken on integers because subtracting pointers into different arrays is undefined.
		const bool slot = old >= first && old < first + max_agent && (reinterpret_cast<uintptr_t>(old) - reinterpret_cast<uintptr_t>(first)) % sizeof(dtCrowdAgent) == 0;
		EXPECT_EQ(lua.run("return old:GetPos().x"),
		          slot ? "0.0" : "error: incorrect type for argument 0 to method GetPos of CrowdAgent, expected CrowdAgent")
		    << max_agent;
		EXPECT_EQ(lua.run("old:SetPos(qv.Vec3(1, 2, 3))"),
		          slot ? "" : "error: incorrect type for argument 0 to method SetPos of CrowdAgent, expected CrowdAgent");
	}
	// A failed Init leaves no agents: every box is refused.
	expect({{"return c:Init(0, 1, m), c:GetEditableAgent(0), old:GetVel()",
	         "error: incorrect type for argument 0 to method GetVel of CrowdAgent, expected CrowdAgent"}});
	unload();
}

TEST_F(NavigationScripts, CrowdAgentSettingsAreSevenFloatsThenFixedSteering) {
	// The string '7' passes as a float since Lua converts numeric strings, while 'x' does not. Two
	// boxes with the same settings compare unequal: equality does not look at the values.
	expect({{"return qv.ConfigureCrowdAgent(1, 2, 3, 4, 5, 6)", "error: incorrect number of arguments to function ConfigureCrowdAgent"},
	        {"return qv.ConfigureCrowdAgent(1, 2, 3, 4, 5, 6, 'x')",
	         "error: incorrect type for argument 7 to function ConfigureCrowdAgent, expected float separation_weight"},
	        {"p = qv.ConfigureCrowdAgent(0.5, 2, 3, 4, 5, 6, '7') return getmetatable(p).__name, p == p, p == qv.ConfigureCrowdAgent(0.5, 2, 3, 4, 5, 6, 7)",
	         "CrowdAgentParams, true, false"}});
	const auto *p = qv_test::GlobalBox<dtCrowdAgentParams>(lua.L, "p", gen_check_CrowdAgentParams, gen_to_c_CrowdAgentParams);
	ASSERT_NE(p, nullptr);
	// Listed in argument order with seven different values, so two swapped arguments would show.
	const std::vector<float> seven = {p->radius, p->height, p->maxAcceleration, p->maxSpeed, p->collisionQueryRange,
	                                  p->pathOptimizationRange, p->separationWeight};
	EXPECT_EQ(seven, (std::vector<float>{0.5f, 2, 3, 4, 5, 6, 7}));
	// 31 is 1 + 2 + 4 + 8 + 16, all five update flags of DetourCrowd. The script has no argument
	// for this or for the fields below.
	EXPECT_EQ(p->updateFlags, 31);
	EXPECT_EQ(p->obstacleAvoidanceType, 0);
	EXPECT_EQ(p->queryFilterType, 0);
	EXPECT_EQ(p->userData, nullptr);
}

// The copy policy duplicates agent settings and refuses crowds and agents.
TEST_F(NavigationScripts, CopiesOfCrowdsAndAgentsAreRefused) {
	// This crowd is never sized; the cases need only its address.
	dtCrowd crowd;
	dtCrowdAgentParams params = qv::bind::ConfigureCrowdAgent(1, 2, 3, 4, 5, 6, 7);
	using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);
	// The CrowdAgent row also passes the crowd's address. That works because the refusal has to
	// come before the object is looked at.
	const struct {
		FromC push;
		void *object;
		const char *expected;
	} cases[] = {{gen_from_c_Crowd, &crowd, "type Crowd is non-copyable and non-moveable"},
	             {gen_from_c_CrowdAgent, &crowd, "type CrowdAgent is non-copyable and non-moveable"},
	             {gen_from_c_CrowdAgentParams, &params, nullptr}};
	for (const auto &c : cases) {
		// The refusal is a Lua error, which needs a protected call around it. A lambda converts to
		// a C function only without captures, so the function and the object travel as light
		// userdata arguments.
		lua_pushcfunction(lua.L, [](lua_State *L) {
			return reinterpret_cast<FromC>(lua_touserdata(L, 1))(L, lua_touserdata(L, 2), qv::bind::Copy);
		});
		lua_pushlightuserdata(lua.L, reinterpret_cast<void *>(c.push));
		lua_pushlightuserdata(lua.L, c.object);
		const int status = lua_pcall(lua.L, 2, 1, 0);
		if (c.expected) {
			ASSERT_NE(status, LUA_OK);
			EXPECT_STREQ(lua_tostring(lua.L, -1), c.expected);
		} else {
			ASSERT_EQ(status, LUA_OK);
			lua_setglobal(lua.L, "copy");
			// Changed after the copy was made: a copy that shared memory with params would now
			// read 9 instead of 1.
			params.radius = 9;
			const auto *copy = qv_test::GlobalBox<dtCrowdAgentParams>(lua.L, "copy", gen_check_CrowdAgentParams,
			                                                           gen_to_c_CrowdAgentParams);
			ASSERT_NE(copy, nullptr);
			EXPECT_NE(copy, &params);
			EXPECT_EQ(copy->radius, 1.f);
			EXPECT_EQ(copy->separationWeight, 7.f);
			// lua_setglobal has already taken the value off the stack, so the pop below, meant for
			// the error message, must be skipped.
			continue;
		}
		lua_pop(lua.L, 1);
	}
}

struct NavigationDrawing : RenderScripts {
	qv_test::TempDir dir;
};

// The script draws the mesh and ends the frame, and the recorded draw is then examined natively.
// The two refused calls raise before another frame is ended, so last() still gives the frame of
// the good call.
TEST_F(NavigationDrawing, OneDrawOfEveryGroundTriangle) {
	const std::string path = (dir.path / "islands.bin").string();
	WriteBytes(path, TwoIslandsFile());
	StartNoop();
	lua.set("islands", path);
	lua.set("shaders", QV_RENDER_TEST_SHADERS);
	expect({{"m = qv.LoadNavMeshFromFile(islands) prg = qv.LoadProgramFromFile(shaders .. '/flat') "
	         "qv.DrawNavMesh(m, 6, qv.VertexLayoutPosFloatColorFloat(), prg, {}, {}, qv.ComputeRenderState(qv.BM_Alpha)) "
	         "qv.Frame()",
	         ""},
	        {"qv.DrawNavMesh(m, 6, qv.VertexLayoutPosFloatColorFloat(), prg, {}, {})",
	         "error: incorrect number of arguments to function DrawNavMesh"},
	        {"qv.DrawNavMesh(12345, 6, qv.VertexLayoutPosFloatColorFloat(), prg, {}, {}, qv.ComputeRenderState(qv.BM_Alpha))",
	         "error: incorrect value 12345 for argument 1 to function DrawNavMesh, expected a live NavMesh"}});
	const std::vector<qv::kit::RecordedDraw> &draws = last().draws;
	ASSERT_EQ(draws.size(), 1u);
	EXPECT_EQ(draws[0].view, 6);
	ASSERT_EQ(draws[0].stream_bytes.size(), 1u);
	struct PosColor {
		float x, y, z, r, g, b, a;
	};
	const std::vector<uint8_t> &bytes = draws[0].stream_bytes[0];
	// Six quads of two triangles with three vertices each are 36 vertices; at seven floats, or 28
	// bytes, each that makes 1008 bytes. The vertices are written out per triangle and not shared.
	ASSERT_EQ(bytes.size(), sizeof(PosColor) * 3 * 2 * 6);
	for (size_t at = 0; at < bytes.size(); at += sizeof(PosColor)) {
		PosColor v;
		// Copied out because a byte buffer cannot properly be read as a PosColor through a cast
		// pointer.
		std::memcpy(&v, bytes.data() + at, sizeof(v));
		EXPECT_EQ(std::vector<float>({v.r, v.g, v.b, v.a}), std::vector<float>({0.54f, 0.81f, 0.84f, 0.5f}));
	}
	// Only the mesh is released, as this script made no query.
	expect({{"qv.DestroyNavMesh(m)", ""}});
}

} // namespace
