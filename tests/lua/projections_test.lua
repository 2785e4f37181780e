-- Planes, projection matrices, clip and screen space, and frustums with their plane accessors. The NDC
-- depth flag stays clear here (depth 0..1): nothing in this process starts a renderer.
local cases = require("cases")
local qv = require("quorvel")
local show, near, keys = require("show")(qv)
local env = setmetatable({ qv = qv, show = show, keys = keys }, { __index = _G })
env.near = function(v)
	return near(v, 5)
end
env.planes = function(f)
	return table.concat({ show(f:GetTop()), show(f:GetBottom()), show(f:GetLeft()), show(f:GetRight()), show(f:GetNear()), show(f:GetFar()) }, " ")
end
env.proj = qv.ComputePerspectiveProjectionMatrix(1, 10, 1, qv.Vec2(1, 1))

-- Planes.
cases.check({
	{ "return show(qv.MakePlane(qv.Vec3(0, 1, 0), qv.Vec3(0, 2, 0))), qv.DistanceToPlane(qv.MakePlane(qv.Vec3(0, 1, 0), qv.Vec3(0, 1, 0)), qv.Vec3(5, 3, 0))",
	  "(0, 2, 0, -2), 2.0" },
	{ "return show(qv.MakePlane(qv.Vec3(0, 1, 0), qv.Vec3(0, 1, 0), qv.TranslationMat4(qv.Vec3(0, 4, 0))))", "(0, 1, 0, -5)" },
	{ "return qv.MakePlane(qv.Vec3())", "error: incorrect number of arguments to function MakePlane" },
	{ "return qv.DistanceToPlane(qv.Vec3(), qv.Vec3())", "error: incorrect type for argument 1 to function DistanceToPlane, expected Vec4 plane" },
}, env)

-- Projections: defaults by count, the messages, and the depth range of the clear NDC flag.
cases.check({
	{ "return ('%.5f %.5f'):format(qv.ZoomFactorToFov(1), qv.FovToZoomFactor(qv.ZoomFactorToFov(2)))", "1.57080 2.00000" },
	{ "return show(qv.ComputeAspectRatioX(1920, 1080)), show(qv.ComputeAspectRatioY(1920, 1080))", "(1.77777779, 1), (1, 0.5625)" },
	{ "return show(proj) == show(qv.ComputePerspectiveProjectionMatrix(1, 10, 1, qv.Vec2(1, 1), qv.Vec2(0, 0))), show(proj) == show(qv.ComputePerspectiveProjectionMatrix(1, 10, 1, qv.Vec2(1, 1), qv.Vec2(0.5, 0)))",
	  "true, false" },
	{ "return show(qv.ComputeOrthographicProjectionMatrix(1, 10, 2, qv.Vec2(1, 1))) == show(qv.ComputeOrthographicProjectionMatrix(1, 10, 2, qv.Vec2(1, 1), qv.Vec2()))", "true" },
	{ "return qv.ComputePerspectiveProjectionMatrix(1, 10, 1, qv.Vec2(1, 1), 0)",
	  "error: incorrect type for argument 5 to function ComputePerspectiveProjectionMatrix, expected Vec2 offset" },
	{ "return qv.ComputePerspectiveProjectionMatrix(1, 10, 1, qv.Vec2(1, 1), qv.Vec2(), qv.Vec2())",
	  "error: incorrect number of arguments to function ComputePerspectiveProjectionMatrix" },
	{ "return qv.Compute2DProjectionMatrix(0, 1, 640, 480, 1)", "error: incorrect type for argument 5 to function Compute2DProjectionMatrix, expected bool y_up" },
	{ "local m = qv.Compute2DProjectionMatrix(0, 1, 640, 480, true) return near(m * qv.Vec4(640, 480, 0, 1)), near(m * qv.Vec4(0, 0, 0, 1))",
	  "(1.00000, 1.00000, 0.00000, 1.00000), (-1.00000, -1.00000, 0.00000, 1.00000)" },
	-- Depth 0..1: the far plane projects to 1, the near one to 0.
	{ "local a = proj * qv.Vec4(0, 0, 10, 1) local b = proj * qv.Vec4(0, 0, 1, 1) return ('%.5f %.5f'):format(a.z / a.w, b.z / b.w)", "1.00000 0.00000" },
	{ "return ('%.5f'):format(qv.ExtractZoomFactorFromProjectionMatrix(proj, qv.Vec2(1, 1)))", "1.00000" },
	{ "local n, f = qv.ExtractZRangeFromProjectionMatrix(proj) local n2, f2 = qv.ExtractZRangeFromPerspectiveProjectionMatrix(proj) return ('%.4f %.4f'):format(n, f), n == n2, f == f2",
	  "1.0000 10.0000, true, true" },
	{ "local n, f = qv.ExtractZRangeFromOrthographicProjectionMatrix(qv.ComputeOrthographicProjectionMatrix(2, 20, 1, qv.Vec2(1, 1))) return ('%.4f %.4f'):format(n, f)",
	  "2.0000 20.0000" },
	{ "return ('%.5f'):format(qv.ProjectZToClipSpace(10, proj))", "1.00000" },
}, env)

