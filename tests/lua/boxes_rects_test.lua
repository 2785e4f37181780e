-- MinMax, Rect and IntRect: constructors, members, equality, the debugger view, and the box and rectangle
-- functions with their refusals.
local cases = require("cases")
local qv = require("quorvel")
local show, _, keys = require("show")(qv)
local env = setmetatable({ qv = qv, show = show, keys = keys }, { __index = _G })

-- Constructors by count, each argument then checked against that form alone.
cases.check({
	{ "return show(qv.MinMax())", "(3.40282347e+38, 3.40282347e+38, 3.40282347e+38) (-3.40282347e+38, -3.40282347e+38, -3.40282347e+38)" },
	{ "return show(qv.MinMax(qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6)))", "(1, 2, 3) (4, 5, 6)" },
	{ "return qv.MinMax(qv.Vec3())", "error: incorrect number of arguments to MinMax constructor" },
	{ "return qv.MinMax(qv.Vec3(), qv.Vec4())", "error: incorrect type for argument 2 to MinMax constructor, expected Vec3 max" },
	{ "return show(qv.Rect()), show(qv.IntRect())", "(0, 0, 0, 0), (0, 0, 0, 0)" },
	{ "return show(qv.Rect(5, 7)), show(qv.Rect(1, 2, 3, 4.5))", "(5, 7, 5, 7), (1, 2, 3, 4.5)" },
	{ "local r = qv.Rect(1, 2, 3, 4) local c = qv.Rect(r) c.sx = 9 return show(r), show(c)", "(1, 2, 3, 4), (9, 2, 3, 4)" },
	{ "local r = qv.IntRect(1, 2) return show(r), math.type(r.ex)", "(1, 2, 1, 2), integer" },
	{ "return show(qv.IntRect(qv.IntRect(1, 2, 3, 4)))", "(1, 2, 3, 4)" },
	{ "return qv.Rect(1, 2, 3)", "error: incorrect number of arguments to Rect constructor" },
	{ "return qv.IntRect(1, 2, 3, 4, 5)", "error: incorrect number of arguments to IntRect constructor" },
	{ "return qv.Rect('a', 2)", "error: incorrect type for argument 1 to Rect constructor, expected float x" },
	{ "return qv.Rect('a', 2, 3, 4)", "error: incorrect type for argument 1 to Rect constructor, expected float sx" },
	{ "return qv.Rect(qv.IntRect())", "error: incorrect type for argument 1 to Rect constructor, expected Rect rect" },
	{ "return qv.IntRect(1, 2, 3.0, 4)", "error: incorrect type for argument 3 to IntRect constructor, expected int ex" },
	{ "return qv.IntRect(1, 2.5)", "error: incorrect type for argument 2 to IntRect constructor, expected int y" },
}, env)

-- Members: a corner read from a MinMax refers into it; IntRect members take integers only.
cases.check({
	{ "local m = qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1)) local c = m.mn c.x = 5 return show(m)", "(5, 0, 0) (1, 1, 1)" },
	{ "local m = qv.MinMax() local c = m.mn m.mn = qv.Vec3(1, 1, 1) return show(c)", "(1, 1, 1)" },
	{ "local m = qv.MinMax() m.mx = qv.Vec4()", "error: incorrect type for argument 1 to set member mx of MinMax, expected Vec3 mx" },
	{ "local r = qv.IntRect() r.sx = 2.0", "error: incorrect type for argument 1 to set member sx of IntRect, expected int sx" },
	{ "local r = qv.IntRect() r.sx = 2 r.ey = 4294967297 return r.sx, r.ey", "2, 1" },
	{ "local r = qv.Rect() r.ey = '2.5' return r.ey", "2.5" },
	{ "local r = qv.Rect() r.sx = {}", "error: incorrect type for argument 1 to set member sx of Rect, expected float sx" },
	{ "local r = qv.Rect(1, 2, 3, 4) r.foo = 1 return r.foo, r.x", "nil, nil" },
}, env)

-- Equality: MinMax by value within 2^-23, rectangles by identity.
cases.check({
	{ "return qv.Rect(1, 2, 3, 4) == qv.Rect(1, 2, 3, 4), qv.IntRect() == qv.IntRect()", "false, false" },
	{ "local r = qv.Rect() return r == r", "true" },
	{ "local a, b = qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1) return qv.MinMax(a, b) == qv.MinMax(a, b)", "true" },
	{ "return qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1)) == qv.MinMax(qv.Vec3(1e-7, 0, 0), qv.Vec3(1, 1, 1))", "true" },
	{ "return qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1)) == qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1.001))", "false" },
	{ "local n = qv.Vec3(0/0, 0, 0) return qv.MinMax(n, n) == qv.MinMax(n, n)", "false" },
	{ "local m = qv.MinMax(qv.Vec3(0/0, 0, 0), qv.Vec3()) return m == m", "true" },
	{ "return qv.MinMax() == qv.Rect()", "error: incorrect type for argument 1 to == operator of MinMax, expected MinMax minmax" },
	{ "return getmetatable(qv.MinMax()).__eq(1, qv.MinMax())", "error: incorrect type for argument 0 to == operator of MinMax, expected MinMax" },
	{ "return qv.Rect() == qv.MinMax()", "false" },
}, env)

