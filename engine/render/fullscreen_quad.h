// A quad over 0..1 in x and y in this frame's transient buffers, for passes that cover a whole target.
#pragma once

#include <bgfx/bgfx.h>

namespace qv {

// Position (3 floats) and TexCoord0 (2 floats), two counter-clockwise triangles; v follows the back end's
// texture origin so that render targets sample upright. False, with nothing allocated, when the frame's
// transient space is short: the caller skips that draw.
bool CreateFullscreenQuad(bgfx::TransientIndexBuffer &index_buffer, bgfx::TransientVertexBuffer &vertex_buffer);
// The same over clip space, -1..1 in x and y, for a view with identity view and projection; v is 0 at the
// bottom when the back end's texture origin is bottom-left, else 1.
bool CreateClipSpaceQuad(bgfx::TransientIndexBuffer &index_buffer, bgfx::TransientVertexBuffer &vertex_buffer);

} // namespace qv
