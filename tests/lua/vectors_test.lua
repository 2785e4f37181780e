-- Vec2, iVec2, Vec3 and Vec4: members, constants, constructors, Set, operators, equality, the debugger
-- view, and the refusals of the class frame.
local cases = require("cases")
local qv = require("quorvel")
local env = setmetatable({ qv = qv }, { __index = _G })

-- Constructors with every arity, and their refusals.
cases.check({
	{ "local v = qv.Vec2(1, 2) return v.x, v.y", "1.0, 2.0" },
	{ "local v = qv.Vec2() return v.x, v.y", "0.0, 0.0" },
	{ "local v = qv.Vec2(qv.Vec3(3, 4, 5)) return v.x, v.y", "3.0, 4.0" },
	{ "local v = qv.Vec2(qv.Vec4(3, 4, 5, 6)) return v.x, v.y", "3.0, 4.0" },
	{ "local v = qv.Vec2(qv.Vec2(7, 8)) return v.x, v.y", "7.0, 8.0" },
	{ "return qv.Vec2(qv.iVec2(1, 2))", "error: incorrect type for argument 1 to Vec2 constructor, expected Vec2 v, Vec3 v or Vec4 v" },
	{ "return qv.Vec2(1, 2, 3)", "error: incorrect number of arguments to Vec2 constructor" },
	{ "return qv.Vec2(1, 'y')", "error: incorrect type for argument 2 to Vec2 constructor, expected float y" },
	{ "local v = qv.iVec2(1, 2) return v.x, v.y, math.type(v.x)", "1, 2, integer" },
	{ "local v = qv.iVec2() return v.x, v.y", "0, 0" },
	{ "local v = qv.iVec2(qv.Vec3(-1.7, 2.9, 0)) return v.x, v.y", "-1, 2" },
	{ "local v = qv.iVec2(qv.Vec4(-1.7, 2.9, 0, 0)) return v.x, v.y", "-1, 2" },
	{ "return qv.iVec2(1.0, 2)", "error: incorrect type for argument 1 to iVec2 constructor, expected int x" },
	{ "return qv.iVec2(qv.Vec2(1, 2))", "error: incorrect type for argument 1 to iVec2 constructor, expected iVec2 v, Vec3 v or Vec4 v" },
	{ "local v = qv.Vec3(1, 2, 3) return v.x, v.y, v.z", "1.0, 2.0, 3.0" },
	{ "local v = qv.Vec3() return v.x, v.y, v.z", "0.0, 0.0, 0.0" },
	{ "local v = qv.Vec3(qv.Vec2(1, 2)) return v.x, v.y, v.z", "1.0, 2.0, 0.0" },
	{ "local v = qv.Vec3(qv.iVec2(1, 2)) return v.x, v.y, v.z, math.type(v.x)", "1.0, 2.0, 0.0, float" },
	{ "local v = qv.Vec3(qv.Vec4(1, 2, 3, 4)) return v.x, v.y, v.z", "1.0, 2.0, 3.0" },
	{ "return qv.Vec3(5)", "error: incorrect type for argument 1 to Vec3 constructor, expected Vec2 v, iVec2 v, Vec3 v or Vec4 v" },
	{ "return qv.Vec3(1, 2)", "error: incorrect number of arguments to Vec3 constructor" },
	{ "return qv.Vec3(1, 2, {})", "error: incorrect type for argument 3 to Vec3 constructor, expected float z" },
	{ "local v = qv.Vec4() return v.x, v.y, v.z, v.w", "0.0, 0.0, 0.0, 0.0" },
	{ "local v = qv.Vec4(qv.Vec2(1, 2)) return v.x, v.y, v.z, v.w", "1.0, 2.0, 0.0, 1.0" },
	{ "local v = qv.Vec4(qv.iVec2(1, 2)) return v.x, v.y, v.z, v.w", "1.0, 2.0, 0.0, 1.0" },
	{ "local v = qv.Vec4(qv.Vec3(1, 2, 3)) return v.w", "1.0" },
	{ "local v = qv.Vec4(1, 2, 3) return v.x, v.y, v.z, v.w", "1.0, 2.0, 3.0, 1.0" },
	{ "local v = qv.Vec4(1, 2, 3, 4) return v.w", "4.0" },
	{ "return qv.Vec4(1, 2)", "error: incorrect number of arguments to Vec4 constructor" },
	{ "return qv.Vec4(1, 2, 3, 'w')", "error: incorrect type for argument 4 to Vec4 constructor, expected float w" },
	{ "return qv.Vec4(true)", "error: incorrect type for argument 1 to Vec4 constructor, expected Vec2 v, iVec2 v, Vec3 v or Vec4 v" },
}, env)

