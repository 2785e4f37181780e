-- The engine's random generator as it runs from library load (xorshift over three 32-bit words): each call of
-- the returned function gives the next 32-bit output. A test that compares draws must know every draw the
-- process made before.
return function()
	local x, y, z = 123456789, 362436069, 521288629
	return function()
		local t = (x ~ (x << 16)) & 0xffffffff
		t = t ~ (t >> 5)
		x, y = y, z
		z = (t ~ (t << 1) ~ x ~ y) & 0xffffffff
		return z
	end
end
