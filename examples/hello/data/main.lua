-- The sample game's entry script: shows what the launcher hands to a game, then a lit, textured scene.
local greeting = require "lib.greeting"
-- The engine module, found through LUA_CPATH; loading it logs its banner.
local qv = require "quorvel"

print(greeting.say("the hello sample"))
print("assets source: " .. LAUNCHER_ASSETS_SOURCE)
print("data folder:   " .. LAUNCHER_DATA_DIR)
print("config file:   " .. LAUNCHER_CONFIG_PATH)

local args = { ... }
print("arguments:     " .. table.concat(args, " "))

local a, b = qv.Vec3(1, 2, 3), qv.Vec3(4, 5, 6)
local mid = (a + b) * 0.5
print(("vectors:       (1, 2, 3) and (4, 5, 6) meet halfway at (%g, %g, %g)"):format(mid.x, mid.y, mid.z))

-- Headless runs: QV_DEMO_SCREENSHOT names the picture to write, QV_DEMO_FRAMES how many still frames come first.
local function setting(name)
	local value = os.getenv(name)
	return value ~= "" and value or nil
end
local screenshot_path = setting("QV_DEMO_SCREENSHOT")
local still_frames = 10
if setting("QV_DEMO_FRAMES") then
	still_frames = math.tointeger(tonumber(setting("QV_DEMO_FRAMES")))
	if not still_frames or still_frames < 0 then
		error(("QV_DEMO_FRAMES must be a count of frames, not '%s'"):format(os.getenv("QV_DEMO_FRAMES")), 0)
	end
end
local screenshot_deadline = 120 -- frames the kit has to write the screenshot once asked

-- The game's assets by the same names in every layout. A data/ folder is mounted as it is; from a package the game
-- mounts its logical data folder "data", which the launcher maps onto the package's folder that holds
-- bootstrap.json (its root, or its folder data/).
if LAUNCHER_DATA_PACKAGE ~= "" then
	qv.AddAssetsFolder("data")
end

local width, height = 1280, 720
local core_program = "core/shader/pbr.json"
if not qv.IsAssetFile(core_program) then
	error(("the engine's core data is missing: no asset '%s' (scripts/demo copies build/assets/core into data/, "
		.. "a package carries its own core/)"):format(core_program), 0)
end

-- A sphere with position, normal and texture coordinates per vertex: u runs once around, v from pole to pole.
local function make_sphere(layout, radius, rings, segments)
	local builder = qv.ModelBuilder()
	local index = {}
	for r = 0, rings do
		local theta = r / rings * math.pi
		local y, rho = math.cos(theta), math.sin(theta)
		index[r] = {}
		for s = 0, segments do
			local phi = s / segments * 2 * math.pi
			local normal = qv.Vec3(rho * math.cos(phi), y, rho * math.sin(phi))
			index[r][s] = builder:AddVertex(qv.MakeVertex(normal * radius, normal, qv.Vec2(s / segments, r / rings)))
		end
	end
	for r = 0, rings - 1 do
		for s = 0, segments - 1 do
			builder:AddQuad(index[r][s + 1], index[r][s], index[r + 1][s], index[r + 1][s + 1])
		end
	end
	builder:EndList(0)
	return builder:MakeModel(layout)
end

local function make_material(program, base_color, roughness, metalness)
	return qv.CreateMaterial(program, "uBaseOpacityColor", qv.Vec4(base_color.r, base_color.g, base_color.b, 1),
		"uOcclusionRoughnessMetalnessColor", qv.Vec4(1, roughness, metalness, 1))
end

-- Everything the frame uses stays in these locals until the game ends: the renderer draws from them.
local window, resources, pipeline, scene
local window_system_up, renderer_up = false, false

-- Runs once, when the game ends normally or on an error: nothing of the window or the renderer is left behind.
local function shut_down()
	if renderer_up then
		if pipeline then
			qv.DestroyForwardPipeline(pipeline)
		end
		if resources then
			resources:DestroyAllModels()
			resources:DestroyAllTextures()
			resources:DestroyAllPrograms()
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

local frame_times = {}
local screenshot_written

