-- The vector functions: overload order (the messages show it), float results for integers, wrapping iVec2
-- arithmetic, and the random vectors' draws from the process-wide generator.
local cases = require("cases")
local qv = require("quorvel")
local show = require("show")(qv)
local env = setmetatable({ qv = qv, show = show }, { __index = _G })

-- The generator's sequence from library load: the random vectors draw x, y, z, w in that order, and nothing
-- else in this process draws before them. A draw is a step's low 16 bits over 65536.
local step = require("random_model")()
env.draw = {}
for i = 1, 8 do
	env.draw[i] = (step() & 0xffff) / 65536
end
cases.check({
	{ "local v = qv.RandomVec3(0, 1) return v.x == draw[1], v.y == draw[2], v.z == draw[3]", "true, true, true" },
	{ "local v = qv.RandomVec4(qv.Vec4(0, 0, 0, 10), qv.Vec4(1, 2, 4, 11)) return v.x == draw[4], v.y == 2 * draw[5], v.z == 4 * draw[6], v.w == 10 + draw[7]",
	  "true, true, true, true" },
	{ "return show(qv.RandomVec3(1, 1)), show(qv.RandomVec4(-2, -2))", "(1, 1, 1), (-2, -2, -2, -2)" },
	{ "return qv.RandomVec3(qv.Vec4(), qv.Vec4())", "error: incorrect type for argument 1 to function RandomVec3, expected float min or Vec3 min" },
	{ "return qv.RandomVec4(1, qv.Vec4())", "error: incorrect type for argument 2 to function RandomVec4, expected float max" },
	{ "return qv.RandomVec4(qv.Vec4(), 1)", "error: incorrect type for argument 2 to function RandomVec4, expected Vec4 max" },
	{ "return qv.RandomVec4('x', 1)", "error: incorrect type for argument 1 to function RandomVec4, expected float min or Vec4 min" },
}, env)

