-- The ten list classes: constructors from plain tables, the five methods, indexing and length, element
-- copies and refusals; and the Data class.
local cases = require("cases")
local qv = require("quorvel")
local show, _, keys = require("show")(qv)
local env = setmetatable({ qv = qv, show = show, keys = keys }, { __index = _G })

-- Positions: 1-based keys (low 32 bits, signed), 0-based at; reads past the end raise.
cases.check({
	{ "local l = qv.intList({1, 2, 3}) return l[1], l:at(0), #l, l:size(), l[3], l:at(2)", "1, 1, 3, 3, 3, 3" },
	{ "local l = qv.intList({1, 2, 3}) return l[0]", "error: invalid lookup" },
	{ "local l = qv.intList({1, 2, 3}) return l[4]", "error: invalid lookup" },
	{ "local l = qv.intList({1, 2, 3}) return l[-1]", "error: invalid lookup" },
	{ "local l = qv.intList({1, 2, 3}) return l[4294967297], l[1.0], l['1'], type(l.size)", "1, nil, nil, function" },
	{ "local l = qv.intList({1, 2, 3}) return l[4294967296]", "error: invalid lookup" },
	{ "local l = qv.intList({1, 2, 3}) return l:at(3)", "error: Invalid index" },
	{ "local l = qv.intList({1, 2, 3}) return l:at(-1)", "error: Invalid index" },
	{ "local l = qv.intList({1, 2, 3}) return l:at(1.0)", "error: incorrect type for argument 1 to method at of intList, expected size_t idx" },
	{ "local n = 0 for _ in ipairs(qv.intList({1, 2})) do n = n + 1 end", "error: invalid lookup" },
	{ "for _ in pairs(qv.intList({1, 2})) do end", "error: bad argument #1 to 'for iterator' (table expected, got intList)" },
	{ "local l, s = qv.intList({4, 5, 6}), 0 for i = 1, #l do s = s + l[i] end return s", "15" },
}, env)

-- Assignment: the value is tested first, then the position; writing never appends.
cases.check({
	{ "local l = qv.intList({1, 2, 3}) l[2] = 7 l[3] = 4294967295 return l[2], l[3]", "7, -1" },
	{ "local l = qv.intList({1, 2, 3}) l[4] = 9", "error: invalid assignation" },
	{ "local l = qv.intList({1, 2, 3}) l[0] = 9", "error: invalid assignation" },
	{ "local l = qv.intList({1, 2, 3}) l[2] = 2.5", "error: invalid type in assignation, expected int" },
	{ "local l = qv.intList({1, 2, 3}) l[2] = '7'", "error: invalid type in assignation, expected int" },
	{ "local l = qv.intList() l[1] = 'x'", "error: invalid type in assignation, expected int" },
	{ "local l = qv.StringList({'a'}) l[1] = 5", "error: invalid type in assignation, expected std::string" },
	{ "local l = qv.Vec3List({qv.Vec3()}) l[1] = qv.Vec4(0, 0, 0, 0)", "error: invalid type in assignation, expected qv::Vec3" },
	{ "local l = qv.Vec2List({qv.Vec2()}) l[1] = qv.iVec2()", "error: invalid type in assignation, expected qv::tVec2<float>" },
	{ "local l = qv.iVec2List({qv.iVec2()}) l[1] = qv.Vec2()", "error: invalid type in assignation, expected qv::tVec2<int>" },
	{ "local l = qv.DirEntryList() l[1] = 1", "error: invalid type in assignation, expected qv::DirEntry" },
	{ "local l = qv.Mat4List({qv.Mat4()}) l[1] = qv.Mat4.Identity return l[1] == qv.Mat4.Identity", "true" },
	{ "local l = qv.intList({1}) l.size = 5 l.foo = 1 return type(l.size), l.foo", "function, nil" },
}, env)

