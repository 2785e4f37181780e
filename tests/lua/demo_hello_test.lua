-- The hello sample run for real, headless, in a bundle of its own (demo_bundle.lua). Checks the screenshot it
-- writes, that two runs and the three layouts of the game's data agree, and its failures.
local bundle = require "demo_bundle"
local check, read, write, load_tga = bundle.check, bundle.read, bundle.write, bundle.load_tga

local game = bundle.lay_out("hello", "folder")
local tmp, data = game.folder, game.data
local bootstrap = read(data .. "/bootstrap.json")

-- Runs the game with these environment variables (and the entry script, when given); gives the exit status,
-- standard output and standard error.
local function run(env, entry)
	write(data .. "/bootstrap.json", entry and bootstrap:gsub('"main%.lua"', '"' .. entry .. '"') or bootstrap)
	return game.run(env)
end

-- Where the sample's camera (at (0, 1, -4), looking at the origin, 60 degrees of vertical field) shows a point.
local eye_distance = math.sqrt(17)
local forward, up = { 0, -1 / eye_distance, 4 / eye_distance }, { 0, 4 / eye_distance, 1 / eye_distance }
local focal = 360 / math.tan(math.rad(30))
local function project(x, y, z)
	local px, py, pz = x, y - 1, z + 4
	local depth = py * forward[2] + pz * forward[3]
	return 640 + px / depth * focal, 360 - (py * up[2] + pz * up[3]) / depth * focal
end
local cx, cy = project(0, 0, 0)
cx, cy = math.floor(cx + 0.5), math.floor(cy + 0.5)
local radius = focal / math.sqrt(eye_distance ^ 2 - 1) -- the sphere's outline, in pixels

local function brightness(image, x, y)
	local r, g, b = image.pixel(x, y)
	return r + g + b
end
local function patch(image, x, y)
	local sum = 0
	for dy = -2, 2 do
		for dx = -2, 2 do
			sum = sum + brightness(image, math.floor(x + dx), math.floor(y + dy))
		end
	end
	return sum / 25
end
-- The texture's orange and blue squares, lit or in shade; greys are neither.
local function hue_class(image, x, y)
	local r, _, b = image.pixel(x, y)
	if r > b + 24 then
		return "warm"
	elseif b > r + 24 then
		return "cool"
	end
end
local clear = { 0.1 * 255, 0.1 * 255, 0.15 * 255 }
local function is_clear(image, x, y)
	local r, g, b = image.pixel(x, y)
	return math.abs(r - clear[1]) <= 2 and math.abs(g - clear[2]) <= 2 and math.abs(b - clear[3]) <= 2
end

local function check_picture(image)
	check(image.width == 1280 and image.height == 720, ("the picture is 1280 x 720, not %d x %d"):format(image.width,
		image.height))
	if image.width ~= 1280 or image.height ~= 720 then
		return
	end
	check(not is_clear(image, cx, cy), "the centre shows the sphere, not the clear colour")
	check(is_clear(image, 0, 0) and is_clear(image, 1279, 0), "the top corners show the clear colour")

	-- The sun comes from the upper left: that quarter of the sphere is brighter than the opposite one, and than
	-- the one beside it, which the point light on the right brightens too.
	local inner = math.floor(radius * 0.9)
	local function quarter(sx, sy)
		local sum, count = 0, 0
		for dy = 1, inner do
			for dx = 1, inner do
				if dx * dx + dy * dy < inner * inner then
					sum, count = sum + brightness(image, cx + sx * dx, cy + sy * dy), count + 1
				end
			end
		end
		return sum / count
	end
	local upper_left, upper_right, lower_right = quarter(-1, -1), quarter(1, -1), quarter(1, 1)
	check(upper_left > lower_right * 1.5 and upper_left > upper_right * 1.1,
		("the upper-left quarter (%.0f) is brighter than the lower-right (%.0f) and the upper-right (%.0f)"):format(
			upper_left, lower_right, upper_right))

	-- The checker: across the centre, the squares' colours alternate at least three times.
	local changes, last = 0, nil
	for x = math.floor(cx - radius * 0.97), math.floor(cx + radius * 0.97) do
		local class = hue_class(image, x, cy)
		if class and last and class ~= last then
			changes = changes + 1
		end
		last = class or last
	end
	check(changes >= 3, ("the checker alternates at least three times across the sphere, not %d"):format(changes))

	-- Just below the sphere the ground lies in its shadow; as far to the left, in the sun.
	local below = cy + radius + 12
	local shaded, lit = patch(image, cx, below), patch(image, cx - 2 * radius, below)
	check(shaded < lit * 0.8, ("the ground in the shadow (%.0f) is darker than beside it (%.0f)"):format(shaded, lit))

	local colours, distinct = {}, 0
	for at = 19, #image.bytes - 3, 4 do
		local key = image.bytes:sub(at, at + 2)
		if not colours[key] then
			colours[key] = true
			distinct = distinct + 1
		end
	end
	check(distinct >= 2000, ("at least 2000 distinct colours (shading), not %d"):format(distinct))
end

-- A run as scripts/demo does it headless: the sample's lines, the picture, the frame-time line, status 0.
local first_path = tmp .. "/first.tga"
local status, out, err = run({ QV_DEMO_SCREENSHOT = first_path, QV_DEMO_FRAMES = "4" })
check(status == 0, "the headless run ends with status 0, not " .. status .. "\n" .. err)
check(out:find("Hello from the hello sample!\n", 1, true) ~= nil, "the sample still prints its lines")
check(out:find("\nframes: 5, median frame time: %d+%.%d%d ms\n") ~= nil,
	"four still frames and the one of the screenshot are timed:\n" .. out)
