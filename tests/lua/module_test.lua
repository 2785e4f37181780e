-- The module table that require "quorvel" returns: its integer constants, class tables and functions as raw
-- fields, the read-only module variables behind its metatable, and the banner the entry logs.
local cases = require("cases")
local constants = require("interface_constants")
local classes = require("interface_classes")
local qv = require("quorvel")

local env = { qv = qv, require = require, type = type, math = math, rawget = rawget, rawequal = rawequal,
	getmetatable = getmetatable, next = next, pcall = pcall, package = package }

cases.check({
	{ "return type(qv), qv == require('quorvel')", "table, true" },
	{ "return qv.NoSuchName", "nil" },
	{ "return qv[1], qv[true], qv[2.5]", "nil, nil, nil" },
	-- Writes of variables and of new names are dropped without an error.
	{ "qv.RF_VSync = 1 return qv.RF_VSync, rawget(qv, 'RF_VSync')", "128, nil" },
	{ "qv.NotAName = 1 return qv.NotAName, rawget(qv, 'NotAName')", "nil, nil" },
	{ "qv[1] = 1 qv[true] = 1 return qv[1], rawget(qv, true)", "nil, nil" },
	{ "return math.type(qv.TF_ReadBack), qv.TF_ReadBack", "integer, 140737488355328" },
	{ "return qv.RO_Default == qv.RO_YXZ, qv.ImGuiPopupFlags_MouseButtonLeft == qv.ImGuiPopupFlags_None", "true, true" },
	{ "return qv.VFF_UNKNOWN, qv.ImGuiWindowFlags_NoInputs, qv.ImGuiCol_PlotLines", "-1, 786944, 40" },
	-- The metatable: variables by __index, dropped writes by __newindex, a __gc that does nothing.
	{ "local m = getmetatable(qv) return type(m.__index), type(m.__newindex), m.__gc(qv)", "function, function" },
	{ "return getmetatable(qv).__index(qv, 'RF_HiDPI'), getmetatable(qv).__index(qv, {})", "131072" },
	-- Class tables are empty tables with a metatable; constructors still work through them.
	{ "return next(qv.Vec3), type(getmetatable(qv.Vec3).__index), qv.Vec3(1, 2, 3).y", "nil, function, 2.0" },
}, env)