-- Clip and screen space: (ok, point), the point zero beside false.
cases.check({
	{ "local ok, c = qv.ProjectToClipSpace(proj, qv.Vec3(0, 0, 10)) return ok, near(c)", "true, (0.00000, 0.00000, 1.00000)" },
	{ "local ok, c = qv.ProjectToClipSpace(proj, qv.Vec3(1, 1, -5)) return ok, show(c)", "false, (0, 0, 0)" },
	{ "local ok, c = qv.ProjectOrthoToClipSpace(qv.Mat44.Identity, qv.Vec3(1, 2, 3)) return ok, show(c)", "true, (1, 2, 3)" },
	{ "local ok, c = qv.ProjectToClipSpace(proj, qv.Vec3(2, -1, 4)) local back, v = qv.UnprojectFromClipSpace(qv.Inverse(proj), c) return ok, back, near(v)",
	  "true, true, (2.00000, -1.00000, 4.00000)" },
	{ "local ok, v = qv.UnprojectOrthoFromClipSpace(qv.Mat44.Identity, qv.Vec3(1, 2, 3)) return ok, show(v)", "true, (1, 2, 3)" },
	{ "return show(qv.ClipSpaceToScreenSpace(qv.Vec3(0, 0, 0.5), qv.Vec2(100, 50))), show(qv.ScreenSpaceToClipSpace(qv.Vec3(100, 0, 0.5), qv.Vec2(100, 50)))",
	  "(50, 25, 0.5), (1, -1, 0.5)" },
	{ "local ok, s = qv.ProjectToScreenSpace(proj, qv.Vec3(0, 0, 5), qv.Vec2(100, 50)) local back, v = qv.UnprojectFromScreenSpace(qv.Inverse(proj), s, qv.Vec2(100, 50))"
	  .. " return ok, ('%.4f %.4f'):format(s.x, s.y), back, near(v)", "true, 50.0000 25.0000, true, (0.00000, 0.00000, 5.00000)" },
	{ "local ok, s = qv.ProjectOrthoToScreenSpace(qv.Mat44.Identity, qv.Vec3(0, 0, 0.25), qv.Vec2(10, 10)) local back, v = qv.UnprojectOrthoFromScreenSpace(qv.Mat44.Identity, s, qv.Vec2(10, 10))"
	  .. " return ok, show(s), back, show(v)", "true, (5, 5, 0.25), true, (0, 0, 0.25)" },
	{ "local ok, s = qv.ProjectToScreenSpace(proj, qv.Vec3(0, 0, -1), qv.Vec2(10, 10)) return ok, show(s)", "false, (0, 0, 0)" },
	{ "return qv.ProjectToClipSpace(proj, qv.Vec4())", "error: incorrect type for argument 2 to function ProjectToClipSpace, expected Vec3 view" },
}, env)