-- Members, constants and unknown names.
cases.check({
	{ "local v = qv.Vec3(1, 2, 3) v.x = '1.5' v.z = 4 return v.x, v.z", "1.5, 4.0" },
	{ "local v = qv.Vec3() v.x = true", "error: incorrect type for argument 1 to set member x of Vec3, expected float x" },
	{ "local v = qv.Vec2() v.y = {}", "error: incorrect type for argument 1 to set member y of Vec2, expected float y" },
	{ "local v = qv.iVec2() v.x = 10 // 2 return v.x", "5" },
	{ "local v = qv.iVec2() v.x = 10 / 2", "error: incorrect type for argument 1 to set member x of iVec2, expected int x" },
	{ "local v = qv.iVec2() v.y = '2'", "error: incorrect type for argument 1 to set member y of iVec2, expected int y" },
	{ "local v = qv.iVec2() v.x = 4294967298 return v.x", "2" },
	{ "local v = qv.Vec4(1, 2, 3, 4) v.w = 9 return v.w", "9.0" },
	{ "local u = qv.Vec3.Up return u.x, u.y, u.z", "0.0, 1.0, 0.0" },
	{ "local v = qv.Vec3(1, 2, 3) return v.Zero.x, v.Back.z, v.Left.x", "0.0, -1.0, -1.0" },
	{ "return qv.Vec2.One.x, qv.iVec2.One.y, qv.iVec2.Zero.x", "1.0, 1, 0" },
	{ "return qv.Vec3.x, qv.Vec3.Set, qv.Vec4.Zero, qv.Vec4.One", "nil, nil, nil, nil" },
	{ "local v = qv.Vec3(1, 2, 3) return v.foo, v[1], v[true], v.Min, v.Max", "nil, nil, nil, nil, nil" },
	{ "local v = qv.Vec3(1, 2, 3) v.foo = 1 v[1] = 2 return v.foo, v[1], v.x", "nil, nil, 1.0" },
	{ "local v = qv.Vec3() v.Zero = qv.Vec3(5, 5, 5) v.Set = 1 return v.Zero.x, type(v.Set)", "0.0, function" },
	{ "qv.Vec3.Up = 5 qv.Vec3.foo = function() end return qv.Vec3.Up.y, qv.Vec3.foo, rawget(qv.Vec3, 'Up')", "1.0, nil, nil" },
	-- Constants are handed out as copies: a write through one never changes the engine's constant.
	{ "qv.Vec3.Up.x = 2 local u = qv.Vec3.Up u:Set(5, 5, 5) return qv.Vec3.Up.x, qv.Vec3.Up.y", "0.0, 1.0" },
	{ "local o = qv.Vec2.One o.y = 7 return qv.Vec2.One.y, qv.iVec2.One.x", "1.0, 1" },
	{ "return qv.Vec2.Zero == qv.Vec2.Zero, qv.Vec3.Zero == qv.Vec3.Zero", "false, true" },
}, env)

-- Set.
cases.check({
	{ "local v = qv.Vec3() local r = table.pack(v:Set(1, 2, 3)) return r.n, v.x, v.y, v.z", "0, 1.0, 2.0, 3.0" },
	{ "local v = qv.Vec3() v:Set(1, '2', 3) return v.y", "2.0" },
	{ "local v = qv.Vec3() v:Set(1, 2)", "error: incorrect number of arguments to method Set of Vec3" },
	{ "local v = qv.Vec3() v:Set(1, 'y', 3)", "error: incorrect type for argument 2 to method Set of Vec3, expected float y" },
	{ "local v = qv.Vec3() v:Set('x', 2, 3)", "error: incorrect type for argument 1 to method Set of Vec3, expected float x" },
	{ "local v = qv.Vec3() v.Set(1, 2, 3)", "error: incorrect number of arguments to method Set of Vec3" },
	{ "local v = qv.Vec3() v.Set(1, 2, 3, 4)", "error: incorrect type for argument 0 to method Set of Vec3, expected Vec3" },
	{ "local v = qv.Vec3() v.Set(qv.Vec4(), 2, 3, 4)", "error: incorrect type for argument 0 to method Set of Vec3, expected Vec3" },
	{ "local v, w = qv.Vec3(), qv.Vec3() v.Set(w, 7, 8, 9) return v.Set == w.Set, v.x, w.x", "true, 0.0, 7.0" },
	{ "local v = qv.Vec4(1, 2, 3, 4) v:Set(5, 6, 7) return v.x, v.w", "5.0, 1.0" },
	{ "local v = qv.Vec4() v:Set(5, 6, 7, 8) return v.w", "8.0" },
	{ "local v = qv.Vec4() v:Set(5, 6)", "error: incorrect number of arguments to method Set of Vec4" },
	{ "local v = qv.Vec4() v:Set(5, 6, 7, 'w')", "error: incorrect type for argument 4 to method Set of Vec4, expected float w" },
	{ "local v = qv.iVec2() v:Set(1, 2) return v.x, v.y", "1, 2" },
	{ "local v = qv.iVec2() v:Set(1, 2.0)", "error: incorrect type for argument 2 to method Set of iVec2, expected int y" },
	{ "local v = qv.Vec2(1, 1) v:Set(3, 4) return v.x, v.y", "3.0, 4.0" },
}, env)

