-- ColorList and Picture: constructors, the list forms for colours, pixel access, the methods' refusals.
local cases = require("cases")
local qv = require("quorvel")
local show, _, keys = require("show")(qv)
local env = setmetatable({ qv = qv, show = show, keys = keys }, { __index = _G })

-- ColorList: plain tables of colours, copies both ways.
cases.check({
	{ "return #qv.ColorList(), #qv.ColorList({}), #qv.ColorList({qv.Color.Red, qv.Color()})", "0, 0, 2" },
	{ "return qv.ColorList({1})", "error: incorrect type for argument 1 to ColorList constructor, expected LuaTableOfColor sequence" },
	{ "return qv.ColorList(qv.ColorList())", "error: incorrect type for argument 1 to ColorList constructor, expected LuaTableOfColor sequence" },
	{ "return qv.ColorList():push_back(1)", "error: incorrect type for argument 1 to method push_back of ColorList, expected Color v" },
	{ "local l = qv.ColorList({qv.Color()}) l[1] = 1", "error: invalid type in assignation, expected qv::Color" },
	{ "return qv.ColorList():at(0)", "error: Invalid index" },
	{ "local c = qv.Color(0.5, 0.5, 0.5) local l = qv.ColorList({c}) c.r = 1 l:push_back(c) l[1].g = 0 l:at(1).b = 0"
	  .. " l[2] = qv.Color.Green return show(l[1]), show(l:at(1)), #l", "(0.5, 0.5, 0.5, 1), (0, 1, 0, 1), 2" },
	{ "return keys(qv.ColorList())", "__eq __gc __index __len __name __newindex" },
}, env)

-- Picture constructors by argument count; widths and heights keep their low 16 bits.
cases.check({
	{ "local p = qv.Picture() return p:GetWidth(), p:GetHeight(), p:GetFormat(), p:GetData()", "0, 0, 2, 0" },
	{ "local p = qv.Picture(70000, 1, qv.PF_RGBA32) return p:GetWidth(), p:GetHeight(), p:GetData() ~= 0", "4464, 1, true" },
	{ "local p = qv.Picture(3, 2, qv.PF_RGB24) return p:GetWidth(), p:GetHeight(), p:GetFormat()", "3, 2, 1" },
	{ "return qv.Picture(1, 2)", "error: incorrect number of arguments to Picture constructor" },
	{ "return qv.Picture(1, 2, 3, 4, 5)", "error: incorrect number of arguments to Picture constructor" },
	{ "return qv.Picture('x')", "error: incorrect type for argument 1 to Picture constructor, expected Picture picture" },
	{ "return qv.Picture(qv.Color())", "error: incorrect type for argument 1 to Picture constructor, expected Picture picture" },
	{ "return qv.Picture(2.0, 2, 2)", "error: incorrect type for argument 1 to Picture constructor, expected uint16_t width" },
	{ "return qv.Picture(2, '2', 2)", "error: incorrect type for argument 2 to Picture constructor, expected uint16_t height" },
	{ "return qv.Picture(2, 2, 1.5)", "error: incorrect type for argument 3 to Picture constructor, expected PictureFormat format" },
	{ "return qv.Picture({}, 2, 2, 2)", "error: incorrect type for argument 1 to Picture constructor, expected VoidPointer data" },
	{ "return qv.Picture(0, 2.5, 2, 2)", "error: incorrect type for argument 2 to Picture constructor, expected uint16_t width" },
	{ "return qv.Picture(0, 2, 2, nil)", "error: incorrect type for argument 4 to Picture constructor, expected PictureFormat format" },
	{ "local p = qv.Picture() return p == p, qv.Picture() == qv.Picture(), keys(p)", "true, false, __eq __gc __index __name __newindex" },
}, env)

