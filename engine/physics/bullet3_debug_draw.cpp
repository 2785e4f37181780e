/*
 * Gathers lines as vertex pairs and sends them in one draw. Flushing keeps them; clearing drops
 * them. Without a buffer, nothing is drawn.
 */
#include "engine/physics/bullet3_debug_draw.h"

#include "engine/render/immediate_draw.h"

namespace qv {

void Bullet3DebugDraw::drawLine(const btVector3 &from, const btVector3 &to, const btVector3 &color) {
	if (!vertices)
		return;
	const Color c(color.x(), color.y(), color.z(), color.w());
	vertices->Begin(vertex_count++).SetPos({from.x(), from.y(), from.z()}).SetColor0(c).End(false);
	vertices->Begin(vertex_count++).SetPos({to.x(), to.y(), to.z()}).SetColor0(c).End(false);
}

void Bullet3DebugDraw::clearLines() {
	if (vertices)
		vertices->Clear();
	// Rewound with the buffer, so the next line fills vertices 0 and 1.
	vertex_count = 0;
}

void Bullet3DebugDraw::flushLines() {
	if (vertices)
		DrawLines(view_id, *vertices, prg, render_state, depth);
}

} // namespace qv