-- Min, Max, Abs and Clamp: integers take the float forms.
cases.check({
	{ "local r = qv.Min(2, 3) return r, math.type(r), qv.Max(2, 3), qv.Abs(-3), qv.Abs(-2.5)", "2.0, float, 3.0, 3.0, 2.5" },
	{ "return show(qv.Min(qv.Vec3(1, 5, 0), qv.Vec3(2, 3, 0))), show(qv.Max(qv.Vec3(1, 5, 0), qv.Vec3(2, 3, 0)))", "(1, 3, 0), (2, 5, 0)" },
	{ "return show(qv.Min(qv.Vec2(1, 5), qv.Vec2(2, 3))), show(qv.Max(qv.iVec2(1, -5), qv.iVec2(-2, 3)))", "(1, 3), (1, 3)" },
	{ "local m = qv.Min(qv.iVec2(1, -5), qv.iVec2(-2, 3)) return show(m), math.type(m.x)", "(-2, -5), integer" },
	{ "local n = qv.Min(0/0, 1) local m = qv.Min(1, 0/0) return n, m ~= m", "1.0, true" },
	{ "return qv.Min(qv.Vec2(1, 2), qv.Vec3(1, 2, 3))", "error: incorrect type for argument 2 to function Min, expected Vec2 b" },
	{ "return qv.Min(1, qv.Vec2())", "error: incorrect type for argument 2 to function Min, expected float b" },
	{ "return qv.Min({}, 1)", "error: incorrect type for argument 1 to function Min, expected Vec2 a, iVec2 a, Vec3 a, float a or int a" },
	{ "return qv.Max(true, 1)", "error: incorrect type for argument 1 to function Max, expected Vec2 a, iVec2 a, Vec3 a, float a or int a" },
	{ "return show(qv.Abs(qv.Vec3(-1, 2, -0.5))), show(qv.Abs(qv.Vec4(-1, 2, -3, -4)))", "(1, 2, 0.5), (1, 2, 3, 4)" },
	{ "return qv.Abs(qv.Vec2())", "error: incorrect type for argument 1 to function Abs, expected Vec4 v, Vec3 v, float v or int v" },
	{ "return qv.Clamp(5, 0, 3), qv.Clamp(5, 10, 0), qv.Clamp(-1, 0, 3), math.type(qv.Clamp(1, 0, 3))", "3.0, 10.0, 0.0, float" },
	{ "return show(qv.Clamp(qv.Vec3(-1, 0.5, 2), 0, 1)), show(qv.Clamp(qv.Vec3(-1, 0.5, 2), qv.Vec3(0, 0.6, 0), qv.Vec3(1, 1, 1.5)))",
	  "(0, 0.5, 1), (0, 0.600000024, 1.5)" },
	{ "return show(qv.Clamp(qv.Color(2, -1, 0.5, 3), 0, 1)), show(qv.Clamp(qv.Color(2, -1, 0.5, 3), qv.Color.Zero, qv.Color(1, 1, 0.25, 1)))",
	  "(1, 0, 0.5, 1), (1, 0, 0.25, 1)" },
	{ "return qv.Clamp(qv.Vec3(), qv.Vec4(), 1)", "error: incorrect type for argument 2 to function Clamp, expected float min or Vec3 min" },
	{ "return qv.Clamp(qv.Vec3(), 0, qv.Vec3())", "error: incorrect type for argument 3 to function Clamp, expected float max" },
	{ "return qv.Clamp(qv.Vec3(), qv.Vec3(), 1)", "error: incorrect type for argument 3 to function Clamp, expected Vec3 max" },
	{ "return qv.Clamp(qv.Color(), qv.Vec3(), 1)", "error: incorrect type for argument 2 to function Clamp, expected float min or Color min" },
	{ "return qv.Clamp(qv.Color(), qv.Color(), 1)", "error: incorrect type for argument 3 to function Clamp, expected Color max" },
	{ "return qv.Clamp(1, qv.Vec3(), 1)", "error: incorrect type for argument 2 to function Clamp, expected float min" },
	{ "return qv.Clamp(qv.Vec2(), 0, 1)",
	  "error: incorrect type for argument 1 to function Clamp, expected Vec3 v, Vec3 v, float v, int v, Color color or Color color" },
	{ "return qv.Clamp(1, 2)", "error: incorrect number of arguments to function Clamp" },
}, env)

-- Lengths, products and distances; iVec2 results are integers in wrapping arithmetic.
cases.check({
	{ "return qv.Len2(qv.Vec2(3, 4)), qv.Len2(qv.iVec2(3, 4)), qv.Len2(qv.Quaternion(1, 1, 1, 1)), qv.Len2(qv.Vec3(1, 2, 2))", "25.0, 25, 4.0, 9.0" },
	{ "return qv.Len(qv.Vec2(3, 4)), qv.Len(qv.iVec2(3, 4)), qv.Len(qv.iVec2(1, 1)), qv.Len(qv.Quaternion(0, 0, 0, 2)), qv.Len(qv.Vec3(1, 2, 2))",
	  "5.0, 5, 1, 2.0, 3.0" },
	{ "return qv.Dot(qv.Vec2(1, 2), qv.Vec2(3, 4)), qv.Dot(qv.iVec2(1, 2), qv.iVec2(3, 4)), qv.Dot(qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6))", "11.0, 11, 32.0" },
	{ "return qv.Dot(qv.iVec2(65536, 65536), qv.iVec2(65536, 1)), qv.Len2(qv.iVec2(46341, 0)), qv.Len(qv.iVec2(46341, 0))",
	  "65536, -2147479015, 0" },
	{ "return qv.Dist2(qv.Vec2(0, 0), qv.Vec2(3, 4)), qv.Dist2(qv.iVec2(0, 0), qv.iVec2(3, 4)), qv.Dist2(qv.Vec3(1, 1, 1), qv.Vec3(2, 3, 3))", "25.0, 25, 9.0" },
	{ "return qv.Dist(qv.iVec2(0, 0), qv.iVec2(1, 1)), qv.Dist(qv.Vec2(1, 1), qv.Vec2(4, 5)), qv.Dist(qv.Quaternion(0, 0, 0, 1), qv.Quaternion(0, 0, 0, -1)), qv.Dist(qv.Vec3(), qv.Vec3(0, 0, 2))",
	  "1, 5.0, 2.0, 2.0" },
	{ "return qv.Dist2(qv.iVec2(-2147483648, 0), qv.iVec2(2147483647, 0))", "1" },
	{ "return qv.Len2(qv.Vec4())", "error: incorrect type for argument 1 to function Len2, expected Vec2 v, iVec2 v, Quaternion q or Vec3 v" },
	{ "return qv.Len(1)", "error: incorrect type for argument 1 to function Len, expected Vec2 v, iVec2 v, Quaternion q or Vec3 v" },
	{ "return qv.Dot(qv.Vec4(), qv.Vec4())", "error: incorrect type for argument 1 to function Dot, expected Vec2 a, iVec2 a or Vec3 a" },
	{ "return qv.Dist2(1, 2)", "error: incorrect type for argument 1 to function Dist2, expected Vec2 a, iVec2 a or Vec3 a" },
	{ "return qv.Dist(qv.Vec4(), 1)", "error: incorrect type for argument 1 to function Dist, expected Vec2 a, iVec2 a, Quaternion a or Vec3 a" },
	{ "return qv.Dist(qv.Quaternion(), qv.Vec4())", "error: incorrect type for argument 2 to function Dist, expected Quaternion b" },
}, env)

