-- Interpolation, wrapping, quantising, units and the process-wide random generator.
local cases = require("cases")
local qv = require("quorvel")
local show = require("show")(qv)
local env = setmetatable({ qv = qv, show = show }, { __index = _G })

-- The generator's sequence from library load: nothing in this process draws before these cases, and every
-- draw below is one step of the model.
local step = require("random_model")()
local words = {}
for i = 1, 8 do
	words[i] = step()
end
env.words = words
cases.check({
	{ "return qv.Rand(-1) == words[1]", "true" },
	{ "qv.Seed(99) return qv.Rand(-1) == words[2]", "true" },
	{ "return qv.Rand(0), qv.Rand(0), qv.Rand(1000) == words[3] % 1000", "0, 0, true" },
	{ "return qv.Rand() == words[4] % 0x7FFFFFFF", "true" },
	{ "local f = qv.FRand() return f == (words[5] & 0xffff) / 65536, f < 1", "true, true" },
	{ "return qv.FRand(4) == (words[6] & 0xffff) / 16384", "true" },
	{ "return qv.FRRand() == (words[7] & 0xffff) / 32768 - 1", "true" },
	{ "return qv.FRRand(10) == 10 + (words[8] & 0xffff) / 65536 * -9", "true" },
	{ "return qv.Seed(1.5)", "error: incorrect type for argument 1 to function Seed, expected uint32_t seed" },
	{ "return qv.Rand(1.5)", "error: incorrect type for argument 1 to function Rand, expected uint32_t range" },
	{ "return qv.Rand(1, 2)", "error: incorrect number of arguments to function Rand" },
	{ "return qv.FRand('x')", "error: incorrect type for argument 1 to function FRand, expected float range" },
	{ "return qv.FRRand('x')", "error: incorrect type for argument 1 to function FRRand, expected float range_start" },
	{ "return qv.FRRand(1, 'x')", "error: incorrect type for argument 2 to function FRRand, expected float range_end" },
	{ "return qv.FRRand(1, 2, 3)", "error: incorrect number of arguments to function FRRand" },
	{ "return math.type(qv.Rand(10)), qv.Rand(1)", "integer, 0" },
}, env)

-- Interpolation.
cases.check({
	{ "return qv.LinearInterpolate(1, 3, 0.5), qv.CosineInterpolate(0, 10, 0), qv.CosineInterpolate(0, 10, 1)", "2.0, 0.0, 10.0" },
	{ "return qv.CubicInterpolate(0, 1, 2, 5, 0), qv.CubicInterpolate(0, 1, 2, 5, 1)", "1.0, 2.0" },
	{ "local a, b, c, d = qv.Vec3(0, 0, 0), qv.Vec3(1, 2, 3), qv.Vec3(2, 4, 6), qv.Vec3(9, 9, 9)"
	  .. " return show(qv.CubicInterpolate(a, b, c, d, 0)), show(qv.CubicInterpolate(a, b, c, d, 1))", "(1, 2, 3), (2, 4, 6)" },
	{ "return qv.CubicInterpolate(qv.Vec3(), 1, 2, 3, 4)", "error: incorrect type for argument 2 to function CubicInterpolate, expected Vec3 v1" },
	{ "return qv.CubicInterpolate('a', 1, 2, 3, 4)", "error: incorrect type for argument 1 to function CubicInterpolate, expected float y0 or Vec3 v0" },
	{ "return qv.HermiteInterpolate(0, 1, 2, 3, 0, 0, 0), qv.HermiteInterpolate(0, 1, 2, 3, 1, 0.5, -0.5)", "1.0, 2.0" },
	{ "return qv.HermiteInterpolate(0, 1, 2, 3, 0, 0)", "error: incorrect number of arguments to function HermiteInterpolate" },
}, env)

-- Lerp: argument 1 chooses the form; the int form truncates and saturates.
cases.check({
	{ "local r = qv.Lerp(0, 10, 0.25) return r, math.type(r), qv.Lerp(0, -10, 0.25)", "2, integer, -2" },
	{ "return qv.Lerp(1.5, 2, 0.5), qv.Lerp(2147483647, 2147483647, 2), qv.Lerp(0, 1, 0/0)", "1.75, 2147483647, 0" },
	{ "return qv.Lerp(1, 2.5, 0.5)", "error: incorrect type for argument 2 to function Lerp, expected int b" },
	{ "return qv.Lerp(qv.Vec3(), qv.Vec4(), 0.5)", "error: incorrect type for argument 2 to function Lerp, expected Vec3 b" },
	{ "return qv.Lerp('x', 1, 0.5)", "error: incorrect type for argument 1 to function Lerp, expected int a, float a, Vec3 a or Vec4 a" },
	{ "return show(qv.Lerp(qv.Vec3(0, 0, 0), qv.Vec3(2, 4, 8), 0.25)), show(qv.Lerp(qv.Vec4(0, 0, 0, 0), qv.Vec4(4, 4, 4, 4), 0.5))",
	  "(0.5, 1, 2), (2, 2, 2, 2)" },
}, env)

-- Wrap takes every number as a float and returns for every input.
cases.check({
	{ "return qv.Wrap(5, 0, 3), qv.Wrap(3, 0, 3), qv.Wrap(0, 0, 3), qv.Wrap(-1, 0, 3), qv.Wrap(5, 3, 0)", "2.0, 3.0, 0.0, 2.0, 2.0" },
	{ "return math.type(qv.Wrap(1, 0, 3)), qv.Wrap(5, 1, 1)", "float, 1.0" },
	{ "local a, b, c = qv.Wrap(1e30, 0, 1), qv.Wrap(math.huge, 0, 1), qv.Wrap(0/0, 0, 1) return type(a), b ~= b, c ~= c", "number, true, true" },
	{ "return qv.Quantize(7, 2), qv.Quantize(-1, 2)", "6.0, -2.0" },
	{ "return qv.IsFinite(3.4e38), qv.IsFinite(1e300), qv.IsFinite(0/0), qv.IsFinite(-3.4e38)", "true, false, false, true" },
}, env)

-- Units, single precision throughout.
cases.check({
	{ "return ('%.17g %.16g %.16g'):format(qv.Deg(180), qv.Deg(5), qv.DegreeToRadian(5))",
	  "3.1415927410125732 0.0872664675116539 0.0872664600610733" },
	{ "return qv.Ms(1000), ('%.17g'):format(qv.Ms(1500)), ('%.17g'):format(qv.Rad(0.1)), ('%.17g'):format(qv.Sec(0.1))",
	  "1.0, 1.5000001192092896, 0.10000000149011612, 0.10000000149011612" },
	{ "return qv.Km(2), qv.Mtr(3), qv.Cm(50), qv.Mm(500) == qv.Ms(500), qv.Inch(0) ", "2000.0, 3.0, 0.5, true, 0.0" },
	{ "return ('%.9g %.9g'):format(qv.RadianToDegree(1), qv.Inch(1))", "57.2957764 0.0253999997" },
	{ "return qv.Deg('x')", "error: incorrect type for argument 1 to function Deg, expected float degrees" },
	{ "return qv.Inch()", "error: incorrect number of arguments to function Inch" },
}, env)

cases.finish()