-- The debugger view and the metatables.
cases.check({
	{ "local m = qv.MinMax() local d = getmetatable(m).__debugger_extand(m) return #d, d[1], d[2], d.mn", "2, mn, mx, nil" },
	{ "local r = qv.IntRect(1, 2, 3, 4) local d = getmetatable(r).__debugger_extand(r) return #d, d[4], d.sx, d.ey, math.type(d.ey)",
	  "4, ey, 1, 4, integer" },
	{ "local r = qv.Rect(1, 2, 3, 4) local d = getmetatable(r).__debugger_extand(r) return d[1], d.sy", "sx, 2.0" },
	{ "return keys(qv.MinMax())", "__debugger_extand __eq __index __name __newindex" },
	{ "return keys(qv.IntRect())", "__debugger_extand __eq __index __name __newindex" },
}, env)

-- Box functions.
cases.check({
	{ "return qv.GetArea(qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(2, 3, 4)))", "24.0" },
	{ "return show(qv.GetCenter(qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(2, 3, 4))))", "(1, 1.5, 2)" },
	{ "local c, r = qv.ComputeMinMaxBoundingSphere(qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(2, 0, 0))) return show(c), r", "(1, 0, 0), 1.0" },
	{ "return qv.Contains(qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1)), qv.Vec3(1, 1, 1))", "true" },
	{ "return qv.Contains(qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1)), qv.Vec3(1, 1, 1.0001))", "false" },
	{ "return show(qv.Union(qv.MinMax(), qv.Vec3(1, 2, 3)))", "(1, 2, 3) (1, 2, 3)" },
	{ "local b = qv.MinMax(qv.Vec3(-1, 0, 0), qv.Vec3(1, 1, 1)) return qv.Union(qv.MinMax(), b) == b", "true" },
	{ "return show(qv.Union(qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1)), qv.MinMax(qv.Vec3(-1, 2, 0), qv.Vec3(0, 3, 0))))",
	  "(-1, 0, 0) (1, 3, 1)" },
	{ "return qv.Union(qv.Vec3(), qv.MinMax())", "error: incorrect type for argument 1 to function Union, expected MinMax minmax_a or MinMax minmax" },
	{ "return qv.Union(qv.MinMax(), qv.Vec4())", "error: incorrect type for argument 2 to function Union, expected MinMax minmax_b or Vec3 position" },
	{ "return show(qv.MinMaxFromPositionSize(qv.Vec3(1, 1, 1), qv.Vec3(2, 4, 6)))", "(0, -1, -2) (2, 3, 4)" },
	{ "return qv.GetArea()", "error: incorrect number of arguments to function GetArea" },
}, env)

-- Overlap, with and without an axis (its low 8 bits; rotation axes always overlap).
env.a = qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(1, 1, 1))
env.b = qv.MinMax(qv.Vec3(2, 0, 0), qv.Vec3(3, 1, 1))
env.face = qv.MinMax(qv.Vec3(1, 0, 0), qv.Vec3(2, 1, 1))
cases.check({
	{ "return qv.Overlap(a, b), qv.Overlap(a, face), qv.Overlap(face, a)", "false, true, true" },
	{ "return qv.Overlap(a, b, qv.A_X), qv.Overlap(a, b, qv.A_Y), qv.Overlap(a, b, qv.A_Z)", "false, true, true" },
	{ "return qv.Overlap(a, b, 256), qv.Overlap(a, b, 259), qv.Overlap(a, b, -253)", "false, true, true" },
	{ "return qv.Overlap(a, b, qv.A_RotX), qv.Overlap(a, b, qv.A_Last), qv.Overlap(b, a, 255)", "true, true, true" },
	{ "return qv.Overlap(a, b, 1.0)", "error: incorrect type for argument 3 to function Overlap, expected Axis axis" },
	{ "return qv.Overlap(a)", "error: incorrect number of arguments to function Overlap" },
	-- A NaN upper corner of b is never below the lower corner of a: the boxes overlap.
	{ "local n = qv.MinMax(qv.Vec3(0, 0, 0), qv.Vec3(0/0, 1, 1)) return qv.Overlap(a, n, qv.A_X), qv.Overlap(a, n)", "true, true" },
}, env)

