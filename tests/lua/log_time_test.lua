-- The pointer value, log, time and clock functions. The clock is process-wide: its cases run first.
local cases = require("cases")
local qv = require("quorvel")
local env = setmetatable({ qv = qv }, { __index = _G })

-- Nothing ticked the clock in this process yet: the first step is 1.
cases.check({
	{ "return qv.GetClockDt(), qv.TickClock(), qv.GetClockDt(), qv.GetClock()", "1, 1, 1, 1" },
	{ [[local before = qv.time_now() qv.ResetClock()
	    while qv.time_now() - before < 20000000 do end
	    local step = qv.TickClock() local after = qv.time_now()
	    return step >= 15000000, step <= after - before, qv.GetClockDt() == step]], "true, true, true" },
	-- A reset or a skip restarts the measurement; the clock keeps growing.
	{ [[local clock = qv.GetClock() qv.ResetClock() qv.TickClock() local a = qv.GetClock()
	    qv.SkipClock() qv.TickClock() return a > clock, qv.GetClock() > a]], "true, true" },
	{ [[local start = qv.time_now() while qv.time_now() - start < 20000000 do end qv.SkipClock()
	    return qv.TickClock() < 15000000]], "true" },
	{ "return math.type(qv.time_now()), qv.time_now() <= qv.time_now()", "integer, true" },
	{ "return qv.TickClock(1)", "error: incorrect number of arguments to function TickClock" },
	{ "return qv.set_clock_scale, qv.SetClockScale", "nil, nil" },
}, env)

-- Conversions to and from nanoseconds.
cases.check({
	{ "return qv.time_to_ms(-1), qv.time_to_day(86399999999999), qv.time_to_sec(-1500000000), qv.time_to_sec(1999999999)", "0, 0, -1, 1" },
	{ "return qv.time_to_hour(7200000000000), qv.time_to_min(-60000000000), qv.time_to_us(1999), qv.time_to_ns(-5)", "2, -1, 1, -5" },
	{ "return qv.time_to_sec_f(1500000000), qv.time_to_ms_f(2500000), qv.time_to_us_f(-2500)", "1.5, 2.5, -2.5" },
	{ "return qv.time_to_sec_f(1) == string.unpack('f', string.pack('f', 1e-9))", "true" },
	{ "return qv.time_from_sec_f(0.1), qv.time_from_ms_f(-1.5), qv.time_from_us_f('2')", "100000001, -1500000, 2000" },
	{ "return qv.time_from_sec_f(1e12), qv.time_from_ms_f(-1e30), qv.time_from_us_f(0/0)", "9223372036854775807, -9223372036854775808, 0" },
	{ "return qv.time_from_day(2), qv.time_from_hour(-1), qv.time_from_min(1), qv.time_from_ns(3)", "172800000000000, -3600000000000, 60000000000, 3" },
	{ "return qv.time_from_sec(5), qv.time_from_ms(5), qv.time_from_us(5)", "5000000000, 5000000, 5000" },
	-- Integer products wrap.
	{ "return qv.time_from_day(math.maxinteger) == math.maxinteger * 86400000000000, qv.time_from_sec(math.mininteger)", "true, 0" },
	{ "return qv.time_to_string(qv.time_from_ms(5500)), qv.time_to_string(qv.time_from_hour(100))", "00:00:05.500, 100:00:00.000" },
	{ "return qv.time_to_sec(1.0)", "error: incorrect type for argument 1 to function time_to_sec, expected int64_t t" },
	{ "return qv.time_from_day('1')", "error: incorrect type for argument 1 to function time_from_day, expected int64_t day" },
	{ "return qv.time_from_sec_f({})", "error: incorrect type for argument 1 to function time_from_sec_f, expected float sec" },
	{ "return qv.time_to_string()", "error: incorrect number of arguments to function time_to_string" },
}, env)

-- The pointer value and the refusals of the log functions (what they log is a test with a log hook).
cases.check({
	{ "return qv.int_to_VoidPointer(0), qv.int_to_VoidPointer(5), qv.int_to_VoidPointer(-1)", "nil, 5, -1" },
	{ "return qv.int_to_VoidPointer(1.0)", "error: incorrect type for argument 1 to function int_to_VoidPointer, expected intptr_t ptr" },
	{ "return qv.SetLogLevel(4.0)", "error: incorrect type for argument 1 to function SetLogLevel, expected LogLevel log_level" },
	{ "return qv.SetLogLevel()", "error: incorrect number of arguments to function SetLogLevel" },
	{ "return qv.SetLogDetailed(1)", "error: incorrect type for argument 1 to function SetLogDetailed, expected bool is_detailed" },
	{ "return qv.Log('a', 'b', 'c')", "error: incorrect number of arguments to function Log" },
	{ "return qv.Warn()", "error: incorrect number of arguments to function Warn" },
	{ "return qv.Error({})", "error: incorrect type for argument 1 to function Error, expected const_char_ptr msg" },
	{ "return qv.Debug('m', true)", "error: incorrect type for argument 2 to function Debug, expected const_char_ptr details" },
}, env)

cases.finish()
