-- Rotation orders, Inverse, the quaternion functions, the rotation matrix builders and the rotation readers
-- of a transform.
local cases = require("cases")
local qv = require("quorvel")
local show, near = require("show")(qv)
local env = setmetatable({ qv = qv, show = show, near = near, pi = 3.1415927 }, { __index = _G })

-- Rotation orders: integers only, by their low 8 bits; unknown orders reverse to RO_YXZ.
cases.check({
	{ "return qv.ReverseRotationOrder(qv.RO_XY), qv.ReverseRotationOrder(4), qv.ReverseRotationOrder(260), qv.ReverseRotationOrder(255)", "4, 2, 2, 4" },
	{ "return qv.ReverseRotationOrder(0), qv.ReverseRotationOrder(5), qv.ReverseRotationOrder(1), qv.ReverseRotationOrder(3)", "5, 0, 3, 1" },
	{ "return qv.ReverseRotationOrder(4.0)", "error: incorrect type for argument 1 to function ReverseRotationOrder, expected RotationOrder rotation_order" },
}, env)

-- Inverse: Mat3 and Mat4 give (ok, inverse), Mat44 (inverse, ok).
cases.check({
	{ "return show(qv.Inverse(qv.Quaternion(0, 0, 0, 0))), show(qv.Inverse(qv.Quaternion(0, 0, 0, 2))), show(qv.Inverse(qv.Quaternion(1, 0, 0, 0)))",
	  "(0, 0, 0, 1), (-0, -0, -0, 0.5), (-1, -0, -0, 0)" },
	{ "local ok, m = qv.Inverse(qv.Mat3.Identity * 2) return ok, show(m)", "true, [(0.5, 0, 0) (0, 0.5, 0) (0, 0, 0.5)]" },
	-- A singular Mat3 gives the adjugate.
	{ "local ok, m = qv.Inverse(qv.Mat3(qv.Vec3(1, 0, 0), qv.Vec3(0, 1, 0), qv.Vec3())) return ok, show(m)", "false, [(0, 0, 0) (0, 0, 0) (0, 0, 1)]" },
	{ "local ok, m = qv.Inverse(qv.TranslationMat4(qv.Vec3(1, 2, 3))) return ok, show(m)", "true, [(1, 0, 0) (0, 1, 0) (0, 0, 1) (-1, -2, -3)]" },
	{ "local ok, m = qv.Inverse(qv.Mat4(1, 0, 0, 0, 1, 0, 0, 0, 0, 5, 6, 7)) return ok, show(m)", "false, [(0, 0, 0) (0, 0, 0) (0, 0, 0) (0, 0, 0)]" },
	{ "local m, ok = qv.Inverse(qv.Mat44()) return show(m), ok", "[(1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (0, 0, 0, 1)], false" },
	{ "local m, ok = qv.Inverse(qv.Mat44.Identity * qv.TranslationMat4(qv.Vec3(1, 0, 0))) return show(m), ok",
	  "[(1, 0, 0, 0) (0, 1, 0, 0) (0, 0, 1, 0) (-1, 0, 0, 1)], true" },
	{ "return show(qv.Inverse(qv.Vec3(0, 2, -4)))", "(inf, 0.5, -0.25)" },
	{ "return qv.Inverse('m')", "error: incorrect type for argument 1 to function Inverse, expected Quaternion q, Mat3 m, Mat4 m, Mat44 m or Vec3 v" },
}, env)

