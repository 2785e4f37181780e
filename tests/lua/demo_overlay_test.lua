-- The overlay sample run for real, headless, in a bundle of its own (demo_bundle.lua): its text, its Dear ImGui
-- window and its lines read back from the screenshot, drawn with the core data's programs and font only.
local bundle = require "demo_bundle"
local check = bundle.check

local game = bundle.lay_out("overlay", "folder")
local shot = game.folder .. "/shot.tga"
local status, out, err = game.run({ QV_DEMO_SCREENSHOT = shot, QV_DEMO_FRAMES = "4" })
check(status == 0 and out:find("\nframes: 5\n", 1, true) ~= nil,
	("the headless run ends with status 0 after five frames, not %d:\n%s%s"):format(status, out, err))
local image = bundle.load_tga(shot)

local function near(r, g, b, colour, tolerance)
	tolerance = tolerance or 2
	return math.abs(r - colour[1]) <= tolerance and math.abs(g - colour[2]) <= tolerance and
		math.abs(b - colour[3]) <= tolerance
end
local function is(x, y, colour, tolerance)
	local r, g, b = image.pixel(x, y)
	return near(r, g, b, colour, tolerance)
end
local function show(x, y)
	return ("(%d, %d, %d)"):format(image.pixel(x, y))
end
-- The pixels of a rectangle (inclusive corners) for which test(r, g, b) holds.
local function count(x0, y0, x1, y1, test)
	local n = 0
	for y = y0, y1 do
		for x = x0, x1 do
			if test(image.pixel(x, y)) then
				n = n + 1
			end
		end
	end
	return n
end

-- The runs of pixels of row y from x0 to x1 for which test(r, g, b) holds.
local function runs_along(y, x0, x1, test)
	local runs, last = 0, false
	for x = x0, x1 do
		local now = test(image.pixel(x, y))
		if now and not last then
			runs = runs + 1
		end
		last = now
	end
	return runs
end

local background = { 25.5, 25.5, 38.25 }
local text_colour = { 255, 216.75, 51 }
local function text_like(r, g, b)
	return r > 200 and g > 150 and b < 120 and r > b + 100
end

if check(image and image.width == 1280 and image.height == 720, "a 1280 x 720 screenshot at " .. shot) then
	check(is(0, 0, background) and is(1279, 719, background), "the corners show the background")

	-- The line of text: the pen starts at (40, 100) on the baseline, 32 pixels high, inside the yellow frame of
	-- lines from (30, 50) to (600, 120). Its glyphs are sampled from the alpha of the font page in the text colour.
	local inside = count(32, 52, 598, 118, text_like)
	check(inside >= 1500, ("the text shows in its colour inside its frame: %d pixels"):format(inside))
	check(count(32, 52, 598, 118, function(r, g, b) return near(r, g, b, text_colour) end) >= 300,
		"the glyphs' full coverage is the text colour")
	check(count(32, 52, 598, 64, text_like) == 0 and count(420, 52, 598, 118, text_like) == 0 and
		count(32, 52, 38, 118, text_like) == 0, "the text stays right of x 40, under the ascent and left of x 420")
	-- Glyphs, not filled boxes: along a row through the lower-case letters the text colour comes in many runs,
	-- and covers a small part of its box.
	local runs = runs_along(92, 40, 420, text_like)
	check(runs >= 20, ("the row through the letters crosses at least 20 strokes, not %d"):format(runs))
	check(inside < 0.4 * (420 - 40) * (108 - 70), "the glyphs cover less than 40% of the text's box")
	check(is(30, 85, text_colour) and is(600, 85, text_colour) and is(300, 50, text_colour) and
		is(300, 120, text_colour), "the frame's lines in the text colour: " .. show(30, 85) .. " " .. show(300, 50))

	-- The coloured lines: ten rows of red, green and blue from y 160.
	check(is(100, 165, { 255, 0, 0 }) and is(300, 165, { 0, 255, 0 }) and is(500, 165, { 0, 0, 255 }),
		("red, green and blue bands, not %s %s %s"):format(show(100, 165), show(300, 165), show(500, 165)))
	check(is(220, 165, background) and is(100, 172, background), "the bands end where they should")

	-- The Dear ImGui window, 480 x 280 at (760, 40): the style's window background under its widgets, its title
	-- bar above, outside it the background.
	local window_background = { 45, 45, 48 }
	check(is(1000, 300, window_background) and is(770, 250, window_background),
		"the window's background, not " .. show(1000, 300))
	check(is(1000, 45, { 51, 51, 55 }) or is(1000, 45, { 63, 63, 70 }), "the title bar, not " .. show(1000, 45))
	check(is(755, 200, background) and is(1245, 200, background) and is(1000, 325, background),
		"the window ends at its size")
	-- Its text, from the font atlas through the standard program: white glyphs in the title and the first line,
	-- thin strokes rather than the glyphs' boxes.
	local function white(r, g, b)
		return r > 200 and g > 200 and b > 200
	end
	local title, first_line = count(770, 42, 900, 58, white), count(766, 64, 1100, 86, white)
	check(title >= 40 and first_line >= 150 and first_line < 0.1 * 335 * 23,
		("the title (%d white pixels) and the first text line (%d, under 10%% of its box) are written"):format(
			title, first_line))
	local strokes = 0
	for y = 64, 86 do
		strokes = math.max(strokes, runs_along(y, 766, 1100, white))
	end
	check(strokes >= 38, ("a row through the first line crosses at least 38 strokes, not %d"):format(strokes))
	-- The draw-list line, 440 pixels of cyan 4 pixels thick, somewhere under the widgets.
	local cyan_rows = 0
	for y = 90, 300 do
		if count(770, y, 1205, y, function(r, g, b) return near(r, g, b, { 51, 230, 255 }, 3) end) >= 420 then
			cyan_rows = cyan_rows + 1
		end
	end
	check(cyan_rows >= 3, ("the draw-list line fills at least 3 rows in the window, not %d"):format(cyan_rows))
end

-- Without the core data the sample says what is missing, in one line, with status 1.
bundle.sh("rm -rf " .. bundle.quoted(game.data .. "/core"))
status, out, err = game.run({ QV_DEMO_SCREENSHOT = shot })
check(status == 1 and err:find("^launcher: the engine's core data is missing: no asset 'core/font/DejaVuSans.ttf'")
	~= nil, ("status 1 and the missing core data, not %d:\n%s"):format(status, err))

bundle.finish()
