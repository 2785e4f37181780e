-- Mesh building in scripts: vertices, MakeVertex, the model builder's welding and lists, the geometry builder
-- through the files it saves, and iso surfaces, as far as a script can see them (the engine objects behind the
-- boxes and the models are checked in tests/binding/mesh_building_test.cpp).
local cases = require("cases")
local qv = require("quorvel")
local show = require("show")(qv)

-- Every member of a vertex, as "name(components)" in declared order.
local names = { "pos", "normal", "tangent", "binormal", "uv0", "uv1", "uv2", "uv3", "uv4", "uv5", "uv6", "uv7",
	"color0", "color1", "color2", "color3" }
local function members(v)
	local out = {}
	for i, name in ipairs(names) do
		out[i] = name .. show(v[name])
	end
	return table.concat(out, " ")
end
-- The first float above x.
local function next_float(x)
	return (string.unpack("f", string.pack("f", x + x * 2 ^ -23)))
end
local env = setmetatable({ qv = qv, show = show, members = members, next_float = next_float }, { __index = _G })

-- MakeVertex fills position, normal, uv0 and color0; everything else stays zero.
cases.check({
	{ "return members(qv.MakeVertex(qv.Vec3(1, 2, 3)))",
	  "pos(1, 2, 3) normal(0, 1, 0) tangent(0, 0, 0) binormal(0, 0, 0) uv0(0, 0) uv1(0, 0) uv2(0, 0) uv3(0, 0) uv4(0, 0) "
	  .. "uv5(0, 0) uv6(0, 0) uv7(0, 0) color0(1, 1, 1, 1) color1(0, 0, 0, 0) color2(0, 0, 0, 0) color3(0, 0, 0, 0)" },
	{ "local v = qv.MakeVertex(qv.Vec3(1, 2, 3), qv.Vec3(0, 0, -1), qv.Vec2(0.5, 0.25)) return show(v.normal), show(v.uv0), show(v.color0)",
	  "(0, 0, -1), (0.5, 0.25), (1, 1, 1, 1)" },
	{ "local v = qv.MakeVertex(qv.Vec3(), qv.Vec3(), qv.Vec2(), qv.Color(0.5, 0, 1, 0)) return show(v.color0), show(v.color1)",
	  "(0.5, 0, 1, 0), (0, 0, 0, 0)" },
	{ "return qv.MakeVertex()", "error: incorrect number of arguments to function MakeVertex" },
	{ "local p = qv.Vec3() return qv.MakeVertex(p, p, qv.Vec2(), qv.Color(), 1)", "error: incorrect number of arguments to function MakeVertex" },
	{ "return qv.MakeVertex(qv.Vec2())", "error: incorrect type for argument 1 to function MakeVertex, expected Vec3 pos" },
	{ "return qv.MakeVertex(qv.Vec3(), 5)", "error: incorrect type for argument 2 to function MakeVertex, expected Vec3 nrm" },
	{ "return qv.MakeVertex(qv.Vec3(), qv.Vec3(), qv.Vec3())", "error: incorrect type for argument 3 to function MakeVertex, expected Vec2 uv0" },
	{ "return qv.MakeVertex(qv.Vec3(), qv.Vec3(), qv.Vec2(), qv.Vec4(1, 1, 1, 1))",
	  "error: incorrect type for argument 4 to function MakeVertex, expected Color color0" },
}, env)