-- Quaternions.
cases.check({
	{ "local q = qv.QuaternionFromAxisAngle(pi / 2, qv.Vec3(0, 0, 1)) return near(q), near(qv.Rotate(q, qv.Vec3(1, 0, 0))), near(qv.Rotate(q, qv.Vec4(1, 0, 0, 7)))",
	  "(0.000000, 0.000000, 0.707107, 0.707107), (0.000000, 1.000000, 0.000000), (0.000000, 1.000000, 0.000000, 7.000000)" },
	{ "return show(qv.QuaternionFromAxisAngle(0, qv.Vec3(0, 1, 0))), show(qv.QuaternionFromAxisAngle(1, qv.Vec3()))", "(0, 0, 0, 1), (0, 0, 0, 1)" },
	{ "return qv.Rotate(qv.Vec3(), qv.Vec3())", "error: incorrect type for argument 1 to function Rotate, expected Quaternion q or Quaternion q" },
	{ "return qv.Rotate(qv.Quaternion(), qv.Vec2())", "error: incorrect type for argument 2 to function Rotate, expected Vec3 v or Vec4 v" },
	-- The shorter arc: from q to -q is no turn at all; halfway to a quarter turn is an eighth.
	{ "local q = qv.Quaternion(0, 0, 0.70710677, 0.70710677) return near(qv.Slerp(q, q * -1, 0.5)), near(qv.Slerp(qv.Quaternion(), q, 0.5))",
	  "(0.000000, 0.000000, 0.707107, 0.707107), (0.000000, 0.000000, 0.382683, 0.923880)" },
	{ "return qv.Slerp(qv.Quaternion(), qv.Quaternion())", "error: incorrect number of arguments to function Slerp" },
	{ "local v = qv.Vec3(0.1, 0.2, 0.3) return show(qv.QuaternionFromEuler(v)) == show(qv.QuaternionFromEuler(v, qv.RO_YXZ)), show(qv.QuaternionFromEuler(v, 260)) == show(qv.QuaternionFromEuler(v))",
	  "true, true" },
	{ "return show(qv.QuaternionFromEuler(0.1, 0.2, 0.3)) == show(qv.QuaternionFromEuler(qv.Vec3(0.1, 0.2, 0.3))), show(qv.QuaternionFromEuler(0.1, 0.2, 0.3, qv.RO_XYZ)) ~= show(qv.QuaternionFromEuler(0.1, 0.2, 0.3))",
	  "true, true" },
	{ "return qv.QuaternionFromEuler(qv.Vec3(), 4.0)", "error: incorrect type for argument 2 to function QuaternionFromEuler, expected RotationOrder rotation_order" },
	{ "return qv.QuaternionFromEuler(qv.Vec3(), nil)", "error: incorrect type for argument 2 to function QuaternionFromEuler, expected RotationOrder rotation_order" },
	{ "return qv.QuaternionFromEuler(1, 2, 3, 4, 5)", "error: incorrect number of arguments to function QuaternionFromEuler" },
	{ "return qv.QuaternionFromEuler(1, 2)", "error: incorrect type for argument 1 to function QuaternionFromEuler, expected Vec3 euler" },
	{ "return show(qv.QuaternionLookAt(qv.Vec3(0, 0, 5))), show(qv.QuaternionFromMatrix3(qv.Mat3.Identity))", "(0, 0, 0, 1), (0, 0, 0, 1)" },
	{ "return show(qv.ToMatrix3(qv.Quaternion())), show(qv.ToMatrix3(qv.Quaternion(0, 0, 0, 2)))",
	  "[(1, 0, 0) (0, 1, 0) (0, 0, 1)], [(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
	{ "local q = qv.QuaternionFromEuler(0.1, 0.2, 0.3) return near(qv.ToEuler(q)), show(qv.ToEuler(q)) == show(qv.ToEuler(q, 4))",
	  "(0.100000, 0.200000, 0.300000), true" },
	{ "local m = qv.RotationMat3(0.1, 0.2, 0.3, qv.RO_ZYX) return near(qv.ToEuler(m, qv.RO_ZYX)), near(qv.ToEuler(qv.Mat3.Identity))",
	  "(0.100000, 0.200000, 0.300000), (0.000000, 0.000000, 0.000000)" },
	{ "return qv.ToEuler(qv.Mat3(), 4.0)", "error: incorrect type for argument 2 to function ToEuler, expected RotationOrder rotation_order" },
	{ "return qv.ToEuler(qv.Vec3())", "error: incorrect type for argument 1 to function ToEuler, expected Quaternion q or Mat3 m" },
}, env)

-- Rotation matrices.
cases.check({
	{ "return near(qv.RotationMatX(pi / 2) * qv.Vec3(0, 1, 0)), near(qv.RotationMatY(pi / 2) * qv.Vec3(0, 0, 1)), near(qv.RotationMatZ(pi / 2) * qv.Vec3(1, 0, 0))",
	  "(0.000000, 0.000000, 1.000000), (1.000000, 0.000000, 0.000000), (0.000000, 1.000000, 0.000000)" },
	{ "return near(qv.RotationMat2D(pi / 2, qv.Vec2(1, 0)) * qv.Vec2(2, 0))", "(1.000000, 1.000000)" },
	-- RO_XY keeps the given z; RotationMatXY has no z at all.
	{ "return near(qv.RotationMat3(0, 0, pi / 2, qv.RO_XY) * qv.Vec3(1, 0, 0)), show(qv.RotationMatXY(0, 0))",
	  "(0.000000, 1.000000, 0.000000), [(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
	{ "return qv.RotationMatXY(0, 0, 1)", "error: incorrect number of arguments to function RotationMatXY" },
	{ "local v = qv.Vec3(0.1, 0.2, 0.3) return qv.RotationMat3(v) == qv.RotationMat3(0.1, 0.2, 0.3, qv.RO_YXZ), qv.RotationMat3(v, 200) == qv.RotationMat3(v, qv.RO_XYZ)",
	  "true, true" },
	{ [[local a, b, c = 0.1, 0.2, 0.3 return qv.RotationMatXZY(a, b, c) == qv.RotationMat3(a, b, c, qv.RO_XZY),
	    qv.RotationMatZYX(a, b, c) == qv.RotationMat3(a, b, c, qv.RO_ZYX), qv.RotationMatXYZ(a, b, c) == qv.RotationMat3(a, b, c, qv.RO_XYZ),
	    qv.RotationMatZXY(a, b, c) == qv.RotationMat3(a, b, c, qv.RO_ZXY), qv.RotationMatYZX(a, b, c) == qv.RotationMat3(a, b, c, qv.RO_YZX),
	    qv.RotationMatYXZ(a, b, c) == qv.RotationMat3(a, b, c, qv.RO_YXZ)]], "true, true, true, true, true, true" },
	{ [[local v = qv.Vec3(1, 2, 3) return near(qv.RotationMatXYZ(0.1, 0.2, 0.3) * v) == near(qv.RotationMatX(0.1) * (qv.RotationMatY(0.2) * (qv.RotationMatZ(0.3) * v))),
	    near(qv.RotationMatZXY(0.1, 0.2, 0.3) * v) == near(qv.RotationMatZ(0.3) * (qv.RotationMatX(0.1) * (qv.RotationMatY(0.2) * v)))]], "true, true" },
	{ "return show(qv.Mat3LookAt(qv.Vec3())), show(qv.Mat3LookAt(qv.Vec3(0, 0, 3), qv.Vec3(0, 1, 0)))",
	  "[(1, 0, 0) (0, 1, 0) (0, 0, 1)], [(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
	{ "local v = qv.Vec3(0.1, 0.2, 0.3) return qv.RotationMat4(v) == qv.Mat4(qv.RotationMat3(v)), qv.RotationMat4(v, qv.RO_ZYX) == qv.Mat4(qv.RotationMat3(v, qv.RO_ZYX))",
	  "true, true" },
	{ "return qv.RotationMat4(qv.Vec3(), 'o')", "error: incorrect type for argument 2 to function RotationMat4, expected RotationOrder order" },
}, env)

-- The rotation of a transform.
cases.check({
	{ "local m = qv.TransformationMat4(qv.Vec3(1, 2, 3), qv.Vec3(0.1, 0.2, 0.3), qv.Vec3(2, 2, 2)) return near(qv.GetR(m)), near(qv.GetRotation(m, qv.RO_YXZ))",
	  "(0.100000, 0.200000, 0.300000), (0.100000, 0.200000, 0.300000)" },
	{ "return qv.GetR(qv.Mat4(), nil)", "error: incorrect type for argument 2 to function GetR, expected RotationOrder rotation_order" },
	-- A zero-length axis becomes the unit axis.
	{ "local m = qv.Mat4(2, 0, 0, 0, 0, 0, 0, 0, 3, 5, 6, 7) return show(qv.GetRMatrix(m)), show(qv.GetRotationMatrix(m))",
	  "[(1, 0, 0) (0, 1, 0) (0, 0, 1)], [(1, 0, 0) (0, 1, 0) (0, 0, 1)]" },
	{ "return qv.GetRMatrix(qv.Mat3())", "error: incorrect type for argument 1 to function GetRMatrix, expected Mat4 m" },
}, env)

cases.finish()