local first = load_tga(first_path)
if check(first ~= nil, "the screenshot is a 32-bit TGA at " .. first_path) then
	check_picture(first)
end

-- The same run with a full collection before every frame, entered through a wrapper: nothing the frame uses is
-- collected, and the picture is the same within 2 per channel.
write(data .. "/collecting.lua", [[
local qv = require "quorvel"
local frame = qv.Frame
qv.Frame = function() collectgarbage() return frame() end
return assert(loadfile(LAUNCHER_DATA_DIR .. "/main.lua"))(...)
]])
local second_path = tmp .. "/second.tga"
status, out, err = run({ QV_DEMO_SCREENSHOT = second_path, QV_DEMO_FRAMES = "4" }, "collecting.lua")
check(status == 0, "the collecting run ends with status 0, not " .. status .. "\n" .. err)
local second = load_tga(second_path)
if check(first and second and #first.bytes == #second.bytes, "both runs give pictures of one size") then
	local worst = bundle.largest_difference(first, second)
	check(worst <= 2, ("two runs differ by at most 2 per channel, not %d"):format(worst))
end

-- Packaged, with the game at the package's root or in its folder data/: the game finds its assets and the core
-- data by the same names, and the picture is the folder's.
for _, layout in ipairs({ "package", "package data/" }) do
	local packaged = bundle.lay_out("hello", layout)
	local path = packaged.folder .. "/shot.tga"
	status, out, err = packaged.run({ QV_DEMO_SCREENSHOT = path, QV_DEMO_FRAMES = "4" })
	check(status == 0 and out:find("assets source: zip\n", 1, true) ~= nil,
		("the %s run ends with status 0 from the zip, not %d:\n%s%s"):format(layout, status, out, err))
	local picture = load_tga(path)
	if check(first and picture and #first.bytes == #picture.bytes, layout .. ": a picture of the folder's size") then
		local worst = bundle.largest_difference(first, picture)
		check(worst <= 2, ("%s: the folder's picture within 2 per channel, not %d"):format(layout, worst))
	end
end

-- Escape, or the window closing, in the third frame ends the game with status 0 after two timed frames. The
-- wrapper stands in for the player.
write(data .. "/ending.lua", [[
local qv = require "quorvel"
local how, frames = os.getenv("QV_TEST_END"), 0
local update = qv.UpdateWindow
qv.UpdateWindow = function(window) frames = frames + 1 return update(window) end
if how == "escape" then
	local keyboard = qv.Keyboard
	qv.Keyboard = function()
		local real = keyboard()
		return setmetatable({}, { __index = {
			Update = function() real:Update() end,
			Pressed = function(_, key) return key == qv.K_Escape and frames == 3 or real:Pressed(key) end,
		} })
	end
else
	local open = qv.IsWindowOpen
	qv.IsWindowOpen = function(window) return frames < 2 and open(window) end
end
return assert(loadfile(LAUNCHER_DATA_DIR .. "/main.lua"))(...)
]])
for _, how in ipairs({ "escape", "close" }) do
	status, out, err = run({ QV_TEST_END = how }, "ending.lua")
	check(status == 0 and out:find("\nframes: 2, median frame time: ", 1, true) ~= nil,
		("%s ends the game after two frames with status 0, not %d:\n%s%s"):format(how, status, out, err))
end

-- A script error in the third frame: one "launcher: " line with the traceback, status 1, and the window
-- system and the renderer shut down on the way out.
write(data .. "/failing.lua", [[
local qv = require "quorvel"
local frame, frames = qv.Frame, 0
qv.Frame = function()
	frames = frames + 1
	if frames == 3 then error("the third frame fails") end
	return frame()
end
for _, name in ipairs({ "RenderShutdown", "WindowSystemShutdown" }) do
	local shut = qv[name]
	qv[name] = function() print("shut down: " .. name) return shut() end
end
return assert(loadfile(LAUNCHER_DATA_DIR .. "/main.lua"))(...)
]])
status, out, err = run({}, "failing.lua")
check(status == 1, "a script error ends with status 1, not " .. status)
check(err:find("^launcher: [^\n]*the third frame fails\nstack traceback:\n") ~= nil and
	select(2, err:gsub("launcher: ", "")) == 1 and err:find("main.lua", 1, true) ~= nil,
	"one launcher line, then the traceback through main.lua:\n" .. err)
check(out:find("shut down: RenderShutdown\nshut down: WindowSystemShutdown\n", 1, true) ~= nil,
	"the renderer, then the window system, shut down on the error path:\n" .. out)

-- Failures the sample reports itself, each in one line and status 1 (after the kit's own warning, if any).
local failing_runs = {
	{ { QV_DEMO_SCREENSHOT = tmp .. "/no/such/folder/shot.tga", QV_DEMO_FRAMES = "0" },
		"hello: the screenshot '[^']*/no/such/folder/shot%.tga' was not written within 120 frames\n$", "hello: " },
	{ { QV_DEMO_SCREENSHOT = first_path, QV_DEMO_FRAMES = "ten" },
		"^launcher: QV_DEMO_FRAMES must be a count of frames, not 'ten'\n", "launcher: " },
	{ { DISPLAY = "" }, "^launcher: could not open the window\n", "launcher: " },
}
for _, case in ipairs(failing_runs) do
	status, out, err = run(case[1])
	local _, lines = err:gsub(case[3], "")
	check(status == 1 and err:find(case[2]) ~= nil and lines == 1,
		("status 1 and one line %s, not %d and:\n%s"):format(case[2], status, err))
end

bundle.finish()
