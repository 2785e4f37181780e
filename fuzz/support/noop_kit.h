// The render readers' fuzz targets run into the kit's Noop back end, started once per process with the log
// silenced. The kit is started here, not by the engine's renderer, so the engine's release calls leave its
// objects alone: each target destroys what an input made.
#pragma once
#include <bgfx/bgfx.h>

#include "support/quiet_log.h"

namespace qv_fuzz {

inline bool StartQuietNoopKit() {
	static const bool up = [] {
		SilenceLog();
		bgfx::Init init;
		init.type = bgfx::RendererType::Noop;
		return bgfx::init(init);
	}();
	return up;
}

} // namespace qv_fuzz
