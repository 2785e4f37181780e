-- File filters, their list and the three dialogs, which this platform does not have: each gives false and the
-- script's own string back.
local cases = require("cases")
local qv = require("quorvel")
local env = setmetatable({ qv = qv }, { __index = _G })

-- FileFilter: two string members, the empty constructor, identity equality, a debugger table of both texts.
cases.check({
	{ "local f = qv.FileFilter() return f.name, #f.pattern, type(f.name)", ", 0, string" },
	{ "local f = qv.FileFilter() f.name = 'Pictures' f.pattern = '*.png;*.jpg' return f.name, f.pattern", "Pictures, *.png;*.jpg" },
	{ "local f = qv.FileFilter() f.name = 'a\\0b' return #f.name", "1" },
	{ "qv.FileFilter().name = 5", "error: incorrect type for argument 1 to set member name of FileFilter, expected string name" },
	{ "qv.FileFilter().pattern = {}", "error: incorrect type for argument 1 to set member pattern of FileFilter, expected string pattern" },
	{ "local f = qv.FileFilter() pcall(function() f.name = 5 end) return #f.name", "0" },
	{ "return qv.FileFilter(1)", "error: incorrect number of arguments to FileFilter constructor" },
	{ "local f = qv.FileFilter() f.other = 1 return f.other, f.size", "nil, nil" },
	{ "local f, g = qv.FileFilter(), qv.FileFilter() return f == f, f == g", "true, false" },
	{ "local f = qv.FileFilter() f.name = 'n' f.pattern = 'p' local d = getmetatable(f).__debugger_extand(f)"
		.. " return #d, d[1], d[2], d.name, d.pattern", "2, name, pattern, n, p" },
}, env)

local filters = [[
	local function filter(name, pattern) local f = qv.FileFilter() f.name = name f.pattern = pattern return f end
	local f1, f2 = filter('one', '*.1'), filter('two', '*.2')
]]

-- FileFilterList: the list rules, every element a copy in and out.
cases.check({
	{ "local l, m = qv.FileFilterList({}), qv.FileFilterList() return #l, l:size(), #m, m:size()", "0, 0, 0, 0" },
	{ "return qv.FileFilterList():at(0)", "error: Invalid index" },
	{ "return qv.FileFilterList({})[1]", "error: invalid lookup" },
	{ filters .. "local l = qv.FileFilterList({f1, f2}) return #l, l[1].name, l:at(1).pattern", "2, one, *.2" },
	{ filters .. "local l = qv.FileFilterList({f1, f2}) f1.name = 'changed' l[1].name = 'temporary' l:at(1).name = 'x'"
		.. " return l[1].name, l[2].name", "one, two" },
	{ filters .. "local l = qv.FileFilterList({f1}) l:push_back(f2) f2.name = 'later' return #l, l[2].name", "2, two" },
	{ filters .. "local l = qv.FileFilterList({f1}) l[1] = f2 f2.name = 'later' return l[1].name", "two" },
	{ filters .. "local l = qv.FileFilterList({f1}) return l:at(-1)", "error: Invalid index" },
	{ filters .. "local l = qv.FileFilterList({f1}) return l[0]", "error: invalid lookup" },
	{ filters .. "local l = qv.FileFilterList({f1}) l[#l + 1] = f2", "error: invalid assignation" },
	{ "local l = qv.FileFilterList() l[1] = 5", "error: invalid type in assignation, expected qv::FileFilter" },
	{ filters .. "local l = qv.FileFilterList({f1}) pcall(function() l[1] = 5 end) return #l, l[1].name", "1, one" },
	{ "qv.FileFilterList():push_back('x')",
		"error: incorrect type for argument 1 to method push_back of FileFilterList, expected FileFilter v" },
	{ "qv.FileFilterList():reserve(1.5)", "error: incorrect type for argument 1 to method reserve of FileFilterList, expected size_t size" },
	{ "qv.FileFilterList():reserve(-1)", "error: cannot reserve room for that many elements in FileFilterList" },
	{ "return qv.FileFilterList():at('0')", "error: incorrect type for argument 1 to method at of FileFilterList, expected size_t idx" },
	{ filters .. "local l = qv.FileFilterList({f1, f2}) l:clear() return #l", "0" },
	{ "local l = qv.FileFilterList() return l == l, l == qv.FileFilterList(), getmetatable(l).__debugger_extand", "true, false, nil" },
}, env)

-- The constructor takes one sequence of filters, with no hole inside its length.
local refused = "error: incorrect type for argument 1 to FileFilterList constructor, expected LuaTableOfFileFilter sequence"
cases.check({
	{ filters .. "return qv.FileFilterList({f1, 5})", refused },
	{ filters .. "return qv.FileFilterList(f1)", refused },
	{ filters .. "return qv.FileFilterList({f1, x = 'a'})", refused },
	{ filters .. "return qv.FileFilterList({f1, nil, f2})", refused },
	{ filters .. "local t = {f1, f2, f1} t[2] = nil return qv.FileFilterList(t)", refused },
	{ filters .. "return qv.FileFilterList({f1}, {f2})", "error: incorrect number of arguments to FileFilterList constructor" },
	{ filters .. "return #qv.FileFilterList({f1, f2, x = f1})", "2" },
}, env)

-- The dialogs: string arguments only, the list box itself for the filters; false and the string unchanged.
cases.check({
	{ "return qv.OpenFolderDialog('Pick', 'start')", "false, start" },
	{ "return qv.OpenFolderDialog('Pick', 'start', '/tmp')", "false, start" },
	{ "return qv.OpenFileDialog('Open', qv.FileFilterList(), 'f.txt')", "false, f.txt" },
	{ filters .. "return qv.SaveFileDialog('Save', qv.FileFilterList({f1, f2}), 'out', '/tmp')", "false, out" },
	{ "return qv.OpenFolderDialog('t', 5)", "error: incorrect type for argument 2 to function OpenFolderDialog, expected string folder_name" },
	{ "return qv.OpenFolderDialog(1, 'd')", "error: incorrect type for argument 1 to function OpenFolderDialog, expected string title" },
	{ "return qv.OpenFolderDialog('t')", "error: incorrect number of arguments to function OpenFolderDialog" },
	{ "return qv.OpenFolderDialog('t', 'd', '', '')", "error: incorrect number of arguments to function OpenFolderDialog" },
	{ "return qv.OpenFileDialog('t', {}, 'f')",
		"error: incorrect type for argument 2 to function OpenFileDialog, expected FileFilterList filters" },
	{ filters .. "return qv.OpenFileDialog('t', {f1}, 'f')",
		"error: incorrect type for argument 2 to function OpenFileDialog, expected FileFilterList filters" },
	{ "return qv.OpenFileDialog('t', qv.FileFilterList(), 7)",
		"error: incorrect type for argument 3 to function OpenFileDialog, expected string file" },
	{ "return qv.SaveFileDialog('t', qv.FileFilterList(), 'f', 0)",
		"error: incorrect type for argument 4 to function SaveFileDialog, expected string initial_dir" },
	{ "return qv.SaveFileDialog('t', qv.FileFilterList())", "error: incorrect number of arguments to function SaveFileDialog" },
}, env)

cases.finish()
