-- The sample game's entry script: shows what the launcher hands to a game.
local greeting = require "lib.greeting"

print(greeting.say("the hello sample"))
print("assets source: " .. LAUNCHER_ASSETS_SOURCE)
print("data folder:   " .. LAUNCHER_DATA_DIR)
print("config file:   " .. LAUNCHER_CONFIG_PATH)

local args = { ... }
print("arguments:     " .. table.concat(args, " "))
