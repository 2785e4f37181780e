-- Files, whole files, directories, paths and asset sources, in a temporary folder of the test's own.
local cases = require("cases")
local qv = require("quorvel")
local show, _, keys = require("show")(qv)

local dir = os.tmpname()
os.remove(dir)
assert(qv.MkDir(dir), "cannot make the test folder")
local function path(name)
	return dir .. "/" .. name
end
local function write(name, bytes)
	local f = assert(io.open(path(name), "wb"))
	f:write(bytes)
	f:close()
end
local function read(name)
	local f = io.open(path(name), "rb")
	if not f then
		return nil
	end
	local bytes = f:read("a")
	f:close()
	return bytes
end
-- The bytes of a file as "01 ff ..".
local function hex(name)
	return (read(name):gsub(".", function(c)
		return ("%02x "):format(c:byte())
	end):gsub(" $", ""))
end
local env = setmetatable({ qv = qv, show = show, keys = keys, dir = dir, path = path, write = write, read = read, hex = hex },
	{ __index = _G })

-- OpenTemp first: nothing in this process has drawn from the random generator yet, so the six letters it
-- draws (one Rand(64) each) are the model's first six, and the next Rand follows them.
local step = require("random_model")()
local alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_"
local letters = {}
for i = 1, 6 do
	local k = step() % 64 + 1
	letters[i] = alphabet:sub(k, k)
end
env.temp_name = "tmp" .. table.concat(letters)
env.next_word = step()
cases.check({
	{ "local f = qv.OpenTemp(path('tmpXXXXX')) return qv.IsValid(f), qv.IsValid(qv.OpenTemp('XXXXX')), qv.IsValid(qv.OpenTemp(path('tmpXXXXXx')))", "false, false, false" },
	{ "local f = qv.OpenTemp(path('tmpXXXXXX')) local valid = qv.IsValid(f) qv.Close(f) return valid, qv.IsFile(path(temp_name)), qv.Rand(-1) == next_word",
	  "true, true, true" },
	{ "return qv.OpenTemp({})", "error: incorrect type for argument 1 to function OpenTemp, expected const_char_ptr template_path" },
}, env)

-- Binary values in little-endian order; writers keep the low bits; a short read gives 0 for what is missing.
cases.check({
	{ [[local f = qv.OpenWrite(path('values.bin'))
	    local r = {qv.WriteUInt8(f, 300), qv.WriteUInt16(f, -1), qv.WriteUInt32(f, 4294967295), qv.WriteFloat(f, 0.1), qv.WriteUInt32(f, 0x01020304)}
	    qv.Close(f) return table.concat({tostring(r[1]), tostring(r[5])}, " "), hex('values.bin')]],
	  "true true, 2c ff ff ff ff ff ff cd cc cc 3d 04 03 02 01" },
	{ [[local f = qv.Open(path('values.bin')) local a, b, c, d, e = qv.ReadUInt8(f), qv.ReadUInt16(f), qv.ReadUInt32(f), qv.ReadFloat(f), qv.ReadUInt32(f)
	    local eof = qv.IsEOF(f) local past = qv.ReadUInt8(f) local r = table.pack(a, b, c, d == string.unpack('f', string.pack('f', 0.1)), e, eof, past, qv.IsEOF(f))
	    qv.Close(f) return table.unpack(r, 1, r.n)]], "44, 65535, 4294967295, true, 16909060, false, 0, true" },
	{ "write('short.bin', '\\1\\2\\3') local f = qv.Open(path('short.bin')) local v = qv.ReadUInt32(f) local eof = qv.IsEOF(f) qv.Close(f) return v, eof", "197121, true" },
	{ "write('empty.bin', '') local f = qv.Open(path('empty.bin')) local before = qv.IsEOF(f) local v = qv.ReadFloat(f) local r = {before, v, qv.IsEOF(f)} qv.Close(f) return table.unpack(r)",
	  "false, 0.0, true" },
	{ "local f = qv.OpenWrite(path('x.bin')) local ok = pcall(qv.WriteUInt8, f, 1.5) qv.Close(f) return ok, #read('x.bin')", "false, 0" },
	{ "return qv.WriteUInt16(qv.Open(path('empty.bin')), 1.0)", "error: incorrect type for argument 2 to function WriteUInt16, expected uint16_t value" },
	{ "return qv.WriteFloat(qv.OpenWrite(path('x.bin')), 'x')", "error: incorrect type for argument 2 to function WriteFloat, expected float value" },
	{ "return qv.ReadUInt8(path('x.bin'))", "error: incorrect type for argument 1 to function ReadUInt8, expected File file" },
}, env)

