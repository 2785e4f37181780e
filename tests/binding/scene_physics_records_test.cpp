// Contact points and ray-cast records as scripts see them, through the module and the embedded instance alike:
// a contact's P and N read as boxes into it, a ray hit's members as copies, list elements as copies.
#include "binding/bind_Lua.h"
#include "binding/embedded.h"
#include "engine/physics/contacts.h"
#include "engine/scene/scene.h"
#include "lua_harness.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using qv::bind::Copy;
using qv::bind::NonOwning;
using FromC = int (*)(lua_State *, void *, qv::bind::OwnershipPolicy);

// One instance of the binding: how to open it and the push functions that go with it, kept in one
// row so that a test pushes with the functions of the instance it opened. The tests push C++
// objects with them, run chunks on the boxes, and then look at the C++ side to tell copies from
// references.
struct Binding {
	const char *name;
	void (*open)(lua_State *L);
	FromC contact_list, raycast_out, raycast_out_list, node;
};

// luaL_requiref sets the global qv and also leaves the module on the stack, hence the pop.
const Binding bindings[] = {
    {"module", [](lua_State *L) { luaL_requiref(L, "qv", luaopen_quorvel, 1), lua_pop(L, 1); }, gen_from_c_ContactList,
     gen_from_c_RaycastOut, gen_from_c_RaycastOutList, gen_from_c_Node},
    {"embedded", [](lua_State *L) { qv_lua_bind_quorvel(L, "qv"); }, qv_lua_from_c_ContactList,
     qv_lua_from_c_RaycastOut, qv_lua_from_c_RaycastOutList, qv_lua_from_c_Node},
};

// GoogleTest picks this up to print the parameter; without it the row would show as raw bytes.
void PrintTo(const Binding &binding, std::ostream *os) { *os << binding.name; }

struct PhysicsRecords : ::testing::TestWithParam<Binding> {
	// Declared ahead of lua: members are destroyed in reverse order, so the scene outlives the
	// state and the boxes left in it.
	qv::Scene scene;
	qv_test::LuaState lua;
	lua_State *L = lua.L;
	std::vector<qv::Contact> contacts = {
	    {{1, 2, 3}, {0, 1, 0}, -0.5f}, {{4, 5, 6}, {1, 0, 0}, 0.25f}, {{7, 8, 9}, {0, 0, 1}, 0.f}};

	void SetUp() override { GetParam().open(L); }
	// from_c leaves the new box on the stack and lua_setglobal takes it off again. With Copy the
	// script gets its own object; with NonOwning the box refers to the caller's, which must live
	// as long as scripts use it.
	void set(const char *name, FromC from_c, void *object, qv::bind::OwnershipPolicy policy = Copy) {
		from_c(L, object, policy);
		lua_setglobal(L, name);
	}
	void expect(std::initializer_list<qv_test::Case> cases) {
		for (const qv_test::Case &c : cases)
			EXPECT_EQ(lua.run(c.chunk), c.expected) << c.chunk;
	}
	// Two full cycles, because Lua runs an object's finalizer in one cycle and frees the object
	// itself in a later one.
	void collect() { lua.run("collectgarbage() collectgarbage()"); }
};

