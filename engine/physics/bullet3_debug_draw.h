// The world's debug drawer: every line Bullet draws becomes two vertices, and the whole world goes to the
// kit in one line-list draw when Bullet flushes.
#pragma once

#include "engine/render/render_state.h"
#include "engine/render/vertices.h"

#include <LinearMath/btIDebugDraw.h>
#include <bgfx/bgfx.h>

#include <cstdint>
#include <memory>

namespace qv {

class Bullet3DebugDraw : public btIDebugDraw {
public:
	int debug_mode = 0;
	uint16_t view_id = 0;
	bgfx::VertexLayout vtx_layout;
	bgfx::ProgramHandle prg = BGFX_INVALID_HANDLE;
	RenderState render_state;
	uint32_t depth = 0;
	std::unique_ptr<Vertices> vertices; // null until the first RenderCollision
	uint32_t vertex_count = 0;          // the next vertex written

	void drawLine(const btVector3 &from, const btVector3 &to, const btVector3 &color) override;
	using btIDebugDraw::drawLine;
	void drawContactPoint(const btVector3 &, const btVector3 &, btScalar, int, const btVector3 &) override {}
	void reportErrorWarning(const char *) override {}
	void draw3dText(const btVector3 &, const char *) override {}
	void setDebugMode(int mode) override { debug_mode = mode; }
	int getDebugMode() const override { return debug_mode; }
	void clearLines() override;
	void flushLines() override;
};

} // namespace qv
