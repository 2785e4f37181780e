-- A script that plays a sound and a stream and ends without AudioShutdown ends cleanly: when its state closes,
-- the module shuts audio down, so no stream is left behind and OpenAL's mixing thread never runs on into
-- code the state unloads. The test is the interpreter's exit status.
local qv = require("quorvel")

-- One second of a mono 16-bit square wave at 44.1 kHz.
local function write_wav(path)
	local samples = string.rep(string.pack("<i2<i2", 8000, -8000), 22050)
	local file = assert(io.open(path, "wb"))
	file:write("RIFF", string.pack("<I4", 36 + #samples), "WAVE", "fmt ",
		string.pack("<I4I2I2I4I4I2I2", 16, 1, 1, 44100, 88200, 2, 16), "data", string.pack("<I4", #samples), samples)
	file:close()
end

local path = os.tmpname()
write_wav(path)
assert(qv.AudioInit())
local sound = qv.LoadWAVSoundFile(path)
assert(sound >= 0, "the sound loads")
assert(qv.PlayStereo(sound, qv.StereoSourceState(1, qv.SR_Loop)) >= 0, "the sound plays")
assert(qv.StreamWAVFileStereo(path, qv.StereoSourceState(1, qv.SR_Loop)) >= 0, "the stream plays")
os.remove(path) -- the stream keeps its file open