INSTANTIATE_TEST_SUITE_P(Instances, PhysicsRecords, ::testing::ValuesIn(bindings),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_P(PhysicsRecords, ContactListElementsAreCopiesAndMembersReferIntoTheContact) {
	set("l", GetParam().contact_list, &contacts);
	// Brackets count from 1 and at from 0. Each read of an element makes a new box around a new
	// copy, so l[1] is not equal to l[1], while c is equal to itself. Members of c refer into c:
	// c.P.x = 4 shows in c and leaves l[1].P.x at 1. A numeric string is taken for d, other text
	// is not.
	expect({
	    {"return #l, l:size(), l:at(0).P.x, l[1].d, l[3].N.z", "3, 3, 1.0, -0.5, 1.0"},
	    {"return l[1] == l[1], l:at(0) == l:at(0)", "false, false"},
	    {"local c = l[2] return c == c", "true"},
	    // A read copy leaves the list until it is assigned back.
	    {"local c = l[2] c.d = 1 local before = l[2].d l[2] = c return before, l[2].d", "0.25, 1.0"},
	    {"local c = l[1] c.P.x = 4 c.N.y = -1 return c.P.x, c.N.y, l[1].P.x", "4.0, -1.0, 1.0"},
	    {"local c = l[1] c.P = qv.Vec3(7, 7, 7) c.d = '2.5' return c.P.y, c.d", "7.0, 2.5"},
	    {"local c = l[1] c.N = 1", "error: incorrect type for argument 1 to set member N of Contact, expected Vec3 N"},
	    {"local c = l[1] c.P = qv.Vec4()", "error: incorrect type for argument 1 to set member P of Contact, expected Vec3 P"},
	    {"local c = l[1] c.d = 'near'", "error: incorrect type for argument 1 to set member d of Contact, expected float d"},
	    {"return qv.Contact ~= nil, (pcall(qv.Contact))", "true, false"},
	    {"local c = l[1] local d = getmetatable(c).__debugger_extand(c) return #d, d[1], d[2], d[3], d.d, d.P",
	     "3, P, N, d, -0.5, nil"},
	});
	// Copy pushed: the engine's list is untouched.
	EXPECT_EQ(contacts[1].d, 0.25f);

	// A member box keeps its contact alive after the contact's own box is gone.
	expect({{"p = l[3].P collectgarbage() collectgarbage() return p.x, p.z", "7.0, 9.0"}});
	// Collects again now that the chunk has ended, as its stack could still have held the
	// contact's temporary box.
	collect();
	expect({{"p.y = 1 return p.y", "1.0"}});
}

TEST_P(PhysicsRecords, ContactListsAreBuiltAndWrittenLikeLists) {
	set("l", GetParam().contact_list, &contacts);
	// The table is taken in its own order: m[1] is l[3] with P.x 7, and m:at(2) is l[1] with d
	// -0.5. Writing m[1].d = 9 changes only a temporary copy, so the next read still gives 0.25.
	expect({
	    {"local m = qv.ContactList({l[3], l[2], l[1]}) return #m, m[1].P.x, m:at(2).d", "3, 7.0, -0.5"},
	    {"local m = qv.ContactList() m:push_back(l[2]) m:push_back(l[2]) m[1].d = 9 return #m, m[1].d", "2, 0.25"},
	    {"return #qv.ContactList({})", "0"},
	    {"qv.ContactList(1)",
	     "error: incorrect type for argument 1 to ContactList constructor, expected LuaTableOfContact sequence"},
	    {"qv.ContactList():push_back(1)",
	     "error: incorrect type for argument 1 to method push_back of ContactList, expected Contact v"},
	    {"l[1] = 1", "error: invalid type in assignation, expected qv::Contact"},
	    {"l:at(3)", "error: Invalid index"},
	});

	// Handed to the script by reference, as a collision event hands its list: writes reach the engine's list.
	set("events", GetParam().contact_list, &contacts, NonOwning);
	// Even by reference an element is read as a copy, so it is the assignment to events[1] that
	// writes to contacts[0].
	expect({{"local c = events[1] c.d = -2 events[1] = c return #events", "3"}});
	EXPECT_EQ(contacts[0].d, -2.f);
	EXPECT_EQ(contacts[0].P.x, 1.f);
}

TEST_P(PhysicsRecords, RaycastOutMembersAreCopies) {
	qv::Scene other;
	qv::Node hit_node = scene.CreateNode("hit");
	qv::RaycastOut hit;
	hit.P = {1, 2, 3};
	hit.N = {0, 1, 0};
	hit.node = hit_node;
	hit.t = 9;
	set("r", GetParam().raycast_out, &hit);
	qv::Node n = hit_node, n2 = other.CreateNode("elsewhere");
	set("n", GetParam().node, &n);
	set("n2", GetParam().node, &n2);
	expect({
	    {"return r.P.y, r.N.y, r.t, r.node == n, r.node:GetName()", "2.0, 1.0, 9.0, true, hit"},
	    // A read P is a copy; assigning one changes the record.
	    {"local p = r.P p.x = 5 return r.P.x", "1.0"},
	    {"r.P = qv.Vec3(5, 6, 7) return r.P.x, r.P.z", "5.0, 7.0"},
	    {"r.N = qv.Vec3(1, 0, 0) return r.N.x", "1.0"},
	    {"return r.node == r.node, r == r", "true, true"},
	    {"r.t = '2.5' return r.t", "2.5"},
	    {"r.t = 'far'", "error: incorrect type for argument 1 to set member t of RaycastOut, expected float t"},
	    {"r.P = 1", "error: incorrect type for argument 1 to set member P of RaycastOut, expected Vec3 P"},
	    {"r.N = qv.Vec4()", "error: incorrect type for argument 1 to set member N of RaycastOut, expected Vec3 N"},
	    {"r.node = qv.Vec3()", "error: incorrect type for argument 1 to set member node of RaycastOut, expected Node node"},
	    {"local d = getmetatable(r).__debugger_extand(r) return #d, d[1], d[2], d[3], d[4], d.t, d.P",
	     "4, P, N, node, t, 2.5, nil"},
	});
	EXPECT_EQ(hit.t, 9.f) << "pushed as a copy";

	// The record holds the node's cell: one more holder while a record of the other scene's node lives.
	qv::SceneRefCell *cell = other.GetSceneRefCell();
	// Clears boxes left by earlier chunks first, so that their release cannot shift the count
	// later.
	collect();
	const int32_t before = cell->count;
	// Giving the node to r adds a holder and dropping the script's n2 removes one once collected,
	// so the count ends where it began. The two reads of r.node make boxes that hold the cell too,
	// until the collection below. Emptying the C++ n2 then takes off one, and dropping r the
	// second.
	expect({{"r.node = n2 n2 = nil return r.node == r.node", "true"}});
	collect();
	EXPECT_EQ(cell->count, before); // n2's box released, the record holds one
	n2 = qv::Node();
	EXPECT_EQ(cell->count, before - 1);
	expect({{"r = nil", ""}});
	collect();
	EXPECT_EQ(cell->count, before - 2);
}

TEST_P(PhysicsRecords, RaycastOutListsAndTheNoHitValue) {
	std::vector<qv::RaycastOut> hits(2);
	hits[0].t = 1;
	hits[1].t = 2;
	// Only the second hit has a node, so h[2], which is l[1] in the reversed list, reports an
	// invalid one.
	hits[1].node = scene.CreateNode("second");
	set("l", GetParam().raycast_out_list, &hits);
	expect({
	    {"return #l, l[1].t, l:at(1).node:GetName(), l[1] == l[1]", "2, 1.0, second, false"},
	    {"local e = qv.RaycastOutList() e:push_back(l[1]) local h = qv.RaycastOutList({l[2], l[1]}) "
	     "return #e, #h, h[1].t, h[2].node:IsValid()",
	     "1, 2, 2.0, false"},
	    {"local c = l[1] c.t = 7 local before = l[1].t l[1] = c return before, l[1].t", "1.0, 7.0"},
	    {"qv.RaycastOutList(1)",
	     "error: incorrect type for argument 1 to RaycastOutList constructor, expected LuaTableOfRaycastOut sequence"},
	    {"qv.RaycastOutList(1, 2)", "error: incorrect number of arguments to RaycastOutList constructor"},
	    {"l[1] = qv.Vec3()", "error: invalid type in assignation, expected qv::RaycastOut"},
	    {"return l[3]", "error: invalid lookup"},
	    {"return qv.RaycastOut ~= nil, (pcall(qv.RaycastOut))", "true, false"},
	});
	EXPECT_EQ(hits[0].t, 1.f);

	// The no-hit value: zero vectors, an empty node, the largest float.
	qv::RaycastOut none;
	set("none", GetParam().raycast_out, &none);
	// The literal is the largest 32-bit float written as a double; widening a float is exact, so
	// plain equality holds.
	expect({{"return none.t == 3.4028234663852886e38, none.P.x, none.N.z, none.node:IsValid()", "true, 0.0, 0.0, false"}});
}

} // namespace