-- Normalize and Reverse.
cases.check({
	{ "return show(qv.Normalize(qv.Vec2(0, 0))), show(qv.Normalize(qv.Vec3(0, 0, 0))), show(qv.Normalize(qv.Vec4(0, 0, 0, 0)))",
	  "(0, 0), (0, 0, 0), (0, 0, 0, 0)" },
	{ "return show(qv.Normalize(qv.Vec2(3, 4))), show(qv.Normalize(qv.Vec3(0, 0, 2))), show(qv.Normalize(qv.Vec4(0, 2, 0, 0)))",
	  "(0.600000024, 0.800000012), (0, 0, 1), (0, 1, 0, 0)" },
	{ "return show(qv.Normalize(qv.iVec2(3, 4))), show(qv.Normalize(qv.iVec2(10, 0))), show(qv.Normalize(qv.iVec2(0, 0)))", "(0, 0), (1, 0), (0, 0)" },
	{ "return show(qv.Normalize(qv.Quaternion(0, 0, 0, 0))), show(qv.Normalize(qv.Quaternion(0, 0, 0, -3)))", "(0, 0, 0, 1), (0, 0, 0, -1)" },
	{ "return show(qv.Normalize(qv.Mat3(qv.Vec3(2, 0, 0), qv.Vec3(0, 0, 0), qv.Vec3(0, 3, 4))))", "[(1, 0, 0) (0, 0, 0) (0, 0.600000024, 0.800000012)]" },
	{ "return qv.Normalize(qv.Mat4())", "error: incorrect type for argument 1 to function Normalize, expected Vec2 v, iVec2 v, Vec4 v, Quaternion q, Mat3 m or Vec3 v" },
	{ "return show(qv.Reverse(qv.Vec2(1, -2))), show(qv.Reverse(qv.iVec2(-2147483648, 5))), show(qv.Reverse(qv.Vec3(1, 0, -3)))",
	  "(-1, 2), (-2147483648, -5), (-1, -0, 3)" },
	{ "return qv.Reverse(qv.Vec4())", "error: incorrect type for argument 1 to function Reverse, expected Vec2 a, iVec2 a or Vec3 v" },
}, env)