-- Rays, lines and segments: the results, then the out-values, whatever the boolean.
cases.check({
	{ "return qv.IntersectRay(a, qv.Vec3(-1, 0.5, 0.5), qv.Vec3(1, 0, 0))", "true, 1.0, 2.0" },
	{ "local hit, t0, t1 = qv.IntersectRay(a, qv.Vec3(-1, 5, 0.5), qv.Vec3(1, 0, 0)) return hit, math.type(t0), math.type(t1)",
	  "false, float, float" },
	{ "local hit, p, n = qv.ClassifyLine(a, qv.Vec3(-1, 0.5, 0.5), qv.Vec3(1, 0, 0)) return hit, show(p), show(n)",
	  "true, (0, 0.5, 0.5), (-1, 0, 0)" },
	{ "local hit, p, n = qv.ClassifyLine(a, qv.Vec3(2, 0.5, 0.5), qv.Vec3(1, 0, 0)) return hit, show(p), show(n)",
	  "false, (0, 0, 0), (0, 0, 0)" },
	{ "local hit, p, n = qv.ClassifySegment(a, qv.Vec3(0.5, 3, 0.5), qv.Vec3(0.5, -3, 0.5)) return hit, show(p), show(n)",
	  "true, (0.5, 1, 0.5), (0, 1, 0)" },
	{ "local hit, p, n = qv.ClassifySegment(a, qv.Vec3(3, 3, 3), qv.Vec3(0.5, 0.5, 0.5)) return hit, show(p), show(n)",
	  "true, (0.5, 0.5, 0.5), (0, 0, 0)" },
	{ "local hit, p, n = qv.ClassifySegment(a, qv.Vec3(2, 0, 0), qv.Vec3(3, 0, 0)) return hit, show(p), show(n)",
	  "false, (0, 0, 0), (0, 0, 0)" },
	{ "return qv.ClassifyLine(a, qv.Vec3(), qv.Vec2())", "error: incorrect type for argument 3 to function ClassifyLine, expected Vec3 direction" },
}, env)

-- Rectangle functions: the float form by a Rect, the int form by an IntRect; IntRect arithmetic wraps.
cases.check({
	{ "return qv.GetWidth(qv.Rect(1, 2, 4, 8)), qv.GetHeight(qv.Rect(1, 2, 4, 8))", "3.0, 6.0" },
	{ "return qv.GetWidth(qv.IntRect(1, 2, 4, 8)), qv.GetHeight(qv.IntRect(1, 2, 4, 8))", "3, 6" },
	{ "local r = qv.Rect(1, 1, 2, 2) qv.SetWidth(r, -3) qv.SetHeight(r, 0.5) return show(r), qv.GetWidth(r)", "(1, 1, -2, 1.5), -3.0" },
	{ "local r = qv.IntRect(1, 1, 2, 2) qv.SetWidth(r, -3) return show(r), qv.GetWidth(r)", "(1, 1, -2, 2), -3" },
	{ "return qv.SetWidth(qv.IntRect(), 2.5)", "error: incorrect type for argument 2 to function SetWidth, expected int width" },
	{ "return qv.SetHeight(qv.Rect(), 'h')", "error: incorrect type for argument 2 to function SetHeight, expected float height" },
	{ "return qv.GetWidth(qv.Vec2())", "error: incorrect type for argument 1 to function GetWidth, expected Rect rect or IntRect rect" },
	{ "return qv.GetWidth(qv.IntRect(-2147483648, -2147483648, 2147483647, 0)), qv.GetHeight(qv.IntRect(0, 1, 0, -2147483648))",
	  "-1, 2147483647" },
	{ "local r = qv.IntRect(2147483647, 0, 0, 0) qv.SetWidth(r, 1) qv.SetHeight(r, -2147483648) return show(r)",
	  "(2147483647, 0, -2147483648, -2147483648)" },
	{ "return show(qv.Grow(qv.Rect(0, 0, 1, 1), 0.5)), show(qv.Grow(qv.IntRect(-2147483648, 0, 2147483647, 0), 1))",
	  "(-0.5, -0.5, 1.5, 1.5), (2147483647, -1, -2147483648, 1)" },
	{ "return show(qv.Offset(qv.Rect(0, 0, 1, 1), 2, 3)), show(qv.Offset(qv.IntRect(0, 0, 2147483647, 1), 1, 1))",
	  "(2, 3, 3, 4), (1, 1, -2147483648, 2)" },
	{ "return show(qv.Crop(qv.Rect(0, 0, 10, 10), 1, 2, 3, 4)), show(qv.Crop(qv.IntRect(0, 0, -2147483648, 0), 0, 0, 1, 0))",
	  "(1, 2, 7, 6), (0, 0, 2147483647, 0)" },
	{ "return qv.Offset(qv.IntRect(), 1, 1.5)", "error: incorrect type for argument 3 to function Offset, expected int y" },
	{ "return qv.FitsInside(qv.Rect(0, 0, 2, 2), qv.Rect(10, -10, 12, -8)), qv.FitsInside(qv.Rect(0, 0, 2, 3), qv.Rect(0, 0, 2, 2))",
	  "true, false" },
	{ "return qv.FitsInside(qv.IntRect(5, 5, 6, 6), qv.IntRect(0, 0, 1, 1))", "true" },
	{ "return qv.FitsInside(qv.IntRect(), qv.Rect())", "error: incorrect type for argument 2 to function FitsInside, expected IntRect b" },
	{ "return qv.Intersects(qv.Rect(0, 0, 1, 1), qv.Rect(1, 1, 2, 2)), qv.Intersects(qv.IntRect(0, 0, 1, 1), qv.IntRect(2, 0, 3, 1))",
	  "true, false" },
	{ "return show(qv.Intersection(qv.Rect(0, 0, 1, 1), qv.Rect(2, 2, 3, 3))), show(qv.Intersection(qv.IntRect(0, 0, 4, 4), qv.IntRect(2, 1, 6, 3)))",
	  "(1, 1, 2, 2), (2, 1, 4, 3)" },
	{ "local r = qv.MakeRectFromWidthHeight(1, 2, 3, 4) return show(r), getmetatable(r).__name", "(1, 2, 4, 6), Rect" },
	{ "return qv.MakeRectFromWidthHeight('x', 2, 3, 4)",
	  "error: incorrect type for argument 1 to function MakeRectFromWidthHeight, expected float x or int x" },
	{ "return qv.MakeRectFromWidthHeight(1, 2, true, 4)",
	  "error: incorrect type for argument 3 to function MakeRectFromWidthHeight, expected float w" },
	{ "local r = qv.ToFloatRect(qv.IntRect(1, 2, 16777217, -4)) return show(r), getmetatable(r).__name", "(1, 2, 16777216, -4), Rect" },
	{ "return show(qv.ToIntRect(qv.Rect(-0.5, 1.9, 2.5, -1.5)))", "(0, 1, 2, -1)" },
	{ "return show(qv.ToIntRect(qv.Rect(1e10, -1e10, 0/0, 2147483520)))", "(2147483647, -2147483648, 0, 2147483520)" },
}, env)