-- Operators.
cases.check({
	{ "local v = qv.Vec3(1, 1, 1) * 2 return v.x, v.y, v.z", "2.0, 2.0, 2.0" },
	{ "local v = qv.Vec3(1, 2, 3) * qv.Vec3(2, 2, 2) return v.x, v.y, v.z", "2.0, 4.0, 6.0" },
	{ "local v = qv.Vec3(1, 2, 3) / qv.Vec3(2, 2, 2) return v.x, v.y, v.z", "0.5, 1.0, 1.5" },
	{ "local v = qv.Vec3(1, 2, 3) - 1 return v.x, v.y, v.z", "0.0, 1.0, 2.0" },
	{ "local v = qv.Vec3(1, 2, 3) * '2' return v.z", "6.0" },
	{ "local v = qv.Vec3(1, 0, -1) / 0 return v.x, v.z", "inf, -inf" },
	{ "return 2 * qv.Vec3(1, 1, 1)", "error: incorrect type for argument 0 to * operator of Vec3, expected Vec3" },
	{ "return qv.Vec3() + qv.Vec4()", "error: incorrect type for argument 1 to + operator of Vec3, expected Vec3 v or float k" },
	{ "return qv.Vec3() - 'x'", "error: incorrect type for argument 1 to - operator of Vec3, expected Vec3 v or float k" },
	{ "local v = qv.Vec4(1, 2, 3, 4) + 1 return v.x, v.y, v.z, v.w", "2.0, 3.0, 4.0, 5.0" },
	{ "local v = qv.Vec4(1, 2, 3, 4) * qv.Vec4(2, 2, 2, 2) return v.w", "8.0" },
	{ "return qv.Vec4() / qv.Vec3()", "error: incorrect type for argument 1 to / operator of Vec4, expected Vec4 v or float k" },
	{ "local v = qv.Vec2(1, 2) + qv.Vec2(3, 4) return v.x, v.y", "4.0, 6.0" },
	{ "local v = qv.Vec2(1, 2) / 2 return v.x, v.y", "0.5, 1.0" },
	{ "return 1 - qv.Vec2()", "error: incorrect type for argument 0 to - operator of Vec2, expected Vec2" },
	{ "local v = qv.iVec2(7, -7) / 2 return v.x, v.y", "3, -3" },
	{ "local v = qv.iVec2(7, 7) / qv.iVec2(0, 7) return v.x, v.y", "0, 1" },
	{ "local v = qv.iVec2(2147483647, 0) + 1 return v.x, v.y", "-2147483648, 1" },
	{ "local v = qv.iVec2(-2147483648, 5) / -1 return v.x, v.y", "-2147483648, -5" },
	{ "local v = qv.iVec2(-2147483648, 5) / qv.iVec2(-1, 0) return v.x, v.y", "-2147483648, 0" },
	{ "local v = qv.iVec2(65536, 3) * 65536 return v.x, v.y", "0, 196608" },
	{ "local v = qv.iVec2(1, 2) - qv.iVec2(3, 3) return v.x, v.y", "-2, -1" },
	{ "return qv.iVec2() * 2.0", "error: incorrect type for argument 1 to * operator of iVec2, expected iVec2 v or int k" },
	{ "return qv.iVec2() + '1'", "error: incorrect type for argument 1 to + operator of iVec2, expected iVec2 v or int k" },
	{ "return -qv.Vec3()", "error: attempt to perform arithmetic on a Vec3 value" },
	{ "return qv.Vec3() < qv.Vec3()", "error: attempt to compare two Vec3 values" },
	{ "return qv.Vec3() .. 'x'", "error: attempt to concatenate a Vec3 value" },
	{ "return #qv.Vec3()", "error: attempt to get length of a Vec3 value" },
	{ "return tostring(qv.Vec3()):match('^Vec3: ') ~= nil", "true" },
}, env)

