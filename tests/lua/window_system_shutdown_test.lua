-- The window system shut down under a live renderer stops the renderer first: the next frame finds the kit down
-- and returns at once (on OpenGL it waited on the gone window for tens of seconds), the kit starts again on a new
-- window, and the process ends cleanly. Both orders, on OpenGL when the kit has it; the test is the
-- interpreter's exit status.
local qv = require("quorvel")

qv.WindowSystemInit()
local function start()
	local window = qv.NewWindow(64, 64)
	if not window then
		print("no window can be opened here")
		os.exit(77)
	end
	assert(qv.RenderInit(window, qv.RT_OpenGL) or qv.RenderInit(window), "the renderer starts")
	assert(qv.Frame() > 0)
	return window
end

-- The renderer first, as a game does.
local window = start()
qv.RenderShutdown()
qv.DestroyWindow(window)
qv.WindowSystemShutdown()
assert(qv.Frame() == 0, "the kit is down")

-- The window system alone, twice: the second start finds the kit stopped.
for _ = 1, 2 do
	qv.WindowSystemInit()
	start()
	qv.WindowSystemShutdown()
	assert(qv.Frame() == 0, "the kit went down with the window system")
end
