-- Runs tables of {chunk, expected}: expected is the chunk's results as tostring shows them, joined by
-- ", ", or "error: " and the message, compared as a suffix (Lua puts the script position in front).
local cases = {}

local function show(...)
	local out = {}
	for i = 1, select("#", ...) do
		out[#out + 1] = tostring((select(i, ...)))
	end
	return table.concat(out, ", ")
end

local failures = 0

function cases.check(list, env)
	for _, case in ipairs(list) do
		local chunk, expected = case[1], case[2]
		local f, compile_error = load(chunk, "=case", "t", env)
		local got
		if not f then
			got = "error: " .. compile_error
		else
			local results = table.pack(pcall(f))
			if results[1] then
				got = show(table.unpack(results, 2, results.n))
			else
				got = "error: " .. tostring(results[2])
			end
		end
		local ok
		if expected:sub(1, 7) == "error: " and got:sub(1, 7) == "error: " then
			local text = expected:sub(8)
			ok = got:sub(-#text) == text
		else
			ok = got == expected
		end
		if not ok then
			failures = failures + 1
			io.stderr:write(("FAILED %s\n  expected: %s\n  got:      %s\n"):format(chunk, expected, got))
		end
	end
end

-- Ends the script with the status CTest reads.
function cases.finish()
	if failures > 0 then
		io.stderr:write(failures .. " case(s) failed\n")
		os.exit(1)
	end
	print("all cases passed")
	os.exit(0)
end

return cases
