-- The sample game's entry script: shows what the launcher hands to a game.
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
