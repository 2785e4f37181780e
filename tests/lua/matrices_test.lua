-- Quaternion, Mat3, Mat4 and Mat44: constructors, constants, members, operators and equality.
local cases = require("cases")
local qv = require("quorvel")
local show, _, keys = require("show")(qv)
local env = setmetatable({ qv = qv, show = show, keys = keys }, { __index = _G })


-- Constructors by count; defaults, copies and conversions.
cases.check({
	{ "return show(qv.Quaternion()), show(qv.Quaternion(1, 2, 3, 4)), show(qv.Quaternion(qv.Quaternion(0, 1, 0, 0)))",
	  "(0, 0, 0, 1), (1, 2, 3, 4), (0, 1, 0, 0)" },
	{ "return show(qv.Mat3()), show(qv.Mat3.Identity)", "[(0, 0, 0) (0, 0, 0) (0, 0, 0)], [(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
	{ "return show(qv.Mat4()), show(qv.Mat4.Identity)",
	  "[(0, 0, 0) (0, 0, 0) (0, 0, 0) (0, 0, 0)], [(1, 0, 0) (0, 1, 0) (0, 0, 1) (0, 0, 0)]" },
	{ "return show(qv.Mat44()), show(qv.Mat44.Identity)",
	  "[(0, 0, 0, 0) (0, 0, 0, 0) (0, 0, 0, 0) (0, 0, 0, 0)], [(1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (0, 0, 0, 1)]" },
	{ "return show(qv.Mat4(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7))", "[(1, 0, 0) (0, 1, 0) (0, 0, 1) (5, 6, 7)]" },
	{ "return show(qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12))", "[(1, 2, 3) (4, 5, 6) (7, 8, 9) (10, 11, 12)]" },
	{ "return show(qv.Mat44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16))",
	  "[(1, 2, 3, 4) (5, 6, 7, 8) (9, 10, 11, 12) (13, 14, 15, 16)]" },
	{ "return show(qv.Mat3(qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6), qv.Vec3(7, 8, 9)))", "[(1, 2, 3) (4, 5, 6) (7, 8, 9)]" },
	-- A Mat3 from a Mat4 drops the translation; a Mat4 from a Mat3 has translation 0.
	{ "return show(qv.Mat3(qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)))", "[(1, 2, 3) (4, 5, 6) (7, 8, 9)]" },
	{ "return show(qv.Mat4(qv.Mat3(qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6), qv.Vec3(7, 8, 9))))", "[(1, 2, 3) (4, 5, 6) (7, 8, 9) (0, 0, 0)]" },
	{ "local m = qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12) return qv.Mat4(m) == m", "true" },
	{ "return qv.Quaternion(1, 2)", "error: incorrect number of arguments to Quaternion constructor" },
	{ "return qv.Quaternion(qv.Vec4())", "error: incorrect type for argument 1 to Quaternion constructor, expected Quaternion q" },
	{ "return qv.Quaternion(1, 2, 3, 'w')", "error: incorrect type for argument 4 to Quaternion constructor, expected float w" },
	{ "return qv.Mat3(qv.Mat3())", "error: incorrect type for argument 1 to Mat3 constructor, expected Mat4 m" },
	{ "return qv.Mat3(qv.Vec3(), qv.Vec3(), qv.Vec4())", "error: incorrect type for argument 3 to Mat3 constructor, expected Vec3 z" },
	{ "return qv.Mat3(1, 0, 0, 0, 1, 0, 0, 0, 1)", "error: incorrect number of arguments to Mat3 constructor" },
	{ "return qv.Mat4(qv.Mat44())", "error: incorrect type for argument 1 to Mat4 constructor, expected Mat4 m or Mat3 m" },
	{ "return qv.Mat4(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, {})", "error: incorrect type for argument 12 to Mat4 constructor, expected float m23" },
	{ "return qv.Mat4(1, 0, 0, 'a', 1, 0, 0, 0, 1, 0, 0, 0)", "error: incorrect type for argument 4 to Mat4 constructor, expected float m01" },
	{ "return qv.Mat4(1, 2)", "error: incorrect number of arguments to Mat4 constructor" },
	{ "return qv.Mat44(qv.Mat44())", "error: incorrect number of arguments to Mat44 constructor" },
	{ "return qv.Mat44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, nil)", "error: incorrect type for argument 16 to Mat44 constructor, expected float m33" },
	{ "return qv.Mat44(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0)", "error: incorrect number of arguments to Mat44 constructor" },
}, env)

-- Constants: through the class table and through boxes; each read is a copy, so no script changes them.
cases.check({
	{ "return qv.Mat4().Identity == qv.Mat4.Identity, qv.Mat3.Zero == qv.Mat3()", "true, true" },
	{ "return qv.Mat44.Identity == qv.Mat44.Identity, qv.Mat4.Identity == qv.Mat4.Identity", "false, true" },
	{ "qv.Mat3.Zero = qv.Mat3.Identity local m = qv.Mat4() m.Identity = qv.Mat4() return show(qv.Mat3.Zero), qv.Mat4.Identity == qv.Mat4.Identity, rawget(qv.Mat3, 'Zero')",
	  "[(0, 0, 0) (0, 0, 0) (0, 0, 0)], true, nil" },
	{ "return qv.Quaternion.Identity, qv.Quaternion().Identity, qv.Mat4.x, qv.Mat4().m00, qv.Mat3().x", "nil, nil, nil, nil, nil" },
}, env)

-- Quaternion members and debugger view.
cases.check({
	{ "local q = qv.Quaternion() q.x = '0.5' q.w = 2 return q.x, q.y, q.w", "0.5, 0.0, 2.0" },
	{ "local q = qv.Quaternion() q.z = true", "error: incorrect type for argument 1 to set member z of Quaternion, expected float z" },
	{ "local q = qv.Quaternion(1, 2, 3, 4) local d = getmetatable(q).__debugger_extand(q) return #d, d[1], d[4], d.x, d.w",
	  "4, x, w, 1.0, 4.0" },
	{ "return keys(qv.Quaternion())", "__add __debugger_extand __div __eq __index __mul __name __newindex __sub" },
	{ "return keys(qv.Mat3()), keys(qv.Mat4())", "__add __eq __index __mul __name __newindex __sub, __add __eq __index __mul __name __newindex __sub" },
	{ "return keys(qv.Mat44())", "__eq __index __mul __name __newindex" },
}, env)

-- Operators: the right operand's forms in their order; a number goes on the right only.
cases.check({
	{ "return show(qv.Quaternion(1, 2, 3, 4) + 1), show(qv.Quaternion(1, 2, 3, 4) - qv.Quaternion(1, 1, 1, 1))", "(2, 3, 4, 5), (0, 1, 2, 3)" },
	{ "return show(qv.Quaternion(1, 2, 3, 4) * 2), show(qv.Quaternion(1, 2, 3, 4) / 2)", "(2, 4, 6, 8), (0.5, 1, 1.5, 2)" },
	-- Hamilton products: i j = k, j i = -k.
	{ "return show(qv.Quaternion(1, 0, 0, 0) * qv.Quaternion(0, 1, 0, 0)), show(qv.Quaternion(0, 1, 0, 0) * qv.Quaternion(1, 0, 0, 0))",
	  "(0, 0, 1, 0), (0, 0, -1, 0)" },
	{ "local q = qv.Quaternion(1, -1, 0, 0) / 0 return q.x, q.y, q.z ~= q.z", "inf, -inf, true" },
	{ "return 2 * qv.Quaternion()", "error: incorrect type for argument 0 to * operator of Quaternion, expected Quaternion" },
	{ "return qv.Quaternion() + qv.Vec4()", "error: incorrect type for argument 1 to + operator of Quaternion, expected float v or Quaternion q" },
	{ "return qv.Quaternion() / qv.Quaternion()", "error: incorrect type for argument 1 to / operator of Quaternion, expected float v" },
	{ "return show(qv.Mat3.Identity * 2), show(qv.Mat3.Identity + qv.Mat3.Identity - qv.Mat3.Identity)",
	  "[(2, 0, 0) (0, 2, 0) (0, 0, 2)], [(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
	-- Mat3 times a Vec2 adds column 2 as a translation; times a Vec4 keeps w.
	{ "local m = qv.Mat3(qv.Vec3(1, 0, 0), qv.Vec3(0, 1, 0), qv.Vec3(5, 6, 1)) return show(m * qv.Vec2(1, 2)), show(m * qv.Vec3(1, 2, 0))",
	  "(6, 8), (1, 2, 0)" },
	{ "local m = qv.Mat3(qv.Vec3(0, 1, 0), qv.Vec3(-1, 0, 0), qv.Vec3(0, 0, 1)) return show(m * qv.Vec4(1, 0, 0, 7)), show(m * m)",
	  "(0, 1, 0, 7), [(-1, 0, 0) (0, -1, 0) (0, 0, 1)]" },
	{ "return 2 * qv.Mat3()", "error: incorrect type for argument 0 to * operator of Mat3, expected Mat3" },
	{ "return qv.Mat3() * qv.Mat4()", "error: incorrect type for argument 1 to * operator of Mat3, expected float v, Vec2 v, Vec3 v, Vec4 v or Mat3 m" },
	{ "return qv.Mat3() + 1", "error: incorrect type for argument 1 to + operator of Mat3, expected Mat3 m" },
	-- Mat4: a point takes the translation, a Vec4 scales it by w.
	{ "local m = qv.Mat4(2, 0, 0, 0, 2, 0, 0, 0, 2, 5, 6, 7) return show(m * qv.Vec3(1, 1, 1)), show(m * qv.Vec4(1, 1, 1, 0)), show(m * qv.Vec4(1, 1, 1, 2))",
	  "(7, 8, 9), (2, 2, 2, 0), (12, 14, 16, 2)" },
	{ "local m = qv.Mat4(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7) return show(m * m), show(m * 2)",
	  "[(1, 0, 0) (0, 1, 0) (0, 0, 1) (10, 12, 14)], [(2, 0, 0) (0, 2, 0) (0, 0, 2) (10, 12, 14)]" },
	{ "local m = qv.Mat4(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7) local p = m * qv.Mat44.Identity return getmetatable(p).__name, show(p)",
	  "Mat44, [(1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (5, 6, 7, 1)]" },
	{ "local m = qv.Mat4(0, 1, 0, -1, 0, 0, 0, 0, 1, 10, 0, 0) return show(m * qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 2, 3)))",
	  "(8, 0, 0) (10, 1, 3)" },
	{ "return show(qv.Mat4.Identity + qv.Mat4.Identity), show(qv.Mat4.Identity - qv.Mat4.Identity)",
	  "[(2, 0, 0) (0, 2, 0) (0, 0, 2) (0, 0, 0)], [(0, 0, 0) (0, 0, 0) (0, 0, 0) (0, 0, 0)]" },
	{ "return qv.Mat4() * qv.Vec2()", "error: incorrect type for argument 1 to * operator of Mat4, expected float v, Mat4 m, Vec3 v, Vec4 v, Mat44 m or MinMax minmax" },
	{ "return qv.Mat4() - qv.Mat3()", "error: incorrect type for argument 1 to - operator of Mat4, expected Mat4 m" },
	-- Mat44: no number, no + or -; a Vec3 is not divided by w.
	{ "local m = qv.Mat44(1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 2) return show(m * qv.Vec3(1, 1, 1)), show(m * qv.Vec4(1, 1, 1, 1))",
	  "(6, 7, 8), (6, 7, 8, 3)" },
	{ "local m = qv.Mat44.Identity * qv.Mat4(1, 0, 0, 0, 1, 0, 0, 0, 1, 5, 6, 7) return getmetatable(m).__name, show(m * qv.Mat44.Identity)",
	  "Mat44, [(1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (5, 6, 7, 1)]" },
	{ "return qv.Mat44() * 2", "error: incorrect type for argument 1 to * operator of Mat44, expected Mat4 m, Mat44 m, Vec3 v or Vec4 v" },
	{ "return qv.Mat44() + qv.Mat44()", "error: attempt to perform arithmetic on a Mat44 value" },
	{ "return qv.Mat4() / 2", "error: attempt to perform arithmetic on a Mat4 value" },
}, env)

-- Equality: Mat3 within 2^-23 (a NaN does not make two unequal), Mat4 exactly (a NaN does); Quaternion
-- and Mat44 by identity.
cases.check({
	{ "local a = qv.Mat3(qv.Vec3(1, 0, 0), qv.Vec3(0, 1, 0), qv.Vec3(0, 0, 1)) return a == qv.Mat3.Identity", "true" },
	{ "return qv.Mat3(qv.Vec3(1e-7, 0, 0), qv.Vec3(), qv.Vec3()) == qv.Mat3(), qv.Mat3(qv.Vec3(2e-7, 0, 0), qv.Vec3(), qv.Vec3()) == qv.Mat3()",
	  "true, false" },
	{ "return qv.Mat3(qv.Vec3(0/0, 0, 0), qv.Vec3(), qv.Vec3()) == qv.Mat3()", "true" },
	{ "return qv.Mat4(1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0) == qv.Mat4.Identity", "true" },
	{ "return qv.Mat4(1.0000001192092896, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0) == qv.Mat4.Identity", "false" },
	{ "local m = qv.Mat4(0/0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) return m == qv.Mat4(m), m == m", "false, true" },
	{ "return qv.Mat3() == qv.Mat4()", "error: incorrect type for argument 1 to == operator of Mat3, expected Mat3 m" },
	{ "return qv.Mat4() == qv.Mat3()", "error: incorrect type for argument 1 to == operator of Mat4, expected Mat4 m" },
	{ "return qv.Quaternion(1, 2, 3, 4) == qv.Quaternion(1, 2, 3, 4), qv.Mat44() == qv.Mat44(), qv.Mat44() == qv.Mat4()", "false, false, false" },
	{ "local q, m = qv.Quaternion(), qv.Mat44() return q == q, m == m", "true, true" },
}, env)

cases.finish()