-- Strings: a 32-bit length, then the bytes; texts stop at a zero byte both ways; a damaged length reads only
-- what the file holds.
cases.check({
	{ "local f = qv.OpenWrite(path('s.bin')) local ok = qv.WriteString(f, 'ab\\0cd') qv.Close(f) return ok, hex('s.bin')", "true, 02 00 00 00 61 62" },
	{ "local f = qv.Open(path('s.bin')) local s = qv.ReadString(f) local r = {s, qv.ReadString(f), qv.IsEOF(f)} qv.Close(f) return table.unpack(r)", "ab, , true" },
	{ "write('nul.bin', '\\3\\0\\0\\0a\\0b') local f = qv.Open(path('nul.bin')) local s = qv.ReadString(f) qv.Close(f) return #s, s", "1, a" },
	-- A length past the end gives what remains, and the read has hit the end as a full one would.
	{ "write('long.bin', '\\255\\255\\255\\127abc') local f = qv.Open(path('long.bin')) local s = qv.ReadString(f) local r = {s, qv.Tell(f), qv.IsEOF(f)} qv.Close(f) return table.unpack(r)", "abc, 7, true" },
	{ "return qv.WriteString(qv.OpenWrite(path('x.bin')), 12)", "error: incorrect type for argument 2 to function WriteString, expected string value" },
	{ "return qv.StringToFile(path('n.txt'), 12), read('n.txt')", "true, 12" },
	{ "return qv.StringToFile(path('z.txt'), 'a\\0b'), #read('z.txt'), qv.FileToString(path('nul.bin')):byte(1), #qv.FileToString(path('nul.bin'))", "true, 1, 3, 1" },
	{ "return qv.FileToString(path('missing.txt')), qv.FileToString(path('n.txt'))", ", 12" },
}, env)

