-- The overlay sample: a line of text, a Dear ImGui window with a few widgets and a draw-list line, and coloured
-- lines, drawn over a plain background with the programs and the font of the engine's core data.
local qv = require "quorvel"

-- Headless runs: QV_DEMO_SCREENSHOT names the picture to write, QV_DEMO_FRAMES how many frames come first.
local function setting(name)
	local value = os.getenv(name)
	return value ~= "" and value or nil
end
local screenshot_path = setting("QV_DEMO_SCREENSHOT")
local still_frames = math.tointeger(tonumber(setting("QV_DEMO_FRAMES") or 10))
if not still_frames or still_frames < 0 then
	error(("QV_DEMO_FRAMES must be a count of frames, not '%s'"):format(os.getenv("QV_DEMO_FRAMES")), 0)
end
local screenshot_deadline = 120 -- frames the kit has to write the screenshot once asked

-- The same asset names in every layout of the game (see the hello sample).
if LAUNCHER_DATA_PACKAGE ~= "" then
	qv.AddAssetsFolder("data")
end
local font_name = "core/font/DejaVuSans.ttf"
if not qv.IsAssetFile(font_name) then
	error(("the engine's core data is missing: no asset '%s' (scripts/demo copies build/assets/core into data/, "
		.. "a package carries its own core/)"):format(font_name), 0)
end

local width, height = 1280, 720
local background = qv.Color(0.1, 0.1, 0.15, 1)
local text, text_at, text_color = "Text, Dear ImGui and lines", qv.Vec3(40, 100, 0), qv.Vec4(1, 0.85, 0.2, 1)
local window_at, window_size = qv.Vec2(760, 40), qv.Vec2(480, 280)

-- Everything the frame uses stays in these locals until the game ends.
local window, text_program, line_program
local window_system_up, renderer_up, imgui_up = false, false, false

-- Runs once, when the game ends normally or on an error: nothing of the window or the renderer is left behind.
local function shut_down()
	if imgui_up then
		qv.ImGuiShutdown() -- destroys its two programs too
		imgui_up = false
	end
	if renderer_up then
		for _, program in ipairs({ text_program, line_program }) do
			qv.DestroyProgram(program)
		end
		qv.RenderShutdown()
		renderer_up = false
	end
	if window then
		qv.DestroyWindow(window)
		window = nil
	end
	if window_system_up then
		qv.InputShutdown()
		qv.WindowSystemShutdown()
		window_system_up = false
	end
end

-- Lines with a colour per vertex, in window pixels (row 0 at the top): a frame around the text and three bands
-- below it, red, green and blue from left to right.
local function make_lines()
	local lines, n = qv.Vertices(qv.VertexLayoutPosFloatColorUInt8(), 0), 0
	local function line(x0, y0, x1, y1, color)
		lines:Begin(n):SetPos(qv.Vec3(x0, y0, 0)):SetColor0(color):End()
		lines:Begin(n + 1):SetPos(qv.Vec3(x1, y1, 0)):SetColor0(color):End()
		n = n + 2
	end
	local frame = qv.Color(1, 0.85, 0.2, 1)
	local left, top, right, bottom = 30.5, 50.5, 600.5, 120.5
	line(left, top, right, top, frame)
	line(right, top, right, bottom, frame)
	line(right, bottom, left, bottom, frame)
	line(left, bottom, left, top, frame)
	for i, color in ipairs({ qv.Color(1, 0, 0, 1), qv.Color(0, 1, 0, 1), qv.Color(0, 0, 1, 1) }) do
		for row = 0, 9 do
			local x = 40 + (i - 1) * 190
			line(x, 160.5 + row, x + 170, 160.5 + row, color)
		end
	end
	return lines
end

