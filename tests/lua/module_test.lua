-- The module loads through require from the bundle folder, once per state.
local cases = require("cases")
local qv = require("quorvel")

cases.check({
	{ "return type(qv), qv == require('quorvel')", "table, true" },
	{ "return qv.NoSuchName", "nil" },
}, { qv = qv, require = require, type = type })
cases.finish()