-- Handles: seek, tell, rewind, size; a failed open is a File that is not valid; after Close the no-file results.
cases.check({
	{ [[write('ten.bin', '0123456789') local f = qv.Open(path('ten.bin'))
	    local r = {qv.GetSize(f), qv.Seek(f, 3, qv.SM_Start), qv.Tell(f), qv.Seek(f, 2, qv.SM_Current), qv.Tell(f), qv.Seek(f, -2, qv.SM_End), qv.Tell(f),
	               qv.Seek(f, -1, 7), qv.Tell(f)}
	    qv.Rewind(f) r[#r + 1] = qv.Tell(f) r[#r + 1] = qv.ReadUInt8(f) qv.Close(f)
	    for i = 1, #r do r[i] = tostring(r[i]) end return table.concat(r, " ")]],
	  "10 true 3 true 5 true 8 true 9 0 48" },
	{ "local f = qv.Open(path('ten.bin')) return qv.Seek(f, 1.5, 0)", "error: incorrect type for argument 2 to function Seek, expected int64_t offset" },
	{ "local f = qv.Open(path('ten.bin')) return qv.Seek(f, 1, 0.0)", "error: incorrect type for argument 3 to function Seek, expected SeekMode mode" },
	{ "return qv.Seek(1, 0, 0)", "error: incorrect type for argument 1 to function Seek, expected File file" },
	{ "return qv.Close(path('ten.bin'))", "error: incorrect type for argument 1 to function Close, expected File file" },
	{ "return qv.Close()", "error: incorrect number of arguments to function Close" },
	{ "local f = qv.Open(path('missing.bin')) return getmetatable(f).__name, qv.IsValid(f), qv.IsEOF(f), qv.GetSize(f)", "File, false, true, 0" },
	{ [[local f = qv.Open(path('ten.bin')) local g = f local first = qv.Close(f)
	    return first, qv.Close(g), qv.IsValid(f), qv.IsEOF(f), qv.GetSize(f), qv.Seek(f, 0, 0), qv.Tell(f), qv.Rewind(f), qv.ReadUInt8(f),
	           qv.WriteUInt8(f, 1), qv.ReadString(f), qv.WriteString(f, 'x')]],
	  "true, false, false, true, 0, false, 0, nil, 0, false, , false" },
	{ "local f = qv.Open(path('ten.bin')) local r = table.pack(qv.Rewind(f)) qv.Close(f) return r.n", "0" },
	{ "local a, b = qv.Open(path('ten.bin')), qv.Open(path('ten.bin')) local r = {a == a, a == b} qv.Close(a) qv.Close(b) return table.unpack(r)", "true, false" },
	{ "local f = qv.OpenText(path('ten.bin')) local r = {qv.IsValid(f), keys(f)} qv.Close(f) return table.unpack(r)", "true, __eq __gc __index __name __newindex" },
	{ "local f = qv.OpenWriteText(path('t.txt')) qv.WriteString(f, 'hi') qv.Close(f) return #read('t.txt')", "6" },
	{ "return qv.IsValid(1)", "error: incorrect type for argument 1 to function IsValid, expected File file, Texture t, FrameBuffer fb, ComputeBuffer buffer, GaussianSplatModel value, GaussianSplatRenderer value, GaussianSplatRenderData value, ForwardPipelineAAA pipeline, IAudioStreamer streamer or IVideoStreamer streamer" },
	{ "return qv.IsFile(path('ten.bin')), qv.IsFile(dir), qv.Unlink(path('t.txt')), qv.IsFile(path('t.txt')), qv.Unlink(path('t.txt'))",
	  "true, false, true, false, false" },
}, env)

-- GetSize tries File, Rect, IntRect; a rectangle's size is a new vector.
cases.check({
	{ "local s = qv.GetSize(qv.IntRect(1, 2, 4, 6)) return show(s), getmetatable(s).__name", "(3, 4), iVec2" },
	{ "local s = qv.GetSize(qv.Rect(2, 0, 1, 1.5)) return show(s), getmetatable(s).__name", "(-1, 1.5), Vec2" },
	{ "return show(qv.GetSize(qv.IntRect(-2147483648, 0, 2147483647, 0)))", "(-1, 0)" },
	{ "return qv.GetSize(1)", "error: incorrect type for argument 1 to function GetSize, expected File file, Rect rect or IntRect rect" },
}, env)

-- Whole files and Data: a load appends at the cursor, a failed load leaves the Data as it was.
local blob = {}
for i = 0, 9999 do
	blob[#blob + 1] = string.char((i * 7) % 256)
end
env.blob = table.concat(blob)
cases.check({
	{ "write('blob.bin', blob) local d = qv.Data() local ok = qv.LoadDataFromFile(path('blob.bin'), d) return ok, d:GetSize(), qv.SaveDataToFile(path('copy.bin'), d), read('copy.bin') == blob",
	  "true, 10000, true, true" },
	{ [[write('a.bin', 'abc') write('b.bin', 'de') local d = qv.Data() qv.LoadDataFromFile(path('a.bin'), d) qv.LoadDataFromFile(path('b.bin'), d)
	    local missing = qv.LoadDataFromFile(path('missing.bin'), d) qv.SaveDataToFile(path('ab.bin'), d) return missing, d:GetSize(), read('ab.bin')]],
	  "false, 5, abcde" },
	{ "local d = qv.Data() qv.LoadDataFromFile(path('a.bin'), d) d:Rewind() qv.LoadDataFromFile(path('b.bin'), d) qv.SaveDataToFile(path('r.bin'), d) return read('r.bin')", "dec" },
	{ "return qv.SaveDataToFile(path('nothing.bin'), qv.Data()), read('nothing.bin')", "true, " },
	{ "return qv.LoadDataFromFile(5, qv.intList())", "error: incorrect type for argument 2 to function LoadDataFromFile, expected Data data" },
	{ "return qv.CopyFile(path('a.bin'), path('a2.bin')), read('a2.bin'), qv.CopyFile(path('missing.bin'), path('m2.bin')), qv.Exists(path('m2.bin'))",
	  "true, abc, false, false" },
}, env)

-- Directories: listings keep an entry when its flag is in the mask; recursive names are "sub/name".
local function listing(list)
	local out = {}
	for i = 1, #list do
		out[#out + 1] = list[i].name .. ":" .. list[i].type
	end
	table.sort(out)
	return table.concat(out, " ")
end
env.listing = listing
cases.check({
	{ "local d = path('tree') return qv.MkDir(d), qv.MkDir(d), qv.MkTree(d .. '/x/y'), qv.IsDir(d .. '/x/y'), qv.Exists(d .. '/x'), qv.IsDir(path('a.bin'))",
	  "true, false, true, true, true, false" },
	{ "write('tree/f.txt', 'f') write('tree/x/g.txt', 'g') return listing(qv.ListDir(path('tree'), qv.DE_All)), listing(qv.ListDir(path('tree'), qv.DE_File))",
	  "f.txt:1 x:2, f.txt:1" },
	{ "return listing(qv.ListDir(path('tree'), qv.DE_Dir)), listing(qv.ListDirRecursive(path('tree'), qv.DE_File)), listing(qv.ListDirRecursive(path('tree'), qv.DE_Dir))",
	  "x:2, f.txt:1 x/g.txt:1, x/y:2 x:2" },
	{ "local l = qv.ListDir(path('tree'), qv.DE_All) return getmetatable(l).__name, getmetatable(l[1]).__name, math.type(l[1].type)", "DirEntryList, DirEntry, integer" },
	{ "return #qv.ListDir(path('missing'), qv.DE_All), #qv.ListDir(path('a.bin'), qv.DE_All), #qv.ListDir(path('tree'), 0)", "0, 0, 0" },
	{ "return qv.ListDir(path('tree'), 1.0)", "error: incorrect type for argument 2 to function ListDir, expected DirEntryType type" },
	{ "return qv.MkDir(path('p'), 0.5)", "error: incorrect type for argument 2 to function MkDir, expected int permissions" },
	{ "return qv.MkDir(path('p'), 448), qv.MkTree(path('q/r'), 448), qv.IsDir(path('q/r'))", "true, true, true" },
	-- The copies go into folders that exist.
	{ "return qv.CopyDir(path('tree'), path('flat')), qv.MkDir(path('flat')), qv.CopyDir(path('tree'), path('flat')), listing(qv.ListDirRecursive(path('flat'), qv.DE_All))",
	  "false, true, true, f.txt:1" },
	{ "qv.MkDir(path('deep')) return qv.CopyDirRecursive(path('tree'), path('deep')), listing(qv.ListDirRecursive(path('deep'), qv.DE_File))", "true, f.txt:1 x/g.txt:1" },
	{ "return qv.RmDir(path('tree')), qv.RmDir(path('p')), qv.Exists(path('p')), qv.RmDir(path('p'))", "false, true, false, false" },
	{ "return qv.RmTree(path('deep')), qv.Exists(path('deep')), qv.RmTree(path('deep'))", "true, false, false" },
	{ "return qv.Exists(12), qv.IsDir({})", "error: incorrect type for argument 1 to function IsDir, expected const_char_ptr path" },
}, env)

-- Paths: text only, numbers refused.
cases.check({
	{ "return qv.IsPathAbsolute('/'), qv.IsPathAbsolute('/a'), qv.IsPathAbsolute('a/b')", "false, true, false" },
	{ "return qv.IsPathAbsolute(5)", "error: incorrect type for argument 1 to function IsPathAbsolute, expected string path" },
	{ "return qv.GetFilePath('file.txt'), qv.GetFileName('dir/file.txt'), qv.CutFilePath('dir/file.txt'), qv.CutFileName('dir/file.txt')", "./, file, file.txt, dir/" },
	{ "return qv.CutFileExtension('d/f.txt'), qv.GetFileExtension('d/f.txt'), qv.HasFileExtension('d/f.txt'), qv.HasFileExtension('d/f')", "d/f, txt, true, false" },
	{ "return qv.SwapFileExtension('a.png', ''), qv.SwapFileExtension('a.png', 'jpg'), qv.SwapFileExtension('dir/a', 'txt')", "a.png, a.jpg, dir/a.txt" },
	{ "return qv.PathToDisplay('a_b_c'), qv.NormalizePath('a b c'), qv.FactorizePath('a/b/../c'), qv.CleanPath('./a//b/./c/../d')", "a b c, a_b_c, a/c, a/b/d" },
	{ "return qv.PathStartsWith('a/b/c', 'a/b'), qv.PathStartsWith('a/b', 'b'), qv.PathStripPrefix('a/b/c', 'a'), qv.PathStripSuffix('a/b/c', 'c')",
	  "true, false, b/c, a/b" },
	{ "return qv.PathStartsWith('a/b', 5)", "error: incorrect type for argument 2 to function PathStartsWith, expected string with" },
	{ "return qv.PathJoin(qv.StringList({'a', '', 'b/', 'c'}))", "a/b/c" },
	{ "return qv.PathJoin({'a', 'b'})", "error: incorrect type for argument 1 to function PathJoin, expected StringList elements" },
	{ "return qv.CleanPath('a\\0b/c'), qv.PathToDisplay('x_\\0y') .. '|'", "a, x |" },
	{ "local cwd, home = qv.GetCurrentWorkingDirectory(), qv.GetUserFolder() return type(cwd), cwd:sub(1, 1), type(home), #home > 0", "string, /, string, true" },
	{ "return qv.GetUserFolder(1)", "error: incorrect number of arguments to function GetUserFolder" },
}, env)

-- A stored zip holding the given files, for the package cases.
local function crc32(s)
	local crc = 0xffffffff
	for i = 1, #s do
		crc = crc ~ s:byte(i)
		for _ = 1, 8 do
			crc = (crc >> 1) ~ (0xedb88320 & -(crc & 1))
		end
	end
	return ~crc & 0xffffffff
end
local function zip(files)
	local body, central = {}, {}
	local offset = 0
	for _, f in ipairs(files) do
		local name, data = f[1], f[2]
		local crc = crc32(data)
		local head = string.pack("<I4I2I2I2I2I2I4I4I4I2I2", 0x04034b50, 20, 0, 0, 0, 0, crc, #data, #data, #name, 0) .. name
		central[#central + 1] = string.pack("<I4I2I2I2I2I2I2I4I4I4I2I2I2I2I2I4I4", 0x02014b50, 20, 20, 0, 0, 0, 0, crc, #data, #data,
			#name, 0, 0, 0, 0, 0, offset) .. name
		body[#body + 1] = head .. data
		offset = offset + #head + #data
	end
	local directory = table.concat(central)
	return table.concat(body) .. directory .. string.pack("<I4I2I2I2I2I4I4I2", 0x06054b50, 0, 0, #files, #files, #directory, offset, 0)
end
write("pack.zip", zip({ { "inpkg.txt", "packaged" }, { "sub/deep.txt", "deep" } }))
assert(qv.MkDir(path("assets")))
write("assets/loose.txt", "loose")
-- A file beside the test folder, which names that climb out of a mounted folder would reach.
env.outside = dir .. "_outside.txt"
do
	local f = assert(io.open(env.outside, "wb"))
	f:write("outside")
	f:close()
end
env.climb = "../../" .. env.outside:match("[^/]+$")
cases.check({
	{ "return qv.AddAssetsFolder(path('assets')), qv.AddAssetsFolder(path('assets')), qv.IsAssetFile('loose.txt'), qv.IsAssetFile('inpkg.txt')",
	  "true, false, true, false" },
	{ "return qv.IsAssetFile(climb), qv.IsAssetFile('../' .. climb), qv.IsFile(path('assets/' .. climb))", "false, false, true" },
	{ "local r = table.pack(qv.RemoveAssetsFolder(path('assets'))) return r.n, qv.IsAssetFile('loose.txt')", "0, false" },
	{ "return qv.AddAssetsPackage(path('pack.zip')), qv.AddAssetsPackage(path('pack.zip')), qv.IsAssetFile('inpkg.txt'), qv.IsAssetFile('sub/deep.txt'), qv.IsAssetFile('sub/../inpkg.txt')",
	  "true, false, true, true, true" },
	{ "return qv.IsAssetFile('../inpkg.txt'), qv.IsAssetFile('sub/../../inpkg.txt')", "false, false" },
	{ "local r = table.pack(qv.RemoveAssetsPackage(path('pack.zip'))) return r.n, qv.IsAssetFile('inpkg.txt')", "0, false" },
	{ "local r = table.pack(qv.RemoveAssetsPackage(path('never.zip'))) local s = table.pack(qv.RemoveAssetsFolder(path('never'))) return r.n, s.n", "0, 0" },
	{ "return qv.AddAssetsPackage(path('missing.zip')), qv.AddAssetsPackage(path('a.bin'))", "false, false" },
	-- A number is the text of a path.
	{ "local r = {qv.AddAssetsFolder(12), qv.AddAssetsFolder('12')} qv.RemoveAssetsFolder(12) r[3] = qv.AddAssetsFolder('12') qv.RemoveAssetsFolder('12') return table.unpack(r)",
	  "true, false, true" },
	{ "return qv.IsAssetFile({})", "error: incorrect type for argument 1 to function IsAssetFile, expected const_char_ptr name" },
	{ "return qv.AddAssetsPackage()", "error: incorrect number of arguments to function AddAssetsPackage" },
}, env)

os.remove(env.outside)
qv.RmTree(dir)
cases.check({ { "return qv.Exists(dir)", "false" } }, env)
cases.finish()