-- Elements: integers keep their low bits (sign- or zero-extended), strings stop at a zero byte, class
-- elements are copies both ways.
cases.check({
	{ "return qv.uint16_tList({70000, -1})[1], qv.uint16_tList({70000, -1})[2]", "4464, 65535" },
	{ "return qv.intList({4294967295})[1], qv.uint32_tList({-1})[1], qv.uint32_tList({4294967296 + 7}):at(0)", "-1, 4294967295, 7" },
	{ "local s = qv.StringList({'a\\0b', ''}) return #s[1], s[1], #s[2]", "1, a, 0" },
	{ "local s = qv.StringList() s:push_back('x\\0y') return s:at(0), #s", "x, 1" },
	{ "local l = qv.Vec3List({qv.Vec3(1, 2, 3)}) l[1].x = 5 local e = l:at(0) e.y = 9 return show(l[1])", "(1, 2, 3)" },
	{ "local v = qv.Vec3(1, 2, 3) local l = qv.Vec3List({v}) v.x = 7 l:push_back(v) v.x = 8 return show(l[1]), show(l[2])",
	  "(1, 2, 3), (7, 2, 3)" },
	{ "local l = qv.Vec4List({qv.Vec4(1, 2, 3, 4)}) return show(l[1]), getmetatable(l:at(0)).__name", "(1, 2, 3, 4), Vec4" },
	{ "local l = qv.iVec2List({qv.iVec2(1, -2)}) return show(l[1]), math.type(l[1].y)", "(1, -2), integer" },
	{ "local l = qv.Vec2List({qv.Vec2(0.5, 2)}) return show(l[1])", "(0.5, 2)" },
	{ "local l = qv.Mat4List({qv.Mat4.Identity}) local m = l[1] return l[1] == qv.Mat4.Identity, rawequal(m, l[1]), getmetatable(m).__name",
	  "true, false, Mat4" },
}, env)

-- Constructors: every value of the table is tested, only 1 to the raw length converted.
cases.check({
	{ "return #qv.intList(), #qv.intList({}), #qv.intList({1, 2, x = 3}), #qv.intList({x = 3})", "0, 0, 2, 0" },
	{ "return qv.intList({1, 2.5})", "error: incorrect type for argument 1 to intList constructor, expected LuaTableOfint sequence" },
	{ "return qv.intList({1, 2, x = 'a'})", "error: incorrect type for argument 1 to intList constructor, expected LuaTableOfint sequence" },
	{ "return qv.intList(1, 2)", "error: incorrect number of arguments to intList constructor" },
	{ "return qv.intList(qv.intList())", "error: incorrect type for argument 1 to intList constructor, expected LuaTableOfint sequence" },
	{ "return qv.StringList({'a', 1})", "error: incorrect type for argument 1 to StringList constructor, expected LuaTableOfstring sequence" },
	{ "return qv.Vec3List({qv.Vec4()})", "error: incorrect type for argument 1 to Vec3List constructor, expected LuaTableOfVec3 sequence" },
	{ "return qv.Mat4List({qv.Mat3()})", "error: incorrect type for argument 1 to Mat4List constructor, expected LuaTableOfMat4 sequence" },
	{ "return qv.DirEntryList({1})", "error: incorrect type for argument 1 to DirEntryList constructor, expected LuaTableOfDirEntry sequence" },
	-- A hole inside the length becomes the element's default.
	{ "local t = {1, 2, 3} t[2] = nil local l = qv.intList(t) return #l, l[2], l[3]", "3, 0, 3" },
	{ "local t = {'a', 'b', 'c'} t[2] = nil local l = qv.StringList(t) return #l, #l[2], l[3]", "3, 0, c" },
	{ "local t = {qv.Vec3(1, 1, 1), qv.Vec3(), qv.Vec3(3, 3, 3)} t[2] = nil return show(qv.Vec3List(t)[2])", "(0, 0, 0)" },
	{ "local t = {} for i = 1, 1000 do t[i] = qv.Vec3(i, 0, 0) end local l = qv.Vec3List(t) return #l, l[1000].x", "1000, 1000.0" },
}, env)

