-- A sample game of examples/ run for real, headless: Brimwave in a bundle of its own with the sample's data and
-- the engine's core data, in one of the layouts a game ships in, OpenGL under the display the test runs in.
local bundle = {}

local macos, examples, core = os.getenv("QV_TEST_BUNDLE_MACOS"), os.getenv("QV_TEST_EXAMPLES"), os.getenv("QV_TEST_CORE")
local python = os.getenv("QV_TEST_PYTHON")
assert(macos and examples and core and python,
	"QV_TEST_BUNDLE_MACOS, QV_TEST_EXAMPLES, QV_TEST_CORE and QV_TEST_PYTHON name the build")
if os.getenv("QV_TEST_NO_SHELL") or not os.getenv("DISPLAY") then
	print("skipped: the sample needs a shell and a display")
	os.exit(77)
end

function bundle.quoted(text)
	return "'" .. text:gsub("'", "'\\''") .. "'"
end
local quoted = bundle.quoted

function bundle.sh(command)
	local _, how, status = os.execute(command)
	return how == "exit" and status or -1
end
local sh = bundle.sh

function bundle.read(path)
	local file = io.open(path, "rb")
	if not file then
		return nil
	end
	local bytes = file:read("a")
	file:close()
	return bytes
end

function bundle.write(path, text)
	local file = assert(io.open(path, "wb"))
	file:write(text)
	file:close()
end

-- Counts failed checks; finish reports them and ends the test.
local failures = 0
function bundle.check(ok, what)
	if not ok then
		failures = failures + 1
		io.stderr:write("FAILED " .. what .. "\n")
	end
	return ok
end

local scratch = {}
function bundle.finish()
	for _, folder in ipairs(scratch) do
		sh("rm -rf " .. quoted(folder))
	end
	if failures > 0 then
		io.stderr:write(failures .. " checks failed\n")
		os.exit(1)
	end
	print("all checks passed")
end

function bundle.scratch_folder()
	local folder = os.tmpname()
	os.remove(folder)
	assert(sh("mkdir -p " .. quoted(folder)) == 0, "a scratch folder " .. folder)
	scratch[#scratch + 1] = folder
	return folder
end

-- Lays out examples/NAME with the core data as data/core in a layout of the Resources folder: "folder" (data/),
-- "package" (data.zip with the game at its root) or "package data/" (data.zip holding data/). Gives the bundle:
-- its folders and run(env).
function bundle.lay_out(name, layout)
	local tmp = bundle.scratch_folder()
	local contents = tmp .. "/Game.app/Contents"
	local resources, data = contents .. "/Resources", contents .. "/Resources/data"
	assert(sh(("mkdir -p %s %s && cp %s %s/ && ln -s %s %s %s/ && cp -r %s/. %s/ && cp -r %s %s/"):format(
		quoted(contents .. "/MacOS"), quoted(resources), quoted(macos .. "/Brimwave"), quoted(contents .. "/MacOS"),
		quoted(macos .. "/launcher"), quoted(macos .. "/quorvel.so"), quoted(contents .. "/MacOS"),
		quoted(examples .. "/" .. name), quoted(resources), quoted(core), quoted(data))) == 0, "the bundle is laid out")
	if layout ~= "folder" then
		-- The package holds what the folder held, named from the folder's inside or with data/ in front. Python
		-- does not take the sanitizer runtimes a sanitized build preloads for the interpreter.
		local inside, names = layout == "package" and data or resources, layout == "package" and "*" or "data"
		assert(sh(("cd %s && env -u LD_PRELOAD %s -m zipfile -c %s %s >/dev/null && rm -rf %s"):format(
			quoted(inside), quoted(python), quoted(resources .. "/data.zip"), names, quoted(data))) == 0,
			"the package is written")
	end
	local game = { folder = tmp, resources = resources, data = data }
	-- Runs the game with these environment variables; gives the exit status, standard output and standard error.
	function game.run(env)
		local settings = { "QV_KIT_BACKEND=opengl", "ALSOFT_DRIVERS=null" }
		for variable, value in pairs(env) do
			settings[#settings + 1] = variable .. "=" .. quoted(value)
		end
		local status = sh(("env -u LUA_CPATH -u LUA_PATH -u LUA_CPATH_5_4 -u LUA_PATH_5_4 %s %s >%s 2>%s"):format(
			table.concat(settings, " "), quoted(contents .. "/MacOS/Brimwave"), quoted(tmp .. "/out"),
			quoted(tmp .. "/err")))
		return status, bundle.read(tmp .. "/out") or "", bundle.read(tmp .. "/err") or ""
	end
	return game
end

-- A screenshot of the kit: 32-bit uncompressed TGA with rows from the top; pixel(x, y) gives r, g, b.
function bundle.load_tga(path)
	local bytes = bundle.read(path)
	if not bytes or #bytes < 18 then
		return nil
	end
	local kind = bytes:byte(3)
	local width, height = string.unpack("<I2I2", bytes, 13)
	local bpp, descriptor = bytes:byte(17, 18)
	if kind ~= 2 or bpp ~= 32 or descriptor & 0x20 == 0 or #bytes < 18 + width * height * 4 then
		return nil
	end
	local image = { width = width, height = height, bytes = bytes }
	function image.pixel(x, y)
		local at = 18 + (y * width + x) * 4
		local b, g, r = bytes:byte(at + 1, at + 3)
		return r, g, b
	end
	return image
end

-- The largest difference of one channel between two pictures of one size.
function bundle.largest_difference(a, b)
	local worst = 0
	for at = 19, #a.bytes do
		local d = math.abs(a.bytes:byte(at) - b.bytes:byte(at))
		if d > worst then
			worst = d
		end
	end
	return worst
end

return bundle