do
	local session <close> = setmetatable({}, { __close = shut_down })

	qv.WindowSystemInit()
	qv.InputInit()
	window_system_up = true
	window = qv.NewWindow("quorvel hello", width, height)
	if not window then
		error("could not open the window", 0)
	end
	renderer_up = qv.RenderInit(window)
	if not renderer_up then
		error("could not start the renderer", 0)
	end
	local _, fb_width, fb_height = qv.GetWindowFrameBufferSize(window)
	width, height = fb_width, fb_height

	resources = qv.PipelineResources()
	pipeline = qv.CreateForwardPipeline()
	local pbr = qv.LoadPipelineProgramRefFromAssets(core_program, resources, qv.GetForwardPipelineInfo())

	scene = qv.Scene()
	scene.canvas.color = qv.Color(0.1, 0.1, 0.15, 1)
	scene.environment.ambient = qv.Color(0.12, 0.12, 0.14, 1)

	local camera = scene:CreateNode("camera")
	camera:SetTransform(scene:CreateTransform(qv.Vec3(0, 1, -4), qv.BaseToEuler(qv.Vec3(0, -1, 4))))
	camera:SetCamera(scene:CreateCamera(0.1, 100, qv.Deg(60)))
	scene:SetCurrentCamera(camera)

	-- The sun: from the upper left, a little in front, casting shadows.
	local sun = scene:CreateNode("sun")
	sun:SetTransform(scene:CreateTransform(qv.Vec3(-4, 8, -2), qv.BaseToEuler(qv.Vec3(0.55, -1.6, 0.25))))
	sun:SetLight(scene:CreateLinearLight(qv.Color(1, 0.97, 0.92), 1.1, qv.Color(1, 1, 1), 0.8, 0, qv.LST_Map, 0.0015))

	local lamp = scene:CreateNode("lamp")
	lamp:SetTransform(scene:CreateTransform(qv.Vec3(3, 0.5, -1.5)))
	lamp:SetLight(scene:CreatePointLight(8, qv.Color(0.8, 0.8, 0.85), 0.45, qv.Color(1, 1, 1), 0.3))

	local checker = qv.LoadTextureFromAssets("textures/checker.png", 0, resources)
	local sphere_material = make_material(pbr, qv.Color(1, 1, 1), 0.45, 0)
	qv.SetMaterialTexture(sphere_material, "uBaseOpacityMap", checker, 0)
	qv.UpdateMaterialPipelineProgramVariant(sphere_material, resources)
	local sphere_model = resources:AddModel("sphere",
		make_sphere(qv.VertexLayoutPosFloatNormUInt8TexCoord0UInt8(), 1, 32, 64))
	local sphere = scene:CreateNode("sphere")
	local sphere_transform = scene:CreateTransform(qv.Vec3(0, 0, 0))
	sphere:SetTransform(sphere_transform)
	sphere:SetObject(scene:CreateObject(sphere_model, { sphere_material }))

	local ground_model = resources:AddModel("ground", qv.CreatePlaneModel(qv.VertexLayoutPosFloatNormUInt8(), 60, 60, 1, 1))
	local ground = scene:CreateNode("ground")
	ground:SetTransform(scene:CreateTransform(qv.Vec3(0, -1, 0)))
	ground:SetObject(scene:CreateObject(ground_model, { make_material(pbr, qv.Color(0.55, 0.55, 0.52), 0.9, 0) }))

	local keyboard = qv.Keyboard()
	local turn_speed = qv.Deg(30) -- per second
	local angle = 0
	local frame, screenshot_asked = 0, nil
	local last = qv.time_now()
	qv.ResetClock()

	while qv.IsWindowOpen(window) do
		qv.UpdateWindow(window)
		keyboard:Update()
		if keyboard:Pressed(qv.K_Escape) then
			break
		end
		local dt = qv.TickClock()
		local _, w, h = qv.RenderResetToWindow(window, width, height)
		width, height = w, h

		frame = frame + 1
		-- A headless run turns nothing: the same frame count gives the same picture.
		if not screenshot_path then
			angle = angle + turn_speed * qv.time_to_sec_f(dt)
		end
		sphere_transform:SetRot(qv.Vec3(0, angle, 0))
		scene:Update(dt)
		qv.SubmitSceneToPipeline(0, scene, qv.IntRect(0, 0, width, height), true, pipeline, resources)

		if screenshot_path and not screenshot_asked and frame > still_frames then
			os.remove(screenshot_path)
			qv.RequestScreenShot(qv.InvalidFrameBufferHandle, screenshot_path)
			screenshot_asked = frame
		end
		qv.Frame()

		local now = qv.time_now()
		frame_times[#frame_times + 1] = qv.time_to_ms_f(now - last)
		last = now

		if screenshot_asked then
			local file = io.open(screenshot_path, "rb")
			if file then
				file:close()
				screenshot_written = true
				break
			end
			if frame - screenshot_asked >= screenshot_deadline then
				screenshot_written = false
				break
			end
		end
	end
end

table.sort(frame_times)
local median = 0
if #frame_times > 0 then
	local half = #frame_times // 2
	median = #frame_times % 2 == 1 and frame_times[half + 1] or (frame_times[half] + frame_times[half + 1]) / 2
end
print(("frames: %d, median frame time: %.2f ms"):format(#frame_times, median))

if screenshot_path and not screenshot_written then
	io.stderr:write(("hello: the screenshot '%s' was not written within %d frames\n")
		:format(screenshot_path, screenshot_deadline))
	os.exit(1, true)
end