-- The Vec3 functions.
cases.check({
	{ "return show(qv.MakeVec3(qv.Vec4(1, 2, 3, 4))), show(qv.Cross(qv.Vec3(1, 0, 0), qv.Vec3(0, 1, 0)))", "(1, 2, 3), (0, 0, 1)" },
	{ "return qv.MakeVec3(qv.Vec3())", "error: incorrect type for argument 1 to function MakeVec3, expected Vec4 v" },
	-- The roll is measured from the X axis turned by the first two angles.
	{ "return show(qv.BaseToEuler(qv.Vec3(0, 0, 1))), show(qv.BaseToEuler(qv.Vec3(0, 0, 1), qv.Vec3(1, 0, 0))), show(qv.BaseToEuler(qv.Vec3(0, 0, 1), qv.Vec3(0, 1, 0)))",
	  "(-0, 0, 0), (-0, 0, 0), (-0, 0, 1.57079637)" },
	{ "local e = qv.BaseToEuler(qv.Vec3(1, 0, 0)) return ('%.6f %.6f %.6f'):format(e.x, e.y, e.z)", "-0.000000 1.570796 0.000000" },
	{ "return qv.BaseToEuler(qv.Vec3(), qv.Vec3(), qv.Vec3())", "error: incorrect number of arguments to function BaseToEuler" },
	{ "return qv.BaseToEuler(1)", "error: incorrect type for argument 1 to function BaseToEuler, expected Vec3 z" },
	{ "return show(qv.ClampLen(qv.Vec3(0, 3, 4), 0, 1)), show(qv.ClampLen(qv.Vec3(0, 0, 0.5), 1, 2))", "(0, 0.600000024, 0.800000012), (0, 0, 1)" },
	{ "local v = qv.ClampLen(qv.Vec3(0, 0, 0), 1, 2) return v.x ~= v.x", "true" },
	{ "return show(qv.Sign(qv.Vec3(0, -0.0, -2))), show(qv.Floor(qv.Vec3(1.5, -1.5, 2))), show(qv.Ceil(qv.Vec3(1.5, -1.5, 2)))",
	  "(1, -1, -1), (1, -2, 2), (2, -1, 2)" },
	{ "return show(qv.Reflect(qv.Vec3(1, -1, 0), qv.Vec3(0, 2, 0)))", "(1, 1, 0)" },
	{ "local v = qv.Vec3(1, 2, 3) return show(qv.Refract(v, qv.Vec3(0, 1, 0))), show(qv.Refract(v, qv.Vec3(0, 1, 0), 2)), show(qv.Refract(v, qv.Vec3(0, 1, 0), 1, 2))",
	  "(1, 2, 3), (2, 5, 6), (0.5, 0.5, 1.5)" },
	{ "return qv.Refract(qv.Vec3())", "error: incorrect number of arguments to function Refract" },
	{ "return qv.Refract(qv.Vec3(), qv.Vec3(), 'k')", "error: incorrect type for argument 3 to function Refract, expected float k_in" },
	{ "return qv.Refract(qv.Vec3(), qv.Vec3(), 1, {})", "error: incorrect type for argument 4 to function Refract, expected float k_out" },
	{ "local v = qv.Vec3(0, 0, 1) return show(qv.FaceForward(v, v)), show(qv.FaceForward(v, qv.Vec3(0, 0, -1))), show(qv.FaceForward(v, qv.Vec3(1, 0, 0)))",
	  "(-0, -0, -1), (0, 0, 1), (-0, -0, -1)" },
	{ "return show(qv.Deg3(180, 90, 0)), show(qv.Rad3(1, 2, 3))", "(3.14159274, 1.57079637, 0), (1, 2, 3)" },
	{ "return show(qv.Vec3I(255, 0, 51)), show(qv.Vec4I(255, 255, 255)), show(qv.Vec4I(0, 0, 0, 510))", "(1, 0, 0.200000003), (1, 1, 1, 1), (0, 0, 0, 2)" },
	{ "return qv.Vec3I(1.0, 0, 0)", "error: incorrect type for argument 1 to function Vec3I, expected int x" },
	{ "return qv.Vec4I(1, 2)", "error: incorrect number of arguments to function Vec4I" },
	{ "return qv.Vec4I(1, 2, 3, 4.5)", "error: incorrect type for argument 4 to function Vec4I, expected int w" },
}, env)

cases.finish()