local frames, screenshot_written = 0, nil
do
	local session <close> = setmetatable({}, { __close = shut_down })

	qv.WindowSystemInit()
	qv.InputInit()
	window_system_up = true
	window = qv.NewWindow("quorvel overlay", width, height)
	if not window then
		error("could not open the window", 0)
	end
	renderer_up = qv.RenderInit(window)
	if not renderer_up then
		error("could not start the renderer", 0)
	end
	local _, fb_width, fb_height = qv.GetWindowFrameBufferSize(window)
	width, height = fb_width, fb_height

	text_program = qv.LoadProgramFromAssets("core/shader/text")
	line_program = qv.LoadProgramFromAssets("core/shader/vertex_color")
	qv.ImGuiInit(16, qv.LoadProgramFromAssets("core/shader/imgui"), qv.LoadProgramFromAssets("core/shader/imgui_image"))
	imgui_up = true
	local font = qv.LoadFontFromAssets(font_name, 32)
	local lines = make_lines()
	-- Drawn in window order, over what is there: no depth test, no culling; text blends by its coverage.
	local opaque = qv.ComputeRenderState(qv.BM_Opaque, qv.DT_Disabled, qv.FC_Disabled)
	local blended = qv.ComputeRenderState(qv.BM_Alpha, qv.DT_Disabled, qv.FC_Disabled)
	local text_values = { qv.MakeUniformSetValue("u_textColor", text_color) }

	local mouse, keyboard = qv.Mouse(), qv.Keyboard()
	local checked, amount = true, 0.5
	local screenshot_asked
	qv.ResetClock()
	while qv.IsWindowOpen(window) do
		qv.UpdateWindow(window)
		mouse:Update()
		keyboard:Update()
		if keyboard:Pressed(qv.K_Escape) then
			break
		end
		-- A headless run steps a fixed time: the same frame count gives the same picture.
		local dt = qv.TickClock()
		if screenshot_path or dt <= 0 then
			dt = qv.time_from_ms(16)
		end
		local _, w, h = qv.RenderResetToWindow(window, width, height)
		width, height = w, h
		frames = frames + 1

		qv.SetView2D(0, 0, 0, width, height, -1, 1, qv.CF_Color | qv.CF_Depth, background, 1, 0)
		qv.DrawLines(0, lines, line_program, opaque)
		qv.DrawText(0, font, text, text_program, "s_texture", 0, qv.Mat4.Identity, text_at, qv.DTHA_Left,
			qv.DTVA_Top, text_values, {}, blended)

		-- Dear ImGui draws in view 1, after view 0.
		qv.ImGuiBeginFrame(width, height, dt, mouse:GetState(), keyboard:GetState())
		qv.ImGuiSetNextWindowPos(window_at)
		qv.ImGuiSetNextWindowSize(window_size)
		if qv.ImGuiBegin("overlay") then
			qv.ImGuiText("Dear ImGui with the core programs")
			if qv.ImGuiButton("Reset") then
				checked, amount = true, 0.5
			end
			checked = select(2, qv.ImGuiCheckbox("Checked", checked))
			amount = select(2, qv.ImGuiSliderFloat("Amount", amount, 0, 1))
			local origin = qv.ImGuiGetCursorScreenPos()
			qv.ImGuiGetWindowDrawList():AddLine(qv.Vec2(origin.x, origin.y + 12), qv.Vec2(origin.x + 440, origin.y + 12),
				qv.ImGuiGetColorU32(qv.Color(0.2, 0.9, 1, 1)), 4)
		end
		qv.ImGuiEnd()
		qv.ImGuiEndFrame(1)

		if screenshot_path and not screenshot_asked and frames > still_frames then
			os.remove(screenshot_path)
			qv.RequestScreenShot(qv.InvalidFrameBufferHandle, screenshot_path)
			screenshot_asked = frames
		end
		qv.Frame()

		if screenshot_asked then
			local file = io.open(screenshot_path, "rb")
			screenshot_written = file ~= nil
			if file then
				file:close()
				break
			end
			if frames - screenshot_asked >= screenshot_deadline then
				break
			end
		end
	end
end
print(("frames: %d"):format(frames))

if screenshot_path and not screenshot_written then
	io.stderr:write(("overlay: the screenshot '%s' was not written within %d frames\n")
		:format(screenshot_path, screenshot_deadline))
	os.exit(1, true)
end