-- Vertex: zero when constructed; members read as boxes into the record, written as copies.
cases.check({
	{ "return members(qv.Vertex())",
	  "pos(0, 0, 0) normal(0, 0, 0) tangent(0, 0, 0) binormal(0, 0, 0) uv0(0, 0) uv1(0, 0) uv2(0, 0) uv3(0, 0) uv4(0, 0) "
	  .. "uv5(0, 0) uv6(0, 0) uv7(0, 0) color0(0, 0, 0, 0) color1(0, 0, 0, 0) color2(0, 0, 0, 0) color3(0, 0, 0, 0)" },
	{ "return qv.Vertex(1)", "error: incorrect number of arguments to Vertex constructor" },
	{ "local v = qv.Vertex() v.uv3 = qv.Vec2(0.5, 0.25) return v.uv3.x, show(v.uv2), show(v.uv4)", "0.5, (0, 0), (0, 0)" },
	{ "local v = qv.Vertex() local p = v.pos v.pos = qv.Vec3(4, 5, 6) return show(p)", "(4, 5, 6)" },
	{ "local v = qv.Vertex() local c = v.color3 c.g = 0.5 v.tangent.z = 2 return show(v.color3), show(v.tangent)",
	  "(0, 0.5, 0, 0), (0, 0, 2)" },
	{ "local v, w = qv.Vertex(), qv.Vec3(1, 1, 1) v.normal = w w.x = 9 return show(v.normal)", "(1, 1, 1)" },
	{ "local v = qv.Vertex() v.color2 = 1", "error: incorrect type for argument 1 to set member color2 of Vertex, expected Color color2" },
	{ "local v = qv.Vertex() v.pos = qv.Vec4(0, 0, 0, 0)", "error: incorrect type for argument 1 to set member pos of Vertex, expected Vec3 pos" },
	{ "local v = qv.Vertex() v.uv7 = qv.Vec3()", "error: incorrect type for argument 1 to set member uv7 of Vertex, expected Vec2 uv7" },
	{ "local v = qv.Vertex() v.index = 3 return v.index, v.weight", "nil, nil" },
	-- A member box keeps its vertex: the record is still there after the vertex's box is gone.
	{ "local p = qv.MakeVertex(qv.Vec3(7, 8, 9)).pos collectgarbage() collectgarbage() p.y = 1 return show(p)", "(7, 1, 9)" },
	{ "local v = qv.Vertex() return v == v, v == qv.Vertex(), v.pos == v.pos", "true, false, true" },
	{ [[local v = qv.MakeVertex(qv.Vec3(1, 2, 3)) local d = getmetatable(v).__debugger_extand(v)
	    local n = 0 for _ in pairs(d) do n = n + 1 end return #d, n, table.concat(d, " ")]],
	  "16, 16, " .. table.concat(names, " ") },
}, env)

-- ModelBuilder: welding, lists and the index-taking methods.
cases.check({
	{ "local b, v = qv.ModelBuilder(), qv.MakeVertex(qv.Vec3(1, 2, 3)) return b:AddVertex(v), b:AddVertex(v), b:AddVertex(qv.MakeVertex(qv.Vec3(1, 2, 3)))",
	  "0, 0, 0" },
	{ "local b, v = qv.ModelBuilder(), qv.MakeVertex(qv.Vec3(1, 2, 3)) b:AddVertex(v) local w = qv.MakeVertex(qv.Vec3(next_float(1), 2, 3)) "
	  .. "return w.pos.x > 1, b:AddVertex(w), b:AddVertex(v)", "true, 1, 0" },
	{ "local b, v = qv.ModelBuilder(), qv.MakeVertex(qv.Vec3(1, 2, 3)) b:AddVertex(v) v.uv7 = qv.Vec2(0, 0.5) return b:AddVertex(v)", "1" },
	{ "local b, v = qv.ModelBuilder(), qv.Vertex() b:AddVertex(v) v.color3 = qv.Color(0, 0, 0, 1) return b:AddVertex(v)", "1" },
	{ [[local b = qv.ModelBuilder() for i = 1, 3 do b:AddVertex(qv.MakeVertex(qv.Vec3(i, 0, 0))) end b:AddTriangle(0, 1, 2)
	    local n = b:GetCurrentListIndexCount() b:EndList(1)
	    return n, b:GetCurrentListIndexCount(), b:AddVertex(qv.MakeVertex(qv.Vec3(1, 0, 0))), b:AddVertex(qv.MakeVertex(qv.Vec3(9, 0, 0)))]],
	  "3, 0, 0, 1" },
	{ [[local b = qv.ModelBuilder() b:AddVertex(qv.MakeVertex(qv.Vec3(1, 0, 0))) b:AddVertex(qv.MakeVertex(qv.Vec3(2, 0, 0))) b:EndList(3)
	    return b:AddVertex(qv.MakeVertex(qv.Vec3(2, 0, 0)))]], "0" },
	{ [[local b = qv.ModelBuilder() local out = {}
	    for _, l in ipairs({ {}, {0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3, 4} }) do b:AddPolygon(qv.uint32_tList(l)) out[#out + 1] = b:GetCurrentListIndexCount() end
	    b:AddTriangle(0, 1, 2) out[#out + 1] = b:GetCurrentListIndexCount() b:AddQuad(0, 1, 2, 3) out[#out + 1] = b:GetCurrentListIndexCount()
	    return table.concat(out, " ")]], "0 0 0 3 12 15 21" },
	{ "local b = qv.ModelBuilder() b:AddTriangle(0, 1, 2) b:Clear() return b:GetCurrentListIndexCount(), b:AddVertex(qv.Vertex())", "0, 0" },
	{ "return qv.ModelBuilder(1)", "error: incorrect number of arguments to ModelBuilder constructor" },
	{ "qv.ModelBuilder():AddPolygon({0, 1, 2})",
	  "error: incorrect type for argument 1 to method AddPolygon of ModelBuilder, expected uint32_tList idxs" },
	{ "qv.ModelBuilder():AddTriangle(0, 1, 2.0)", "error: incorrect type for argument 3 to method AddTriangle of ModelBuilder, expected uint32_t c" },
	{ "qv.ModelBuilder():AddTriangle(0, 1)", "error: incorrect number of arguments to method AddTriangle of ModelBuilder" },
	{ "qv.ModelBuilder():AddQuad(0, 1, 2, '3')", "error: incorrect type for argument 4 to method AddQuad of ModelBuilder, expected uint32_t d" },
	{ "qv.ModelBuilder():AddVertex(qv.Vec3())", "error: incorrect type for argument 1 to method AddVertex of ModelBuilder, expected Vertex vtx" },
	{ "qv.ModelBuilder():EndList(1.0)", "error: incorrect type for argument 1 to method EndList of ModelBuilder, expected uint16_t material" },
	{ "return qv.ModelBuilder():EndList(1)", "" },
	{ "qv.ModelBuilder():GetCurrentListIndexCount(0)", "error: incorrect number of arguments to method GetCurrentListIndexCount of ModelBuilder" },
	{ "qv.ModelBuilder():MakeModel(qv.Vertex())", "error: incorrect type for argument 1 to method MakeModel of ModelBuilder, expected VertexLayout decl" },
	{ "local b = qv.ModelBuilder() b.Clear(qv.Vertex())", "error: incorrect type for argument 0 to method Clear of ModelBuilder, expected ModelBuilder" },
	{ "local b = qv.ModelBuilder() return b == b, b == qv.ModelBuilder()", "true, false" },
}, env)

-- Geometry files as bytes, to compare what two builders made.
local function saved(g)
	local path = os.tmpname()
	local ok = qv.SaveGeometryToFile(path, g)
	local f = io.open(path, "rb")
	local bytes = f:read("a")
	f:close()
	os.remove(path)
	return ok and bytes
end
env.saved = saved
env.tri = function() -- a builder of three vertices
	local b = qv.GeometryBuilder()
	for i = 1, 3 do
		b:AddVertex(qv.MakeVertex(qv.Vec3(i, 0, 0)))
	end
	return b
end

-- GeometryBuilder: polygons from lists or tables, the same geometry by every way of adding it.
cases.check({
	{ "local g = qv.GeometryBuilder():Make() local s = saved(g) return #s, s:sub(1, 5) == 'QVFF\\x20', (string.unpack('<I4', s, 6))", "73, true, 2" },
	{ "local a, b = tri(), tri() a:AddPolygon({0, 1, 2}, 3) b:AddPolygon(qv.uint32_tList({0, 1, 2}), 3) return saved(a:Make()) == saved(b:Make())", "true" },
	{ "local a, b = tri(), tri() a:AddTriangle(2, 0, 1, 5) b:AddPolygon({2, 0, 1}, 5) return saved(a:Make()) == saved(b:Make())", "true" },
	{ "local a, b = tri(), tri() a:AddQuad(2, 0, 1, 0, 5) b:AddPolygon({2, 0, 1, 0}, 5) return saved(a:Make()) == saved(b:Make())", "true" },
	{ "local a, b = tri(), tri() a:AddTriangle(0, 1, 2, 4) b:AddTriangle(0, 1, 2, 5) return saved(a:Make()) == saved(b:Make())", "false" },
	{ "local a, b = tri(), tri() a:AddPolygon({0, 1, 2, x = 4}, 1) b:AddPolygon({0, 1, 2}, 1) return saved(a:Make()) == saved(b:Make())", "true" },
	{ "local a = tri() a:AddTriangle(0, 1, 2, 1) local g = a:Make() local h = a:Make() a:Clear() a:AddTriangle(0, 0, 0, 0) "
	  .. "return saved(g) == saved(h), saved(g) == saved(a:Make()), g == h", "true, false, false" },
	{ "qv.GeometryBuilder():AddPolygon({0, 'a', 2}, 0)",
	  "error: incorrect type for argument 1 to method AddPolygon of GeometryBuilder, expected uint32_tList idxs or LuaTableOfuint32_t TableOf_idxs" },
	{ "qv.GeometryBuilder():AddPolygon({0, 1.5}, 0)",
	  "error: incorrect type for argument 1 to method AddPolygon of GeometryBuilder, expected uint32_tList idxs or LuaTableOfuint32_t TableOf_idxs" },
	{ "qv.GeometryBuilder():AddPolygon({0, 1, name = 2.0}, 0)",
	  "error: incorrect type for argument 1 to method AddPolygon of GeometryBuilder, expected uint32_tList idxs or LuaTableOfuint32_t TableOf_idxs" },
	{ "qv.GeometryBuilder():AddPolygon(qv.intList({0}), 0)",
	  "error: incorrect type for argument 1 to method AddPolygon of GeometryBuilder, expected uint32_tList idxs or LuaTableOfuint32_t TableOf_idxs" },
	{ "qv.GeometryBuilder():AddPolygon({0, 1, 2}, 1.0)", "error: incorrect type for argument 2 to method AddPolygon of GeometryBuilder, expected uint16_t material" },
	{ "qv.GeometryBuilder():AddPolygon({0, 1, 2})", "error: incorrect number of arguments to method AddPolygon of GeometryBuilder" },
	{ "qv.GeometryBuilder():AddQuad(0, 1, 2, 3)", "error: incorrect number of arguments to method AddQuad of GeometryBuilder" },
	{ "qv.GeometryBuilder():AddQuad(0, 1, 2, 3, 'm')", "error: incorrect type for argument 5 to method AddQuad of GeometryBuilder, expected uint32_t material" },
	{ "qv.GeometryBuilder():AddTriangle(0, 1, 2.0, 0)", "error: incorrect type for argument 3 to method AddTriangle of GeometryBuilder, expected uint32_t c" },
	{ "qv.GeometryBuilder():AddVertex(qv.Vec3())", "error: incorrect type for argument 1 to method AddVertex of GeometryBuilder, expected Vertex vtx" },
	{ "qv.GeometryBuilder():Make(1)", "error: incorrect number of arguments to method Make of GeometryBuilder" },
	{ "return qv.GeometryBuilder(1)", "error: incorrect number of arguments to GeometryBuilder constructor" },
	{ "return qv.Geometry()", "error: attempt to call a table value (field 'Geometry')" },
	{ "return qv.IsoSurface()", "error: attempt to call a table value (field 'IsoSurface')" },
	{ "return qv.SaveGeometryToFile(os.tmpname())", "error: incorrect number of arguments to function SaveGeometryToFile" },
	{ "return qv.SaveGeometryToFile({}, qv.GeometryBuilder():Make())",
	  "error: incorrect type for argument 1 to function SaveGeometryToFile, expected const_char_ptr path" },
	{ "return qv.SaveGeometryToFile('x', qv.GeometryBuilder())",
	  "error: incorrect type for argument 2 to function SaveGeometryToFile, expected Geometry geo" },
}, env)

-- Iso surfaces: fields of the dimensions given, meshed only when those dimensions fit the field.
cases.check({
	{ "return qv.IsoSurfaceToModel(qv.ModelBuilder(), qv.NewIsoSurface(10, 10, 10), 10, 10, 10)", "false" },
	{ "local f = qv.NewIsoSurface(10, 10, 10) qv.IsoSurfaceSphere(f, 10, 10, 10, 5, 5, 5, 2) "
	  .. "local b = qv.ModelBuilder() return qv.IsoSurfaceToModel(b, f, 10, 10, 10), b:AddVertex(qv.Vertex())", "true, 0" },
	{ "local f = qv.NewIsoSurface(2, 2, 2) qv.IsoSurfaceSphere(f, 2, 2, 2, 1.5, 1.5, 1.5, 3) local b = qv.ModelBuilder() "
	  .. "return qv.IsoSurfaceToModel(b, f, 2, 2, 2), qv.IsoSurfaceToModel(b, f, 3, 2, 2, 0, 0.5, 1, 1, 1)", "false, false" },
	-- Dimensions larger than the field's: nothing is stamped and nothing is meshed.
	{ "local f = qv.NewIsoSurface(3, 3, 3) qv.IsoSurfaceSphere(f, 9, 9, 9, 4, 4, 4, 3) local g = qv.GaussianBlurIsoSurface(f, 9, 9, 9) "
	  .. "qv.IsoSurfaceSphere(g, 9, 9, 9, 4, 4, 4, 2) return qv.IsoSurfaceToModel(qv.ModelBuilder(), f, 9, 9, 9), "
	  .. "qv.IsoSurfaceToModel(qv.ModelBuilder(), g, 9, 9, 9), qv.IsoSurfaceToModel(qv.ModelBuilder(), f, 3, 3, 3, 0, 0)", "false, true, false" },
	{ "local f = qv.NewIsoSurface(1000, 1000, 1000) return qv.IsoSurfaceToModel(qv.ModelBuilder(), f, 1000, 1000, 1000)", "false" },
	{ "local f = qv.NewIsoSurface(-4, 3, 3) qv.IsoSurfaceSphere(f, -4, 3, 3, 1, 1, 1, 2) return qv.IsoSurfaceToModel(qv.ModelBuilder(), qv.GaussianBlurIsoSurface(f, -4, 3, 3), 3, 3, 3)", "false" },
	{ "local f = qv.NewIsoSurface(3, 3, 3) return qv.GaussianBlurIsoSurface(f, 3, 3, 3) ~= f", "true" },
	{ "local f = qv.NewIsoSurface(3, 3, 3) qv.IsoSurfaceSphere(f, 3, 3, 3, '2', 2, 2, 1.5) return qv.IsoSurfaceToModel(qv.ModelBuilder(), f, 3, 3, 3, 0, '0.5')", "true" },
	{ "return qv.NewIsoSurface(1.5, 2, 2)", "error: incorrect type for argument 1 to function NewIsoSurface, expected int width" },
	{ "return qv.NewIsoSurface(2, 2)", "error: incorrect number of arguments to function NewIsoSurface" },
	{ "local f = qv.NewIsoSurface(3, 3, 3) qv.IsoSurfaceSphere(f, 3, 3, 3, 1, 1, 1, 1, 1, 1, 1)",
	  "error: incorrect number of arguments to function IsoSurfaceSphere" },
	{ "local f = qv.NewIsoSurface(3, 3, 3) qv.IsoSurfaceSphere(f, 3, 3, 3, 1, 1, 1)", "error: incorrect number of arguments to function IsoSurfaceSphere" },
	{ "qv.IsoSurfaceSphere(qv.ModelBuilder(), 3, 3, 3, 1, 1, 1, 1)", "error: incorrect type for argument 1 to function IsoSurfaceSphere, expected IsoSurface surface" },
	{ "qv.IsoSurfaceSphere(qv.NewIsoSurface(3, 3, 3), 3, 3, 3, 1, 1, 1, 'r')", "error: incorrect type for argument 8 to function IsoSurfaceSphere, expected float radius" },
	{ "qv.GaussianBlurIsoSurface(qv.NewIsoSurface(3, 3, 3), 3, 3, 3.0)", "error: incorrect type for argument 4 to function GaussianBlurIsoSurface, expected int depth" },
	{ "local f = qv.NewIsoSurface(3, 3, 3) return qv.IsoSurfaceToModel(qv.ModelBuilder(), f, 3, 3, 3, 0, 0.5, 1)",
	  "error: incorrect number of arguments to function IsoSurfaceToModel" },
	{ "local f = qv.NewIsoSurface(3, 3, 3) return qv.IsoSurfaceToModel(qv.ModelBuilder(), f, 3, 3, 3, 0, 0.5, 1, 1)",
	  "error: incorrect number of arguments to function IsoSurfaceToModel" },
	{ "local f = qv.NewIsoSurface(3, 3, 3) return qv.IsoSurfaceToModel(qv.ModelBuilder(), f, 3, 3)",
	  "error: incorrect number of arguments to function IsoSurfaceToModel" },
	{ "return qv.IsoSurfaceToModel(qv.NewIsoSurface(3, 3, 3), qv.NewIsoSurface(3, 3, 3), 3, 3, 3)",
	  "error: incorrect type for argument 1 to function IsoSurfaceToModel, expected ModelBuilder builder" },
	{ "return qv.IsoSurfaceToModel(qv.ModelBuilder(), qv.NewIsoSurface(3, 3, 3), 3, 3, 3, 0, 0.5, 1, 1, 'z')",
	  "error: incorrect type for argument 10 to function IsoSurfaceToModel, expected float scale_z" },
	{ "return qv.IsoSurfaceToModel(qv.ModelBuilder(), qv.NewIsoSurface(3, 3, 3), 3, 3, 3, 0.0)",
	  "error: incorrect type for argument 6 to function IsoSurfaceToModel, expected uint16_t material" },
}, env)

cases.finish()