-- Frustums: made by functions only, planes read and written as copies.
cases.check({
	{ "return qv.Frustum()", "error: attempt to call a table value (field 'Frustum')" },
	-- The near plane is clip z = -w: with depth 0..1 it lies at n f / (2 f - n) = 10 / 19.
	{ "local f = qv.MakeFrustum(proj) return near(f:GetNear()), near(f:GetLeft())", "(0.00000, 0.00000, -1.00000, 0.52632), (-0.70711, 0.00000, -0.70711, 0.00000)" },
	{ "local m = qv.TransformationMat4(qv.Vec3(1, 2, 3), qv.Vec3(0.1, 0.2, 0.3)) return planes(qv.MakeFrustum(proj, m)) == planes(qv.TransformFrustum(qv.MakeFrustum(proj), m))",
	  "true" },
	{ "local f = qv.MakeFrustum(proj) local n = f:GetNear() n.w = 5 local before = show(f:GetNear()) f:SetNear(n) return before, show(f:GetNear())",
	  "(-0, -0, -1, 0.526315808), (-0, -0, -1, 5)" },
	{ [[local f = qv.MakeFrustum(proj) local p = qv.Vec4(1, 2, 3, 4)
	    f:SetTop(p) f:SetBottom(p * 2) f:SetLeft(p * 3) f:SetRight(p * 4) f:SetNear(p * 5) f:SetFar(p * 6) return planes(f)]],
	  "(1, 2, 3, 4) (2, 4, 6, 8) (3, 6, 9, 12) (4, 8, 12, 16) (5, 10, 15, 20) (6, 12, 18, 24)" },
	{ "local f = qv.MakeFrustum(proj) return f:GetTop(1)", "error: incorrect number of arguments to method GetTop of Frustum" },
	{ "local f = qv.MakeFrustum(proj) return f:SetTop(1)", "error: incorrect type for argument 1 to method SetTop of Frustum, expected Vec4 plane" },
	{ "local f = qv.MakeFrustum(proj) return f.GetFar(qv.Mat44())", "error: incorrect type for argument 0 to method GetFar of Frustum, expected Frustum" },
	{ "local f = qv.MakeFrustum(proj) return f == f, qv.MakeFrustum(proj) == qv.MakeFrustum(proj), f.x", "true, false, nil" },
	{ "return keys(qv.MakeFrustum(proj))", "__eq __gc __index __name __newindex" },
	{ "return qv.TransformFrustum(proj, qv.Mat4())", "error: incorrect type for argument 1 to function TransformFrustum, expected Frustum frustum" },
}, env)

-- TestVisibility: by count, then by argument 2 for three arguments; the point form holds one point.
env.f = qv.MakeFrustum(env.proj)
cases.check({
	{ "return qv.TestVisibility(f, qv.MinMax(qv.Vec3(-0.1, -0.1, 4), qv.Vec3(0.1, 0.1, 5))), qv.V_Inside", "1, 1" },
	{ "return qv.TestVisibility(f, qv.MinMax(qv.Vec3(-1, -1, 4), qv.Vec3(9, 1, 5))), qv.TestVisibility(f, qv.MinMax(qv.Vec3(0, 0, -5), qv.Vec3(1, 1, -4)))", "2, 0" },
	{ "return qv.TestVisibility(f, qv.Vec3(0, 0, 5), 0.5), qv.TestVisibility(f, qv.Vec3(0, 0, 5), 100), qv.TestVisibility(f, qv.Vec3(0, 0, -50), 1)", "1, 2, 0" },
	{ "local p = qv.Vec3(0, 0, 5) return qv.TestVisibility(f, 1, p), qv.TestVisibility(f, 1, p, 0), qv.TestVisibility(f, 1, qv.Vec3(0, 0, -5))", "1, 1, 0" },
	{ "return qv.TestVisibility(f, 0, qv.Vec3(0, 0, 5)), qv.TestVisibility(f, 0, qv.Vec3(0, 0, 5), 3) == qv.V_Outside", "0, true" },
	{ "return qv.TestVisibility(f, 1, qv.Vec3(0, 0, 0), 1), qv.TestVisibility(f, 1, qv.Vec3(0, 0, 0), 0)", "1, 0" },
	{ "return qv.TestVisibility(f, 2, qv.Vec3())",
	  "error: incorrect value 2 for argument 2 to function TestVisibility, expected 0 or 1 (one Vec3 holds one point)" },
	{ "return qv.TestVisibility(f, -1, qv.Vec3(), 0)",
	  "error: incorrect value 4294967295 for argument 2 to function TestVisibility, expected 0 or 1 (one Vec3 holds one point)" },
	{ "return qv.TestVisibility(f, qv.Vec3())", "error: incorrect type for argument 2 to function TestVisibility, expected MinMax minmax" },
	{ "return qv.TestVisibility(1, 2, 3)", "error: incorrect type for argument 1 to function TestVisibility, expected Frustum frustum or Frustum frustum" },
	{ "return qv.TestVisibility(f, 'x', 1)", "error: incorrect type for argument 2 to function TestVisibility, expected uint32_t count or Vec3 origin" },
	{ "return qv.TestVisibility(f, 1, qv.Vec3(), 'd')", "error: incorrect type for argument 4 to function TestVisibility, expected float distance" },
	{ "return qv.TestVisibility(f)", "error: incorrect number of arguments to function TestVisibility" },
}, env)

cases.finish()