-- The five methods.
cases.check({
	{ "local l = qv.intList({1, 2}) l:reserve(100) return #l", "2" },
	{ "local l = qv.intList({1, 2}) local r = table.pack(l:clear()) return r.n, l:size()", "0, 0" },
	{ "local l = qv.intList() l:push_back(5) l:push_back(-6) return l[1], l[2], #l", "5, -6, 2" },
	{ "return qv.intList():reserve(-1)", "error: cannot reserve room for that many elements in intList" },
	-- Element storage beyond 1 GiB is refused before any allocation is tried.
	{ "return qv.Vec3List():reserve(1 << 28)", "error: cannot reserve room for that many elements in Vec3List" },
	{ "return qv.uint16_tList():reserve(1 << 61)", "error: cannot reserve room for that many elements in uint16_tList" },
	{ "return qv.uint16_tList():reserve((1 << 29) + 1)", "error: cannot reserve room for that many elements in uint16_tList" },
	{ "local l = qv.uint16_tList() l:reserve(1000) return #l", "0" },
	{ "return qv.intList():reserve(1.5)", "error: incorrect type for argument 1 to method reserve of intList, expected size_t size" },
	{ "return qv.intList():clear(1)", "error: incorrect number of arguments to method clear of intList" },
	{ "return qv.intList():size(1)", "error: incorrect number of arguments to method size of intList" },
	{ "return qv.intList():at()", "error: incorrect number of arguments to method at of intList" },
	{ "return qv.intList():push_back(2.0)", "error: incorrect type for argument 1 to method push_back of intList, expected int v" },
	{ "return qv.StringList():push_back(5)", "error: incorrect type for argument 1 to method push_back of StringList, expected string v" },
	{ "return qv.Vec3List():push_back(qv.Vec4())", "error: incorrect type for argument 1 to method push_back of Vec3List, expected Vec3 v" },
	{ "return qv.DirEntryList():push_back(1)", "error: incorrect type for argument 1 to method push_back of DirEntryList, expected DirEntry v" },
	{ "return qv.uint16_tList():push_back('1')", "error: incorrect type for argument 1 to method push_back of uint16_tList, expected uint16_t v" },
	{ "return qv.intList().size(qv.StringList())", "error: incorrect type for argument 0 to method size of intList, expected intList" },
	{ "local l = qv.Mat4List() l:push_back(qv.Mat4.Identity) return l:at(0) == qv.Mat4.Identity", "true" },
}, env)

-- The class frame of the lists: identity equality, length, no operators.
cases.check({
	{ "local l = qv.intList() return l == l, qv.intList() == qv.intList()", "true, false" },
	{ "return keys(qv.Vec3List())", "__eq __gc __index __len __name __newindex" },
	{ "return qv.intList() + 1", "error: attempt to perform arithmetic on a intList value" },
}, env)

-- Data: an empty buffer with its size, File and DirEntry: not constructible.
cases.check({
	{ "local d = qv.Data() local before = d:GetSize() local r = table.pack(d:Rewind()) return before, r.n, d:GetSize()", "0, 0, 0" },
	{ "return qv.Data(1)", "error: incorrect number of arguments to Data constructor" },
	{ "return qv.Data():GetSize(1)", "error: incorrect number of arguments to method GetSize of Data" },
	{ "local d = qv.Data() return d.Rewind()", "error: incorrect number of arguments to method Rewind of Data" },
	{ "local d = qv.Data() return d.GetSize(qv.intList())", "error: incorrect type for argument 0 to method GetSize of Data, expected Data" },
	{ "local d = qv.Data() return d == d, qv.Data() == qv.Data(), d.size, d.foo", "true, false, nil, nil" },
	{ "return keys(qv.Data())", "__eq __gc __index __name __newindex" },
	{ "return qv.File()", "error: attempt to call a table value (field 'File')" },
	{ "return qv.DirEntry()", "error: attempt to call a table value (field 'DirEntry')" },
	{ "return qv.File.x, qv.DirEntry.name", "nil, nil" },
}, env)

cases.finish()
