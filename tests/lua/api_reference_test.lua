-- The script API reference against the module table: every function and class it lists is there, every
-- function and class table of the module is listed, every constant has the listed value and every variable
-- reads. QV_TEST_API_REFERENCE names the reference folder (docs/api).
local cases = require("cases")
local qv = require("quorvel")

local folder = assert(os.getenv("QV_TEST_API_REFERENCE"), "QV_TEST_API_REFERENCE names the reference folder")

local function read(name)
	local file = assert(io.open(folder .. "/" .. name, "r"))
	local text = file:read("a")
	file:close()
	return text
end

-- The family pages the index links, each once.
local pages, linked = {}, {}
for page in read("README.md"):gmatch("%]%(([%w_]+%.md)%)") do
	if not linked[page] then
		linked[page] = true
		pages[#pages + 1] = page
	end
end

-- The entries of every page by section: "### Name" under "## Functions" and "## Classes", the rows of the
-- constant tables, the bullets of the variables.
local listed = { Functions = {}, Classes = {}, Constants = {}, Variables = {} }
local count = { Functions = 0, Classes = 0, Constants = 0, Variables = 0 }
for _, page in ipairs(pages) do
	local section
	for line in read(page):gmatch("[^\n]*") do
		section = line:match("^## (%a+)$") or section
		local heading = line:match("^### (%S+)$")
		if heading and (section == "Functions" or section == "Classes") then
			listed[section][heading] = page
			count[section] = count[section] + 1
		end
		local name, value = line:match("^| (%S+) | (%-?%d+) |$")
		if section == "Constants" and name then
			listed.Constants[name] = math.tointeger(value)
			count.Constants = count.Constants + 1
		end
		local variable = line:match("^%- %*%*([%w_]+)%*%*: ")
		if section == "Variables" and variable then
			listed.Variables[variable] = page
			count.Variables = count.Variables + 1
		end
	end
end

local function sorted(set)
	local names = {}
	for name in pairs(set) do
		names[#names + 1] = name
	end
	table.sort(names)
	return table.concat(names, " ")
end

-- Listed, but not a raw field of that type; raw fields of that type that are not listed.
local function compare(what, lua_type)
	local missing, unlisted = {}, {}
	for name in pairs(listed[what]) do
		if type(rawget(qv, name)) ~= lua_type then
			missing[name] = true
		end
	end
	for name, value in pairs(qv) do
		if type(value) == lua_type and not listed[what][name] then
			unlisted[tostring(name)] = true
		end
	end
	return sorted(missing), sorted(unlisted)
end

local functions_missing, functions_unlisted = compare("Functions", "function")
local classes_missing, classes_unlisted = compare("Classes", "table")
local wrong_constants, unread_variables = {}, {}
for name, value in pairs(listed.Constants) do
	if rawget(qv, name) ~= value or math.type(rawget(qv, name)) ~= "integer" then
		wrong_constants[name] = true
	end
end
for name in pairs(listed.Variables) do
	if qv[name] == nil or rawget(qv, name) ~= nil then
		unread_variables[name] = true
	end
end

local env = {
	pages = #pages, functions = count.Functions, classes = count.Classes, constants = count.Constants,
	variables = count.Variables,
	functions_missing = functions_missing, functions_unlisted = functions_unlisted,
	classes_missing = classes_missing, classes_unlisted = classes_unlisted,
	wrong_constants = sorted(wrong_constants), unread_variables = sorted(unread_variables),
}
cases.check({
	{ "return pages", "5" },
	{ "return functions, classes, constants, variables", "846, 163, 682, 77" },
	{ "return 'missing: ' .. functions_missing, 'unlisted: ' .. functions_unlisted", "missing: , unlisted: " },
	{ "return 'missing: ' .. classes_missing, 'unlisted: ' .. classes_unlisted", "missing: , unlisted: " },
	{ "return 'wrong: ' .. wrong_constants, 'unread: ' .. unread_variables", "wrong: , unread: " },
}, env)
cases.finish()