-- Equality: value for Vec3, identity for the others.
cases.check({
	{ "return qv.Vec3(1, 2, 3) == qv.Vec3(1, 2, 3)", "true" },
	{ "return qv.Vec3(0, 0, 0) == qv.Vec3(1e-7, 0, 0), qv.Vec3(0, 0, 0) == qv.Vec3(2e-7, 0, 0)", "true, false" },
	{ "return qv.Vec3(0/0, 0, 0) == qv.Vec3(0/0, 0, 0)", "false" },
	{ "return qv.Vec3(0, 0, 0) == qv.Vec4(0, 0, 0, 0)", "error: incorrect type for argument 1 to == operator of Vec3, expected Vec3 v" },
	{ "return qv.Vec3(0, 0, 0) == qv.Vec2(0, 0)", "error: incorrect type for argument 1 to == operator of Vec3, expected Vec3 v" },
	{ "return qv.Vec4(0, 0, 0, 0) == qv.Vec3(0, 0, 0), qv.Vec2(0, 0) == qv.Vec3(0, 0, 0)", "false, false" },
	{ "return qv.Vec2(1, 2) == qv.Vec2(1, 2), qv.Vec4(1, 2, 3, 4) == qv.Vec4(1, 2, 3, 4), qv.iVec2() == qv.iVec2()", "false, false, false" },
	{ "local v = qv.Vec2(1, 2) return v == v", "true" },
	{ "local eq = getmetatable(qv.Vec2()).__eq return eq(1, 2), eq(qv.Vec2(), 'x')", "false, false" },
	{ "local eq = getmetatable(qv.Vec3()).__eq return eq(1, qv.Vec3())", "error: incorrect type for argument 0 to == operator of Vec3, expected Vec3" },
}, env)

-- Debugger view, and the metatable functions called by hand with values that are not boxes of the type.
cases.check({
	{ "local d = getmetatable(qv.Vec3(1, 2, 3)).__debugger_extand(qv.Vec3(1, 2, 3)) return #d, d[1], d[3], d.x, d.z, d.Zero",
	  "3, x, z, 1.0, 3.0, nil" },
	{ "local v = qv.iVec2(4, 5) local d = getmetatable(v).__debugger_extand(v) return #d, d[2], d.y, math.type(d.y)", "2, y, 5, integer" },
	{ "local v = qv.Vec4(1, 2, 3, 4) local d = getmetatable(v).__debugger_extand(v) return #d, d[4], d.w", "4, w, 4.0" },
	{ "local m = getmetatable(qv.Vec3()) return m.__debugger_extand(qv.Vec4())", "error: incorrect type for argument 0 to __debugger_extand of Vec3, expected Vec3" },
	{ "local m = getmetatable(qv.Vec3()) return m.__index(qv.Vec4(), 'x')", "error: incorrect type for argument 0 to get member x of Vec3, expected Vec3" },
	{ "local m = getmetatable(qv.Vec3()) return m.__index(5, 'nothing'), m.__index(5, {}), type(m.__index(5, 'Set'))", "nil, nil, function" },
	{ "local m = getmetatable(qv.Vec3()) return m.__index('s', 'Zero').y", "0.0" },
	{ "local m = getmetatable(qv.Vec3()) m.__newindex({}, 'x', 1)", "error: incorrect type for argument 0 to set member x of Vec3, expected Vec3" },
	{ "local m = getmetatable(qv.Vec2()) return m.__add(qv.iVec2(), qv.Vec2())", "error: incorrect type for argument 0 to + operator of Vec2, expected Vec2" },
	{ "local m = getmetatable(qv.iVec2()) return m.__div(nil, 1)", "error: incorrect type for argument 0 to / operator of iVec2, expected iVec2" },
	-- Value classes own nothing to release: their boxes have no finalizer.
	{ "return getmetatable(qv.Vec2()).__gc, getmetatable(qv.iVec2()).__gc, getmetatable(qv.Vec3()).__gc, getmetatable(qv.Vec4()).__gc",
	  "nil, nil, nil, nil" },
}, env)

-- The instance metatables hold exactly the entries of the class frame.
cases.check({
	{ [[local keys = {} for k in pairs(getmetatable(qv.Vec3())) do keys[#keys + 1] = k end table.sort(keys)
	    return table.concat(keys, " ")]],
	  "__add __debugger_extand __div __eq __index __mul __name __newindex __sub" },
	{ [[local keys = {} for k in pairs(getmetatable(qv.Vec3)) do keys[#keys + 1] = k end table.sort(keys)
	    return table.concat(keys, " "), next(qv.Vec3)]],
	  "__call __index __newindex, nil" },
	{ "return getmetatable(qv.iVec2()).__name, getmetatable(qv.Vec2()).__eq == getmetatable(qv.Vec4()).__eq", "iVec2, true" },
}, env)

cases.finish()