-- Every constant with its documented value, as a Lua integer.
local expected = {}
local list = {}
for _, entry in ipairs(constants) do
	local name, value = entry[1], entry[2]
	expected[name] = value
	list[#list + 1] = { ("return math.type(qv.%s), qv.%s"):format(name, name), "integer, " .. value }
end
cases.check(list, env)

-- The raw fields are the constants, the declared classes and the functions, nothing else.
local known_class = {}
for _, name in ipairs(classes) do
	known_class[name] = true
end
local integers, tables, functions, others = 0, 0, 0, {}
for key, value in pairs(qv) do
	if math.type(value) == "integer" and expected[key] then
		integers = integers + 1
	elseif type(value) == "table" and known_class[key] then
		tables = tables + 1
	elseif type(value) == "function" then
		functions = functions + 1
	else
		others[#others + 1] = tostring(key)
	end
end
cases.check({
	{ "return " .. integers, "682" },
	{ "return " .. #others .. ", '" .. table.concat(others, " ") .. "'", "0, " },
	{ "return #qv_classes", "163" },
}, { qv_classes = classes })
for _, name in ipairs({ "Vec3", "Vec4", "Vec2", "iVec2" }) do
	cases.check({ { ("return type(rawget(qv, '%s'))"):format(name), "table" } }, env)
end

-- The integer module variables whose engine values exist: served through __index, never raw fields.
local variables = {
	{ "RF_None", 0 }, { "RF_MSAA2X", 0x10 }, { "RF_MSAA4X", 0x20 }, { "RF_MSAA8X", 0x30 }, { "RF_MSAA16X", 0x40 },
	{ "RF_VSync", 0x80 }, { "RF_MaxAnisotropy", 0x100 }, { "RF_Capture", 0x200 }, { "RF_FlushAfterRender", 0x2000 },
	{ "RF_FlipAfterRender", 0x4000 }, { "RF_SRGBBackBuffer", 0x8000 }, { "RF_HDR10", 0x10000 },
	{ "RF_HiDPI", 0x20000 }, { "RF_DepthClamp", 0x40000 }, { "RF_Suspend", 0x80000 },
	{ "DF_IFH", 2 }, { "DF_Profiler", 0x10 }, { "DF_Stats", 4 }, { "DF_Text", 8 }, { "DF_Wireframe", 1 },
	{ "CF_None", 0 }, { "CF_Color", 1 }, { "CF_Depth", 2 }, { "CF_Stencil", 4 }, { "CF_DiscardColor0", 0x8 },
	{ "CF_DiscardColor1", 0x10 }, { "CF_DiscardColor2", 0x20 }, { "CF_DiscardColor3", 0x40 },
	{ "CF_DiscardColor4", 0x80 }, { "CF_DiscardColor5", 0x100 }, { "CF_DiscardColor6", 0x200 },
	{ "CF_DiscardColor7", 0x400 }, { "CF_DiscardDepth", 0x800 }, { "CF_DiscardStencil", 0x1000 },
	{ "CF_DiscardColorAll", 0x7f8 }, { "CF_DiscardAll", 0x1ff8 },
	{ "TF_UMirror", 1 }, { "TF_UClamp", 2 }, { "TF_UBorder", 3 }, { "TF_VMirror", 4 }, { "TF_VClamp", 8 },
	{ "TF_VBorder", 0xc }, { "TF_WMirror", 0x10 }, { "TF_WClamp", 0x20 }, { "TF_WBorder", 0x30 },
	{ "TF_SamplerMinPoint", 0x40 }, { "TF_SamplerMinAnisotropic", 0x80 }, { "TF_SamplerMagPoint", 0x100 },
	{ "TF_SamplerMagAnisotropic", 0x200 }, { "TF_BlitDestination", 0x400000000000 },
	{ "TF_ReadBack", 0x800000000000 }, { "TF_RenderTarget", 0x1000000000 }, { "TF_ComputeWrite", 0x100000000000 },
	{ "LSSF_Nodes", 1 }, { "LSSF_Scene", 2 }, { "LSSF_Anims", 4 }, { "LSSF_KeyValues", 8 }, { "LSSF_Physics", 0x10 },
	{ "LSSF_Scripts", 0x20 }, { "LSSF_All", 0xffff }, { "LSSF_QueueTextureLoads", 0x10000 },
	{ "LSSF_FreezeMatrixToTransformOnSave", 0x20000 }, { "LSSF_QueueModelLoads", 0x80000 },
	{ "LSSF_DoNotLoadResources", 0x40000 }, { "LSSF_DoNotChangeCurrentCameraIfValid", 0xa0000 },
	{ "InvalidAudioStreamRef", -1 }, { "SND_Invalid", -1 }, { "SRC_Invalid", -1 },
}
list = {}
for _, entry in ipairs(variables) do
	local name, value = entry[1], entry[2]
	list[#list + 1] = {
		("qv.%s = 5 return math.type(qv.%s), qv.%s, rawget(qv, '%s')"):format(name, name, name, name),
		("integer, %d, nil"):format(value),
	}
end
cases.check(list, env)

-- A raw field is an ordinary field: it can be replaced, and once removed its name reads nil. Done on a
-- second module table, which opening the module again in the same state gives, beside the first.
local path = package.searchpath("quorvel", package.cpath)
env.second = package.loadlib(path, "luaopen_quorvel")()
cases.check({
	{ "return rawequal(second, qv), second.LL_Error, getmetatable(second) ~= getmetatable(qv)", "false, 4, true" },
	{ "second.LL_Error = 7 return second.LL_Error, qv.LL_Error", "7, 4" },
	{ "second.LL_Error = nil return second.LL_Error", "nil" },
	{ "local v = qv.Vec3(1, 2, 3) return (v + second.Vec3(1, 1, 1)).z", "4.0" },
}, env)

-- The banner: logged by every call of the entry, so once for any number of requires, then once more for
-- a direct call of the loader. Skipped where a shell cannot start (the ThreadSanitizer runtime preloaded into
-- every child crashes /bin/sh); the C++ banner test covers it there.
if not os.getenv("QV_TEST_NO_SHELL") then
	local child = [[
	local qv = require('quorvel')
	require('quorvel')
	package.loadlib(package.searchpath('quorvel', package.cpath), 'luaopen_quorvel')()
	print('done')
	]]
	local script = os.tmpname()
	local file = assert(io.open(script, "w"))
	file:write(child)
	file:close()
	local function quoted(text)
		return "'" .. text:gsub("'", "'\\''") .. "'"
	end
	local pipe = assert(io.popen(quoted(arg[-1]) .. " " .. quoted(script)))
	local output = pipe:read("a")
	pipe:close()
	os.remove(script)
	local banners, shape = 0, true
	for line in output:gmatch("[^\n]+") do
		if line:find("Quorvel", 1, true) then
			banners = banners + 1
			local target, sha, date, time = line:match(
				"^%(%d+:%d%d%d:%d%d%d:%d%d%d%) Quorvel 3%.3%.1 for Lua 5%.3 on (%S+) %(build (%w+) "
					.. "(%u%l%l [ %d]%d %d%d%d%d) (%d%d:%d%d:%d%d)%)$")
			shape = shape and target ~= nil and (#sha == 40 or sha == "unknown")
			if not target then
				io.stderr:write("banner line: " .. line .. "\n")
			end
		end
	end
	cases.check({
		{ "return " .. banners .. ", " .. tostring(shape), "2, true" },
		{ "return " .. ("%q"):format(output:match("[^\n]*\n?$") or ""), "done\n" },
	}, {})
end

cases.finish()
