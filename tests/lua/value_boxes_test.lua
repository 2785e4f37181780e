-- Arithmetic makes a new box per operation. Boxes of value classes have no finalizer, so Lua's collector
-- reclaims them as fast as a script makes them: the heap stays bounded while many values are kept alive and
-- many more are made and dropped. Values larger than a box's inline storage (the matrices, MinMax) live in
-- their box too.
local qv = require("quorvel")

local v1, v2 = qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6)
local m3 = qv.Mat3(v1, v2, qv.Vec3(7, 8, 9))
local m4 = qv.Mat4(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)
local m44 = qv.Mat44(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)

-- Each class: a value to keep, a temporary made from it, and what the kept values must still read.
local classes = {
	{
		name = "Vec3",
		make = function(i) return qv.Vec3(i, 0, 0) end,
		temporary = function() return v1 + v2 end,
		intact = function(kept) return kept[100000].x == 100000 end,
	},
	{
		name = "Mat4",
		make = function(i) return qv.Mat4(i, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0) end,
		temporary = function() return m4 * m4 * 2.0 end,
		intact = function(kept) return kept[100000] == qv.Mat4(100000, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0) end,
	},
	{
		name = "Mat44",
		make = function(i) return qv.Mat44(i, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1) end,
		temporary = function() return m44 * m44 end,
		intact = function(kept) return qv.GetRow(kept[100000], 0).x == 100000 end,
	},
	{
		name = "Mat3",
		make = function(i) return qv.Mat3(qv.Vec3(i, 0, 0), v2, v1) end,
		temporary = function() return m3 * m3 end,
		intact = function(kept) return kept[100000] == qv.Mat3(qv.Vec3(100000, 0, 0), v2, v1) end,
	},
	{
		name = "MinMax",
		make = function(i) return qv.MinMax(qv.Vec3(i, 0, 0), v2) end,
		temporary = function() return qv.MinMax(v1, v2) end,
		intact = function(kept) return kept[100000].mn.x == 100000 end,
	},
}

local failures = 0
for _, class in ipairs(classes) do
	local kept = {}
	for i = 1, 100000 do
		kept[i] = class.make(i)
	end
	collectgarbage()
	local start = collectgarbage("count")
	local peak = start
	local temporary = class.temporary
	for i = 1, 1000000 do
		local t = temporary()
		if i % 1000 == 0 then
			peak = math.max(peak, collectgarbage("count"))
		end
	end
	collectgarbage()
	local after = collectgarbage("count")

	local function expect(ok, what)
		if not ok then
			failures = failures + 1
			io.stderr:write(("FAILED %s: %s (start %.0f KB, peak %.0f KB, after %.0f KB)\n"):format(class.name, what,
				start, peak, after))
		end
	end
	-- The incremental collector lets the heap grow to about twice what is alive before a cycle ends.
	expect(peak < 3 * start, "the heap stays within a bound of the live boxes while temporaries are made")
	expect(after < start + 256, "a full collection leaves the heap where it started")
	expect(#kept == 100000 and class.intact(kept), "the kept values are intact")
	expect(getmetatable(temporary()).__gc == nil, "the boxes have no finalizer")
	kept = nil
	collectgarbage()
end
if failures > 0 then
	os.exit(1)
end
print("all cases passed")