-- Inside: strict, x and y only; truncated toward zero for an IntRect, converted to float for a Rect.
cases.check({
	{ "return qv.Inside(qv.Rect(0, 0, 1, 1), qv.Vec2(1, 0.5)), qv.Inside(qv.Rect(0, 0, 1, 1), qv.Vec2(0.5, 0.5))", "false, true" },
	{ "return qv.Inside(qv.Rect(0, 0, 1, 1), qv.Vec3(0.5, 0.5, 99)), qv.Inside(qv.Rect(0, 0, 1, 1), qv.Vec4(0.5, 0.5, -9, 0))", "true, true" },
	{ "return qv.Inside(qv.Rect(0, 0, 2, 2), qv.iVec2(1, 1)), qv.Inside(qv.Rect(0, 0, 1, 1), qv.iVec2(1, 0))", "true, false" },
	{ "return qv.Inside(qv.IntRect(0, 0, 2, 2), qv.Vec2(1.9, 1.9)), qv.Inside(qv.IntRect(0, 0, 2, 2), qv.Vec2(0.9, 1))", "true, false" },
	{ "return qv.Inside(qv.IntRect(-2, -2, 0, 0), qv.Vec3(-0.9, -1, 0)), qv.Inside(qv.IntRect(-2, -2, 0, 0), qv.iVec2(-1, -1))", "false, true" },
	{ "local r = qv.Rect(5, 7) return qv.Inside(r, qv.Vec2(5, 7)), qv.Inside(r, qv.iVec2(5, 7)), qv.GetWidth(r)", "false, false, 0.0" },
	{ "return qv.Inside(qv.IntRect(0, 0, 9, 9), qv.Vec2(1e10, 1))", "false" },
	{ "return qv.Inside(qv.Vec2(), qv.Vec2())",
	  "error: incorrect type for argument 1 to function Inside, expected Rect rect, Rect rect, Rect rect, Rect rect, IntRect rect, IntRect rect, IntRect rect or IntRect rect" },
	{ "return qv.Inside(qv.IntRect(), 1)", "error: incorrect type for argument 2 to function Inside, expected iVec2 v, Vec2 v, Vec3 v or Vec4 v" },
}, env)

cases.finish()
