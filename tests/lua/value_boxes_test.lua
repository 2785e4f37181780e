-- Vector arithmetic makes a new box per operation. Boxes of value classes have no finalizer, so Lua's collector
-- reclaims them as fast as a script makes them: the heap stays bounded while many vectors are kept alive and
-- many more are made and dropped.
local qv = require("quorvel")

local kept = {}
for i = 1, 100000 do
	kept[i] = qv.Vec3(i, 0, 0)
end
collectgarbage()
local start = collectgarbage("count")
local peak = start

local a, b = qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6)
for i = 1, 1000000 do
	local c = a + b
	if i % 1000 == 0 then
		peak = math.max(peak, collectgarbage("count"))
	end
end
collectgarbage()
local after = collectgarbage("count")

local failures = 0
local function expect(ok, what)
	if not ok then
		failures = failures + 1
		io.stderr:write(("FAILED %s (start %.0f KB, peak %.0f KB, after %.0f KB)\n"):format(what, start, peak, after))
	end
end
-- The incremental collector lets the heap grow to about twice what is alive before a cycle ends.
expect(peak < 3 * start, "the heap stays within a bound of the live boxes while temporaries are made")
expect(after < start + 256, "a full collection leaves the heap where it started")
expect(#kept == 100000 and kept[100000].x == 100000, "the kept vectors are intact")
if failures > 0 then
	os.exit(1)
end
print("all cases passed")
