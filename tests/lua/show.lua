-- Text of the module's value boxes for case tables: show(v) gives "(1, 2.5, 0)" for a vector, quaternion,
-- rectangle or box ("(mn) (mx)"), and the columns of a matrix, read through its products with the unit
-- vectors (matrices have no members): "[(1, 0, 0) (0, 1, 0) (0, 0, 1)]" for a Mat3, four columns for a Mat4
-- (the translation last) and a Mat44. Floats print with %.9g, so 1.0 is "1"; integers as they are.
-- Also gives near(v, digits), the components of a vector or quaternion at that many decimals ("-0.000" as
-- "0.000", so that the last bit of a sine decides no case), and keys(v), the sorted keys of v's metatable.
return function(qv)
	local function number(x)
		if math.type(x) == "integer" then
			return tostring(x)
		end
		return ("%.9g"):format(x)
	end

	local function list(...)
		local out = {}
		for i = 1, select("#", ...) do
			out[i] = number((select(i, ...)))
		end
		return "(" .. table.concat(out, ", ") .. ")"
	end

	local show
	local members = {
		Vec2 = { "x", "y" }, iVec2 = { "x", "y" }, Vec3 = { "x", "y", "z" }, Vec4 = { "x", "y", "z", "w" },
		Quaternion = { "x", "y", "z", "w" }, Rect = { "sx", "sy", "ex", "ey" }, IntRect = { "sx", "sy", "ex", "ey" },
		Color = { "r", "g", "b", "a" },
	}
	local columns = {
		Mat3 = function(m)
			return { m * qv.Vec3(1, 0, 0), m * qv.Vec3(0, 1, 0), m * qv.Vec3(0, 0, 1) }
		end,
		Mat4 = function(m)
			return { m * qv.Vec4(1, 0, 0, 0), m * qv.Vec4(0, 1, 0, 0), m * qv.Vec4(0, 0, 1, 0), m * qv.Vec3(0, 0, 0) }
		end,
		Mat44 = function(m)
			return { m * qv.Vec4(1, 0, 0, 0), m * qv.Vec4(0, 1, 0, 0), m * qv.Vec4(0, 0, 1, 0), m * qv.Vec4(0, 0, 0, 1) }
		end,
	}

	show = function(v)
		local meta = getmetatable(v)
		local name = type(meta) == "table" and meta.__name
		if members[name] then
			local values = {}
			for i, key in ipairs(members[name]) do
				values[i] = v[key]
			end
			return list(table.unpack(values))
		end
		if name == "MinMax" then
			return show(v.mn) .. " " .. show(v.mx)
		end
		if columns[name] then
			local out = {}
			for i, column in ipairs(columns[name](v)) do
				-- A Mat4 column read through a Vec4 keeps w: show only the three rows it has.
				out[i] = name == "Mat4" and list(column.x, column.y, column.z) or show(column)
			end
			return "[" .. table.concat(out, " ") .. "]"
		end
		if type(v) == "number" then
			return number(v)
		end
		return tostring(v)
	end

	local function near(v, digits)
		local out = {}
		for i, key in ipairs({ "x", "y", "z", "w" }) do
			if v[key] then
				out[i] = ("%." .. (digits or 6) .. "f"):format(v[key] + 0.0):gsub("^%-(0%.0+)$", "%1")
			end
		end
		return "(" .. table.concat(out, ", ") .. ")"
	end

	local function keys(v)
		local out = {}
		for k in pairs(getmetatable(v)) do
			out[#out + 1] = k
		end
		table.sort(out)
		return table.concat(out, " ")
	end

	return show, near, keys
end