-- Pixels: outside the picture reads are zero and writes are ignored; coordinates keep their low 16 bits.
cases.check({
	{ "local p = qv.Picture(2, 2, qv.PF_RGBA32) p:SetPixelRGBA(1, 1, qv.Color.Red) return show(p:GetPixelRGBA(1, 1)), show(p:GetPixelRGBA(5, 5))",
	  "(1, 0, 0, 1), (0, 0, 0, 0)" },
	{ [[local p = qv.Picture(2, 2, qv.PF_RGBA32)
	    for y = 0, 1 do for x = 0, 1 do p:SetPixelRGBA(x, y, qv.Color.Blue) end end
	    p:SetPixelRGBA(5, 5, qv.Color.Red) p:SetPixelRGBA(2, 0, qv.Color.Red) p:SetPixelRGBA(65537, 65536, qv.Color.Green)
	    return show(p:GetPixelRGBA(0, 0)), show(p:GetPixelRGBA(1, 0)), show(p:GetPixelRGBA(0, 1)), show(p:GetPixelRGBA(1, 1))]],
	  "(0, 0, 1, 1), (0, 1, 0, 1), (0, 0, 1, 1), (0, 0, 1, 1)" },
	{ "local p = qv.Picture(1, 1, qv.PF_RGB24) p:SetPixelRGBA(0, 0, qv.Color(1, 0.5, 0, 1)) return show(p:GetPixelRGBA(0, 0))",
	  "(1, 0.498039216, 0, 0)" },
	{ "local p = qv.Picture(1, 1, qv.PF_RGBA32F) p:SetPixelRGBA(0, 0, qv.Color(2, -1, 0.25, 3)) return show(p:GetPixelRGBA(0, 0))",
	  "(2, -1, 0.25, 3)" },
	{ "return show(qv.Picture():GetPixelRGBA(0, 0))", "(0, 0, 0, 0)" },
	{ "local p = qv.Picture(1, 1, 2) local c = p:GetPixelRGBA(0, 0) return getmetatable(c).__name, getmetatable(c).__gc", "Color, nil" },
}, env)

-- Methods: self first, then the arguments, each refused with its own text.
cases.check({
	{ "local p = qv.Picture() return p.GetWidth()", "error: incorrect number of arguments to method GetWidth of Picture" },
	{ "local p = qv.Picture() return p.GetData(qv.Color())", "error: incorrect type for argument 0 to method GetData of Picture, expected Picture" },
	{ "local p = qv.Picture() return p:GetFormat(1)", "error: incorrect number of arguments to method GetFormat of Picture" },
	{ "local p = qv.Picture(1, 1, 2) return p:SetPixelRGBA(0, 0, 1)", "error: incorrect type for argument 3 to method SetPixelRGBA of Picture, expected Color col" },
	{ "local p = qv.Picture(1, 1, 2) return p:SetPixelRGBA(0.5, 0, qv.Color())", "error: incorrect type for argument 1 to method SetPixelRGBA of Picture, expected uint16_t x" },
	{ "local p = qv.Picture(1, 1, 2) return p:GetPixelRGBA(0, '0')", "error: incorrect type for argument 2 to method GetPixelRGBA of Picture, expected uint16_t y" },
	{ "local p = qv.Picture(1, 1, 2) return p:GetPixelRGBA(0)", "error: incorrect number of arguments to method GetPixelRGBA of Picture" },
	{ "local p = qv.Picture() return p:SetData('x', 1, 1, 2)", "error: incorrect type for argument 1 to method SetData of Picture, expected VoidPointer data" },
	{ "local p = qv.Picture() return p:SetData(0, 1, 1, 2.5)", "error: incorrect type for argument 4 to method SetData of Picture, expected PictureFormat format" },
	{ "local p = qv.Picture() return p:CopyData(0, 1.5, 1, 2)", "error: incorrect type for argument 2 to method CopyData of Picture, expected uint16_t width" },
	{ "local p = qv.Picture() return p:CopyData(0, 1, {}, 2)", "error: incorrect type for argument 3 to method CopyData of Picture, expected uint16_t height" },
	{ "local p = qv.Picture() return p:CopyData(0, 1, 2)", "error: incorrect number of arguments to method CopyData of Picture" },
}, env)

-- Copies: Picture(p) of an owning picture has pixels of its own.
cases.check({
	{ [[local p = qv.Picture(1, 1, qv.PF_RGBA32) p:SetPixelRGBA(0, 0, qv.Color.Red)
	    local q = qv.Picture(p) p:SetPixelRGBA(0, 0, qv.Color.Green)
	    return q:GetData() ~= p:GetData(), q:GetWidth(), q:GetFormat(), show(q:GetPixelRGBA(0, 0))]],
	  "true, 1, 2, (1, 0, 0, 1)" },
}, env)

cases.finish()
