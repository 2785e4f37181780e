-- A module served from the game's assets by the launcher's asset searcher.
local greeting = {}

function greeting.say(name)
  return "Hello from " .. name .. "!"
end

return greeting
