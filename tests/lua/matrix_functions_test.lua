-- The matrix functions: algebra and builders, rows and columns with their index checks, axes, translation
-- and scale (and a rectangle's position), Mat4 transforms, decomposition and the look-at builders.
local cases = require("cases")
local qv = require("quorvel")
local show = require("show")(qv)
local env = setmetatable({ qv = qv, show = show }, { __index = _G })
-- Columns 1, 2, 3 / 4, 5, 6 / 7, 8, 9 (and 10, 11, 12 as a Mat4's translation).
env.m3 = function()
	return qv.Mat3(qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6), qv.Vec3(7, 8, 9))
end
env.m4 = function()
	return qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)
end
env.m44 = function()
	return qv.Mat44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)
end

-- Mat3 algebra and builders.
cases.check({
	{ "return qv.Det(qv.Mat3(qv.Vec3(2, 0, 0), qv.Vec3(0, 3, 0), qv.Vec3(1, 1, 4))), qv.Det(m3())", "24.0, 0.0" },
	{ "return show(qv.Transpose(m3()))", "[(1, 4, 7) (2, 5, 8) (3, 6, 9)]" },
	{ "return show(qv.Orthonormalize(qv.Mat3(qv.Vec3(2, 0, 0), qv.Vec3(1, 3, 0), qv.Vec3(0, 0, 9))))", "[(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
	{ "return show(qv.Orthonormalize(qv.Mat4(2, 0, 0, 1, 3, 0, 0, 0, 9, 5, 6, 7)))", "[(1, 0, 0) (0, 1, 0) (0, 0, 1) (5, 6, 7)]" },
	{ "return show(qv.VectorMat3(qv.Vec3(1, 2, 3)))", "[(1, 0, 0) (2, 0, 0) (3, 0, 0)]" },
	{ "return show(qv.TranslationMat3(qv.Vec3(5, 6, 7))), show(qv.TranslationMat3(qv.Vec2(5, 6)))",
	  "[(1, 0, 0) (0, 1, 0) (5, 6, 1)], [(1, 0, 0) (0, 1, 0) (5, 6, 1)]" },
	{ "return show(qv.ScaleMat3(qv.Vec2(2, 3))), show(qv.ScaleMat3(qv.Vec3(2, 3, 4)))",
	  "[(2, 0, 0) (0, 3, 0) (0, 0, 1)], [(2, 0, 0) (0, 3, 0) (0, 0, 4)]" },
	{ "return show(qv.CrossProductMat3(qv.Vec3(1, 2, 3)) * qv.Vec3(4, 5, 6)), show(qv.Cross(qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6)))",
	  "(-3, 6, -3), (-3, 6, -3)" },
	{ "return qv.Transpose(qv.Mat44())", "error: incorrect type for argument 1 to function Transpose, expected Mat3 m" },
	{ "return qv.Orthonormalize(qv.Mat44())", "error: incorrect type for argument 1 to function Orthonormalize, expected Mat3 m or Mat4 m" },
}, env)

-- Rows and columns: 0-based, the index type named by the matrix, an index outside the matrix refused.
cases.check({
	{ "return show(qv.GetRow(m3(), 0)), show(qv.GetRow(m4(), 0)), show(qv.GetRow(m44(), 3))", "(1, 4, 7), (1, 4, 7, 10), (4, 8, 12, 16)" },
	{ "local c = qv.GetColumn(m4(), 3) return show(c), getmetatable(c).__name, show(qv.GetColumn(m3(), 2)), show(qv.GetColumn(m44(), 1))",
	  "(10, 11, 12), Vec3, (7, 8, 9), (5, 6, 7, 8)" },
	{ "local m = m3() qv.SetRow(m, 1, qv.Vec3(0, 0, 0)) qv.SetColumn(m, 2, qv.Vec3(9, 9, 9)) return show(m)", "[(1, 0, 3) (4, 0, 6) (9, 9, 9)]" },
	{ "local m = m4() qv.SetRow(m, 2, qv.Vec4(0, 0, 0, 1)) qv.SetColumn(m, 3, qv.Vec3()) return show(m)", "[(1, 2, 0) (4, 5, 0) (7, 8, 0) (0, 0, 0)]" },
	{ "local m = m44() qv.SetRow(m, 3, qv.Vec4()) qv.SetColumn(m, 0, qv.Vec4(1, 1, 1, 1)) return show(m)",
	  "[(1, 1, 1, 1) (5, 6, 7, 0) (9, 10, 11, 0) (13, 14, 15, 0)]" },
	{ "return qv.SetRow(m4(), 0, qv.Vec3())", "error: incorrect type for argument 3 to function SetRow, expected Vec4 v" },
	{ "return qv.SetRow(m3(), 0, qv.Vec4())", "error: incorrect type for argument 3 to function SetRow, expected Vec3 row" },
	{ "return qv.SetColumn(m3(), 0, 1)", "error: incorrect type for argument 3 to function SetColumn, expected Vec3 column" },
	{ "return qv.GetRow(m3(), 1.0)", "error: incorrect type for argument 2 to function GetRow, expected uint32_t n" },
	{ "return qv.GetRow(m4(), 1.0)", "error: incorrect type for argument 2 to function GetRow, expected unsigned_int n" },
	{ "return qv.GetColumn(m44(), '1')", "error: incorrect type for argument 2 to function GetColumn, expected uint32_t idx" },
	{ "return qv.SetRow(qv.Vec3(), 0, qv.Vec3())", "error: incorrect type for argument 1 to function SetRow, expected Mat3 m, Mat4 m or Mat44 m" },
	{ "return qv.GetRow(m3(), 3)", "error: incorrect value 3 for argument 2 to function GetRow, expected a row of Mat3 from 0 to 2" },
	{ "return qv.GetRow(m3(), -1)", "error: incorrect value 4294967295 for argument 2 to function GetRow, expected a row of Mat3 from 0 to 2" },
	{ "return qv.GetRow(m4(), 3)", "error: incorrect value 3 for argument 2 to function GetRow, expected a row of Mat4 from 0 to 2" },
	{ "return show(qv.GetColumn(m4(), 4294967296 + 3))", "(10, 11, 12)" },
	{ "return qv.GetColumn(m4(), 4)", "error: incorrect value 4 for argument 2 to function GetColumn, expected a column of Mat4 from 0 to 3" },
	{ "return qv.GetRow(m44(), 4)", "error: incorrect value 4 for argument 2 to function GetRow, expected a row of Mat44 from 0 to 3" },
	{ "local m = m44() local ok = pcall(qv.SetColumn, m, 4, qv.Vec4()) return ok, show(m) == show(m44())", "false, true" },
	{ "local m = m3() local ok, e = pcall(qv.SetRow, m, 7, qv.Vec3()) return ok, e, show(m) == show(m3())",
	  "false, incorrect value 7 for argument 2 to function SetRow, expected a row of Mat3 from 0 to 2, true" },
	{ "return qv.SetColumn(m3(), 3, qv.Vec3())", "error: incorrect value 3 for argument 2 to function SetColumn, expected a column of Mat3 from 0 to 2" },
	-- A Set function on a constant changes that copy only.
	{ "local m = qv.Mat3.Identity qv.SetRow(m, 0, qv.Vec3(5, 5, 5)) return show(m), show(qv.Mat3.Identity)",
	  "[(5, 0, 0) (5, 1, 0) (5, 0, 1)], [(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
}, env)

-- Axes, translation and scale; the rectangle forms of GetX, GetY, SetX and SetY.
cases.check({
	{ "return show(qv.GetX(m3())), show(qv.GetY(m4())), show(qv.GetZ(m4())), show(qv.GetTranslation(m4()))", "(1, 2, 3), (4, 5, 6), (7, 8, 9), (10, 11, 12)" },
	{ "local m = qv.Mat3(qv.Vec3(1, 0, 0), qv.Vec3(0, 1, 0), qv.Vec3(5, 6, 9)) return show(qv.GetTranslation(m))", "(5, 6, 0)" },
	{ "local m = qv.Mat3.Identity qv.SetTranslation(m, qv.Vec3(5, 6, 7)) local n = qv.Mat3.Identity qv.SetTranslation(n, qv.Vec2(1, 2)) return show(m), show(n)",
	  "[(1, 0, 0) (0, 1, 0) (5, 6, 1)], [(1, 0, 0) (0, 1, 0) (1, 2, 1)]" },
	{ "local m = qv.Mat4.Identity qv.SetTranslation(m, qv.Vec3(5, 6, 7)) qv.SetT(m, qv.GetT(m) * 2) return show(m)", "[(1, 0, 0) (0, 1, 0) (0, 0, 1) (10, 12, 14)]" },
	{ "return qv.SetTranslation(qv.Vec3(), qv.Vec3())", "error: incorrect type for argument 1 to function SetTranslation, expected Mat3 m, Mat3 m or Mat4 m" },
	{ "return qv.SetTranslation(qv.Mat3(), 1)", "error: incorrect type for argument 2 to function SetTranslation, expected Vec3 T or Vec2 T" },
	{ "return qv.SetTranslation(qv.Mat4(), qv.Vec2())", "error: incorrect type for argument 2 to function SetTranslation, expected Vec3 T" },
	{ "return show(qv.GetScale(qv.ScaleMat3(qv.Vec3(2, 3, 4)))), show(qv.GetScale(qv.ScaleMat4(qv.Vec3(-2, 3, 4)))), show(qv.GetS(qv.ScaleMat4(5)))",
	  "(2, 3, 4), (2, 3, 4), (5, 5, 5)" },
	-- SetScale and SetS leave a zero axis at zero.
	{ "local m = qv.Mat3(qv.Vec3(2, 0, 0), qv.Vec3(), qv.Vec3(0, 0, 4)) qv.SetScale(m, qv.Vec3(3, 3, 3)) return show(m)", "[(3, 0, 0) (0, 0, 0) (0, 0, 3)]" },
	{ "local m = qv.Mat4(2, 0, 0, 0, 0, 0, 0, 0, 4, 1, 1, 1) qv.SetS(m, qv.Vec3(3, 3, 3)) local n = qv.Mat4.Identity qv.SetScale(n, qv.Vec3(1, 2, 3)) return show(m), show(n)",
	  "[(3, 0, 0) (0, 0, 0) (0, 0, 3) (1, 1, 1)], [(1, 0, 0) (0, 2, 0) (0, 0, 3) (0, 0, 0)]" },
	{ "local m = qv.Mat3() qv.SetX(m, qv.Vec3(1, 2, 3)) qv.SetY(m, qv.Vec3(4, 5, 6)) qv.SetZ(m, qv.Vec3(7, 8, 9)) return m == m3()", "true" },
	{ "local m = qv.Mat4() qv.SetX(m, qv.Vec3(1, 2, 3)) qv.SetY(m, qv.Vec3(4, 5, 6)) qv.SetZ(m, qv.Vec3(7, 8, 9)) return show(m)",
	  "[(1, 2, 3) (4, 5, 6) (7, 8, 9) (0, 0, 0)]" },
	{ "local m = qv.Mat3() qv.SetAxises(m, qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6), qv.Vec3(7, 8, 9)) return m == m3()", "true" },
	{ "return qv.SetX(qv.Mat3(), 1)", "error: incorrect type for argument 2 to function SetX, expected Vec3 X" },
	{ "return qv.SetY(qv.Mat4(), qv.Vec4())", "error: incorrect type for argument 2 to function SetY, expected Vec3 Y" },
	{ "return qv.GetX(qv.Vec3())", "error: incorrect type for argument 1 to function GetX, expected Mat3 m, Mat4 m, Rect rect or IntRect rect" },
	{ "return qv.GetZ(qv.Rect())", "error: incorrect type for argument 1 to function GetZ, expected Mat3 m or Mat4 m" },
	{ "local r = qv.Rect(0, 0, 10, 5) qv.SetX(r, 3) return show(r), qv.GetX(r), qv.GetY(qv.Rect(1, 2, 3, 4))", "(3, 0, 13, 5), 3.0, 2.0" },
	{ "local r = qv.Rect(0, 0, 10, 5) qv.SetY(r, -1.5) return show(r)", "(0, -1.5, 10, 3.5)" },
	{ "local r = qv.IntRect(1, 2, 3, 4) qv.SetX(r, 10) qv.SetY(r, 20) return show(r), qv.GetX(r), math.type(qv.GetY(r))", "(10, 20, 12, 22), 10, integer" },
	{ "local r = qv.IntRect(0, -2147483648, 0, 2147483647) qv.SetY(r, 1) return show(r)", "(0, 1, 0, 0)" },
	{ "return qv.SetX(qv.Rect(), 'x')", "error: incorrect type for argument 2 to function SetX, expected float x" },
	{ "return qv.SetY(qv.IntRect(), 1.5)", "error: incorrect type for argument 2 to function SetY, expected int y" },
}, env)

-- Mat4 transforms and builders.
cases.check({
	{ "return show(qv.TranslationMat4(qv.Vec3(1, 2, 3))), qv.ScaleMat4(2) == qv.ScaleMat4(qv.Vec3(2, 2, 2))", "[(1, 0, 0) (0, 1, 0) (0, 0, 1) (1, 2, 3)], true" },
	{ "return show(qv.InverseFast(qv.Mat4(2, 0, 0, 0, 2, 0, 0, 0, 2, 2, 4, 6)))", "[(0.5, 0, 0) (0, 0.5, 0) (0, 0, 0.5) (-1, -2, -3)]" },
	{ "local a, b = m4(), qv.TranslationMat4(qv.Vec3(9, 9, 9)) return qv.LerpAsOrthonormalBase(a, b, 0, true) == a, qv.LerpAsOrthonormalBase(a, b, 1, true) == b",
	  "true, true" },
	{ "return show(qv.LerpAsOrthonormalBase(qv.Mat4.Identity, qv.TranslationMat4(qv.Vec3(10, 0, -4)), 0.5))", "[(1, 0, 0) (0, 1, 0) (0, 0, 1) (5, 0, -2)]" },
	{ "return qv.LerpAsOrthonormalBase(qv.Mat4(), qv.Mat4(), 0, 1)", "error: incorrect type for argument 4 to function LerpAsOrthonormalBase, expected bool fast" },
	{ "local p, r, s = qv.Decompose(qv.Mat4(-1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3)) return show(p), show(s), show(qv.GetS(qv.Mat4(-1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 2, 3)))",
	  "(1, 2, 3), (-1, 1, 1), (1, 1, 1)" },
	{ "local m = qv.TransformationMat4(qv.Vec3(1, 2, 3), qv.Vec3(0.1, 0.2, 0.3), qv.Vec3(2, 3, 4)) local p, r, s = qv.Decompose(m, qv.RO_YXZ)"
	  .. " return show(p), ('%.5f %.5f %.5f'):format(r.x, r.y, r.z), ('%.5f %.5f %.5f'):format(s.x, s.y, s.z)",
	  "(1, 2, 3), 0.10000 0.20000 0.30000, 2.00000 3.00000 4.00000" },
	{ "return qv.Decompose(qv.Mat4(), 4.0)", "error: incorrect type for argument 2 to function Decompose, expected RotationOrder rotation_order" },
	{ "return show(qv.Mat4LookAt(qv.Vec3(1, 2, 3), qv.Vec3(1, 2, 3), qv.Vec3(2, 2, 2))), show(qv.Mat4LookAt(qv.Vec3(1, 2, 3), qv.Vec3(1, 2, 9)))",
	  "[(2, 0, 0) (0, 2, 0) (0, 0, 2) (1, 2, 3)], [(1, 0, 0) (0, 1, 0) (0, 0, 1) (1, 2, 3)]" },
	{ "return show(qv.Mat4LookAtUp(qv.Vec3(), qv.Vec3(0, 0, 5), qv.Vec3(0, 1, 0))), show(qv.Mat4LookToward(qv.Vec3(1, 1, 1), qv.Vec3(0, 0, 1), qv.Vec3(3, 3, 3)))",
	  "[(1, 0, 0) (0, 1, 0) (0, 0, 1) (0, 0, 0)], [(3, 0, 0) (0, 3, 0) (0, 0, 3) (1, 1, 1)]" },
	{ "return show(qv.Mat4LookTowardUp(qv.Vec3(), qv.Vec3(1, 0, 0), qv.Vec3(0, 1, 0)))", "[(0, 0, -1) (0, 1, 0) (1, 0, 0) (0, 0, 0)]" },
	{ "return qv.Mat4LookAt(qv.Vec3())", "error: incorrect number of arguments to function Mat4LookAt" },
	{ "local p, r = qv.Vec3(1, 2, 3), qv.Vec3(0.1, 0.2, 0.3) return qv.TransformationMat4(p, r) == qv.TransformationMat4(p, qv.RotationMat3(r)),"
	  .. " qv.TransformationMat4(p, r, qv.Vec3(2, 2, 2)) == qv.TransformationMat4(p, qv.RotationMat3(r), qv.Vec3(2, 2, 2))", "true, true" },
	{ "return qv.TransformationMat4('p', qv.Vec3())", "error: incorrect type for argument 1 to function TransformationMat4, expected Vec3 pos or Vec3 pos" },
	{ "return qv.TransformationMat4(qv.Vec3(), 1)", "error: incorrect type for argument 2 to function TransformationMat4, expected Vec3 rot or Mat3 rot" },
	{ "return qv.TransformationMat4(qv.Vec3(), qv.Mat3(), 1)", "error: incorrect type for argument 3 to function TransformationMat4, expected Vec3 scale" },
}, env)

cases.finish()
