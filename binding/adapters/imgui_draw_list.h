// A window's Dear ImGui draw list as scripts draw into it. A box may outlive its frame or its context, so every
// method first refuses ("ImDrawList used outside the frame of its window") a list that is not the draw list of
// a window of the current context begun in this frame: the list itself is touched only then. Pops need a push
// the script made on the list in the frame, channels a split that exists, and radii, roundings, angles and
// segment counts stay where Dear ImGui 1.86 neither crashes nor allocates without bound. A texture the script
// pushes is the texture of the script's own draws on the list (text aside, which is drawn from the font atlas);
// Dear ImGui's widgets on the list keep theirs.
#pragma once

#include <vector>

#include <imgui.h>

#include "engine/render/texture.h"
#include "foundation/math/vector.h"

namespace qv::bind {

void DrawListPushClipRect(ImDrawList &list, const ImVec2 &clip_rect_min, const ImVec2 &clip_rect_max,
                          bool intersect_with_curent_clip_rect);
void DrawListPushClipRectFullScreen(ImDrawList &list);
void DrawListPopClipRect(ImDrawList &list);
ImVec2 DrawListGetClipRectMin(ImDrawList &list);
ImVec2 DrawListGetClipRectMax(ImDrawList &list);
void DrawListPushTextureID(ImDrawList &list, const Texture &tex);
void DrawListPopTextureID(ImDrawList &list);

void DrawListAddLine(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col, float thickness);
void DrawListAddRect(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col, float rounding,
                     int rounding_corner_flags, float thickness);
void DrawListAddRectFilled(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col, float rounding,
                           int rounding_corner_flags);
void DrawListAddRectFilledMultiColor(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col_upr_left,
                                     unsigned int col_upr_right, unsigned int col_bot_right, unsigned int col_bot_left);
void DrawListAddQuad(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, const ImVec2 &d,
                     unsigned int col, float thickness);
void DrawListAddQuadFilled(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, const ImVec2 &d,
                           unsigned int col);
void DrawListAddTriangle(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, unsigned int col,
                         float thickness);
void DrawListAddTriangleFilled(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, unsigned int col);
void DrawListAddCircle(ImDrawList &list, const ImVec2 &centre, float radius, unsigned int col, int num_segments,
                       float thickness);
void DrawListAddCircleFilled(ImDrawList &list, const ImVec2 &centre, float radius, unsigned int col,
                             int num_segments);
// The points are read in place; closed gives Dear ImGui's path flags 1, else 0.
void DrawListAddPolyline(ImDrawList &list, const std::vector<tVec2<float>> &points, unsigned int col, bool closed,
                         float thickness);
void DrawListAddConvexPolyFilled(ImDrawList &list, const std::vector<tVec2<float>> &points, unsigned int col);
void DrawListAddBezierCubic(ImDrawList &list, const ImVec2 &pos0, const ImVec2 &cp0, const ImVec2 &cp1,
                            const ImVec2 &pos1, unsigned int col, float thickness, int num_segments);

// The text is drawn as it is, up to its first NUL. The font must be one of the current context's atlas; the clip
// rectangle, when given, is a Vec4 box's own x, y, z, w.
void DrawListAddText(ImDrawList &list, const ImVec2 &pos, unsigned int col, const char *text);
void DrawListAddText(ImDrawList &list, ImFont &font, float font_size, const ImVec2 &pos, unsigned int col,
                     const char *text, float wrap_width, const ImVec4 *cpu_fine_clip_rect = nullptr);

void DrawListAddImage(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b);
void DrawListAddImage(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b, const ImVec2 &uv_a,
                      const ImVec2 &uv_b, unsigned int col);
void DrawListAddImageQuad(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c,
                          const ImVec2 &d);
void DrawListAddImageQuad(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c,
                          const ImVec2 &d, const ImVec2 &uv_a, const ImVec2 &uv_b, const ImVec2 &uv_c,
                          const ImVec2 &uv_d, unsigned int col);
void DrawListAddImageRounded(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b,
                             const ImVec2 &uv_a, const ImVec2 &uv_b, unsigned int col, float rounding, int flags);

void DrawListPathClear(ImDrawList &list);
void DrawListPathLineTo(ImDrawList &list, const ImVec2 &pos);
void DrawListPathLineToMergeDuplicate(ImDrawList &list, const ImVec2 &pos);
void DrawListPathFillConvex(ImDrawList &list, unsigned int col);
void DrawListPathStroke(ImDrawList &list, unsigned int col, bool closed, float thickness);
void DrawListPathArcTo(ImDrawList &list, const ImVec2 &centre, float radius, float a_min, float a_max,
                       int num_segments);
void DrawListPathArcToFast(ImDrawList &list, const ImVec2 &centre, float radius, int a_min_of_12, int a_max_of_12);
// Continues the path from its last point: refused on an empty path.
void DrawListPathBezierCubicCurveTo(ImDrawList &list, const ImVec2 &p1, const ImVec2 &p2, const ImVec2 &p3,
                                    int num_segments);
void DrawListPathRect(ImDrawList &list, const ImVec2 &rect_min, const ImVec2 &rect_max, float rounding, int flags);

void DrawListChannelsSplit(ImDrawList &list, int channels_count);
void DrawListChannelsMerge(ImDrawList &list);
void DrawListChannelsSetCurrent(ImDrawList &list, int channel_index);

} // namespace qv::bind
