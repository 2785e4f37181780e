-- Color: constructors, members, the twelve constants, operators and equality within 2^-23.
local cases = require("cases")
local qv = require("quorvel")
local show, _, keys = require("show")(qv)
local env = setmetatable({ qv = qv, show = show, keys = keys }, { __index = _G })

cases.check({
	{ "return show(qv.Color()), show(qv.Color(0.25, 0.5, 0.75)), show(qv.Color(1, 2, 3, 4)), show(qv.Color(qv.Color(0, 1, 0, 0.5)))",
	  "(0, 0, 0, 0), (0.25, 0.5, 0.75, 1), (1, 2, 3, 4), (0, 1, 0, 0.5)" },
	{ "return show(qv.Color('0.5', 1, 1))", "(0.5, 1, 1, 1)" },
	{ "return qv.Color(1, 2)", "error: incorrect number of arguments to Color constructor" },
	{ "return qv.Color(1, 2, 3, 4, 5)", "error: incorrect number of arguments to Color constructor" },
	{ "return qv.Color(qv.Vec4())", "error: incorrect type for argument 1 to Color constructor, expected Color color" },
	{ "return qv.Color('r', 1, 1)", "error: incorrect type for argument 1 to Color constructor, expected float r" },
	{ "return qv.Color(1, 1, 1, {})", "error: incorrect type for argument 4 to Color constructor, expected float a" },
	{ "local c = qv.Color() c.r = 0.5 c.a = '1' return c.r, c.a", "0.5, 1.0" },
	{ "local c = qv.Color() c.g = true", "error: incorrect type for argument 1 to set member g of Color, expected float g" },
	{ "local c = qv.Color(1, 2, 3, 4) local d = getmetatable(c).__debugger_extand(c) return #d, d[1], d[4], d.r, d.a, d.Red", "4, r, a, 1.0, 4.0, nil" },
	{ "return keys(qv.Color())", "__add __debugger_extand __div __eq __index __mul __name __newindex __sub" },
}, env)

-- The constants, through the class table and through boxes; each read is a copy.
cases.check({
	{ [[local out = {} for _, n in ipairs({'Zero', 'One', 'White', 'Grey', 'Black', 'Red', 'Green', 'Blue', 'Yellow', 'Orange', 'Purple', 'Transparent'}) do
	    out[#out + 1] = n .. show(qv.Color[n]) end return table.concat(out, " ")]],
	  "Zero(0, 0, 0, 0) One(1, 1, 1, 1) White(1, 1, 1, 1) Grey(0.5, 0.5, 0.5, 1) Black(0, 0, 0, 1) Red(1, 0, 0, 1) Green(0, 1, 0, 1) "
	  .. "Blue(0, 0, 1, 1) Yellow(1, 1, 0, 1) Orange(1, 0.300000012, 0, 1) Purple(1, 0, 1, 1) Transparent(0, 0, 0, 0)" },
	{ "return qv.Color.Orange.g == string.unpack('f', string.pack('f', 0.3)), qv.Color().Red == qv.Color.Red", "true, true" },
	{ "qv.Color.Red.r = 0 local c = qv.Color.Red c.g = 1 qv.Color.Blue = qv.Color() return show(qv.Color.Red), show(qv.Color.Blue)", "(1, 0, 0, 1), (0, 0, 1, 1)" },
	{ "return qv.Color.r, qv.Color.Nothing", "nil, nil" },
}, env)

-- Operators: a Color or a number on the right, alpha included.
cases.check({
	{ "return show(qv.Color(1, 1, 1, 1) * 0.5), show(qv.Color(1, 2, 3, 4) * qv.Color(2, 2, 2, 2))", "(0.5, 0.5, 0.5, 0.5), (2, 4, 6, 8)" },
	{ "return show(qv.Color(1, 2, 3, 4) + 1), show(qv.Color(1, 2, 3, 4) - qv.Color(1, 1, 1, 1)), show(qv.Color(1, 2, 3, 4) / 2)",
	  "(2, 3, 4, 5), (0, 1, 2, 3), (0.5, 1, 1.5, 2)" },
	{ "local c = qv.Color(1, -1, 0, 2) / 0 return c.r, c.g, c.b ~= c.b, c.a", "inf, -inf, true, inf" },
	{ "return show(qv.Color(1, 2, 3, 4) / qv.Color(2, 4, 6, 8)), show(qv.Color(1, 2, 3, 4) - 0.5)", "(0.5, 0.5, 0.5, 0.5), (0.5, 1.5, 2.5, 3.5)" },
	{ "return 2 * qv.Color()", "error: incorrect type for argument 0 to * operator of Color, expected Color" },
	{ "return qv.Color() + qv.Vec4()", "error: incorrect type for argument 1 to + operator of Color, expected Color color or float k" },
	{ "return qv.Color() / 'x'", "error: incorrect type for argument 1 to / operator of Color, expected Color color or float k" },
}, env)

-- Equality by value: every channel within 2^-23, inclusive.
cases.check({
	{ "return qv.Color(0, 0, 0, 0) == qv.Color(1e-8, 0, 0, 0), qv.Color(0, 0, 0, 0) == qv.Color(1e-6, 0, 0, 0)", "true, false" },
	{ "return qv.Color(0, 0, 0, 0) == qv.Color(0, 0, 0, 1.1920929e-7), qv.Color(0, 0, 0, 0) == qv.Color(0, 0, 0, 1.2e-7)", "true, false" },
	{ "return qv.Color(0.5, 0.5, 0.5) == qv.Color.Grey, qv.Color(0/0, 0, 0, 0) == qv.Color(0/0, 0, 0, 0)", "true, false" },
	{ "return qv.Color() == qv.Vec4()", "error: incorrect type for argument 1 to == operator of Color, expected Color color" },
	{ "return getmetatable(qv.Color()).__eq(1, qv.Color())", "error: incorrect type for argument 0 to == operator of Color, expected Color" },
}, env)

cases.finish()
