/*
 * Lets scripts draw on a Dear ImGui window's draw list, refusing input that would make the library
 * assert, crash or use too much memory. A call first passes the list through Live, then its
 * arguments through the checks, and then reaches Dear ImGui or the engine's image helpers. What a
 * script has pushed or split on a list is kept in a record per list in ImGuiScopes().draw_lists,
 * so that a pop can be matched to the script's own push. Shapes go through DrawWithScriptTexture,
 * which applies the script's texture for the length of one draw. The checks rely on refuse not
 * returning.
 */
#include "binding/adapters/imgui_draw_list.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

#include "binding/adapters/imgui_guard.h"
#include "binding/runtime/guarded.h"
#include "engine/render/imgui/imgui_texture_id.h"
#include "engine/render/imgui/imgui_widgets.h"

namespace qv::bind {

namespace {

// Far above any interface, far below what makes Dear ImGui crash (a radius of 1e10, 2^20 segments) or fill
// memory with path points (angles of a million turns).
constexpr float kMaxRadius = 1e6f;
// Dear ImGui chooses the number of segments itself when given 0, so 0 is accepted beside explicit
// counts up to this one.
constexpr int kMaxSegments = 65536;
constexpr float kMaxAngle = 200 * IM_PI; // a hundred turns
// The same hundred turns in twelfths of a circle: 100 * 12 = 1200.
constexpr int kMaxAngleOf12 = 1200;
// Each channel has command and index buffers of its own, so the count decides how much a split
// allocates.
constexpr int kMaxChannels = 1024;

// The list is compared with the windows' lists before anything of it is read: a box kept past its context
// holds the address of freed memory.
ImDrawList &Live(ImDrawList &list) {
	// Dear ImGui sets WithinFrameScope in NewFrame and clears it in EndFrame. Within the frame the
	// list must still belong to a window submitted in it: a window left over from an earlier frame
	// stays in Windows but is not Active.
	const ImGuiContext *context = ImGui::GetCurrentContext();
	if (context && context->WithinFrameScope)
		for (const ImGuiWindow *window : context->Windows)
			if (window->DrawList == &list && window->Active)
				return list;
	// Reached without a context, outside a frame, or when no active window owns the list. There is
	// no list to return here, so refuse has to leave the function.
	refuse("ImDrawList used outside the frame of its window");
}

// Looks the record up by the list's address and creates nothing, so a null result means that
// nothing has been recorded for this list.
ImGuiDrawListPushes *FindPushes(ImDrawList &list) {
	for (ImGuiDrawListPushes &pushes : ImGuiScopes().draw_lists)
		if (pushes.list == &list)
			return &pushes;
	return nullptr;
}

// Unlike FindPushes, adds an empty record when there is none. A pop on a list without pushes
// therefore finds a count of zero and is refused by the same test as one pop too many.
ImGuiDrawListPushes &PushesOn(ImDrawList &list) {
	if (ImGuiDrawListPushes *pushes = FindPushes(list))
		return *pushes;
	return ImGuiScopes().draw_lists.emplace_back(ImGuiDrawListPushes{&list, 0, {}, false});
}

// Runs one of the script's draws on the list with the texture the script pushed last there, if any.
template <class Draw> void DrawWithScriptTexture(ImDrawList &list, Draw &&draw) {
	// The script's texture lives in the record and not on the list, so what the window's own
	// widgets draw between two script calls keeps its texture. Callers finish their checks before
	// coming here: a refusal between the push and the pop below would leave the texture on the
	// list.
	const ImGuiDrawListPushes *pushes = FindPushes(list);
	if (!pushes || pushes->texture_ids.empty())
		return draw();
	list.PushTextureID(pushes->texture_ids.back());
	draw();
	list.PopTextureID();
}

// ImDrawFlags for a rectangle's corners. FixRectCornerFlags takes 1 to 15 and -1 as the legacy corner sets and
// otherwise asserts `(flags & 0x0F) == 0`: bit 0 is the path's Closed flag, no corner.
void CheckCornerFlags(const char *method, int argument, int flags) {
	// Examples: 0 and 16 (top left corner) pass because their low four bits are clear, 5 passes as
	// a legacy set, and -1 passes by the last comparison. 17 is refused: its bit 0 is set and it
	// is above 15.
	if ((flags & 0x0F) && !(flags >= 0x01 && flags <= 0x0F) && flags != ~0)
		refuse("incorrect value %d for argument %d to method %s of ImDrawList, expected ImDrawFlags without bits 0 to "
		       "3, or a legacy corner set 1 to 15 or -1",
		       flags, argument, method);
}

void CheckRadius(const char *method, int argument, float radius) {
	// Written as a negated <= so that NaN, for which every such comparison is false, is refused
	// too. Negative radii down to the limit pass.
	if (!(std::fabs(radius) <= kMaxRadius))
		refuse("incorrect value %g for argument %d to method %s of ImDrawList, expected a number from -1e6 to 1e6",
		       double(radius), argument, method);
}

void CheckSegments(const char *method, int argument, int num_segments) {
	if (num_segments < 0 || num_segments > kMaxSegments)
		refuse("incorrect value %d for argument %d to method %s of ImDrawList, expected 0 to %d", num_segments,
		       argument, method, kMaxSegments);
}

void CheckAngle(const char *method, int argument, float angle) {
	// Angles are in radians, so the limit is about 628.3; the negated comparison refuses NaN as
	// well.
	if (!(std::fabs(angle) <= kMaxAngle))
		refuse("incorrect value %g for argument %d to method %s of ImDrawList, expected an angle within a hundred "
		       "turns",
		       double(angle), argument, method);
}

// Glyph coordinates refer to the atlas of their font, while AddText draws with the texture current
// on the list and asserts that the two agree.
void CheckFont(const ImFont &font) {
	if (!IsFontOfCurrentAtlas(font))
		refuse("incorrect value for argument 1 to method AddText of ImDrawList, expected a font of the current "
		       "context");
}

const ImVec2 *PointsOf(const std::vector<tVec2<float>> &points) {
	// Only the size is checked at compile time; the cast also counts on x coming before y in
	// tVec2.
	static_assert(sizeof(tVec2<float>) == sizeof(ImVec2), "a Vec2List's points are read in place as ImVec2s");
	return reinterpret_cast<const ImVec2 *>(points.data());
}

// PathRect caps the rounding by the rectangle's sides, one after the other: a side that is no number (NaN, or an
// infinity less itself) drops the rounding given and leaves the other side as the radius of the corner arcs,
// which ImDrawList::_CalcCircleAutoSegmentCount takes as an int to index its table (past 2^31, out of it).
void CheckRectSides(const char *method, int argument, const ImVec2 &a, const ImVec2 &b) {
	// Two corners with the same infinite x give inf - inf, which is NaN, and are refused. A single
	// infinite corner gives an infinite side and passes, since the side is still a number.
	if (std::isnan(b.x - a.x) || std::isnan(b.y - a.y))
		refuse("incorrect value (%g, %g) for argument %d to method %s of ImDrawList, expected a corner at a distance "
		       "from the first that is a number",
		       double(b.x), double(b.y), argument, method);
}

ImDrawFlags PathFlags(bool closed) { return closed ? ImDrawFlags_Closed : ImDrawFlags_None; }

// Dear ImGui leaves _Count at 1 or less on a list that is not split. A split into one channel
// counts as none here: a further ChannelsSplit is accepted, and ChannelsSetCurrent is refused.
bool IsSplit(const ImDrawList &list) { return list._Splitter._Count > 1; }

} // namespace

void DrawListPushClipRect(ImDrawList &list, const ImVec2 &clip_rect_min, const ImVec2 &clip_rect_max,
                          bool intersect_with_curent_clip_rect) {
	Live(list);
	ImGuiCheckClipCorner("method PushClipRect of ImDrawList", 1, clip_rect_min);
	ImGuiCheckClipCorner("method PushClipRect of ImDrawList", 2, clip_rect_max);
	list.PushClipRect(clip_rect_min, clip_rect_max, intersect_with_curent_clip_rect);
	// The rectangle is judged after the push because an intersection with the current one can
	// change it; the command header then holds the result. A refused rectangle is popped again
	// before refuse, so the list is left as it was.
	if (IsModalBackgroundClip(list._CmdHeader.ClipRect)) {
		list.PopClipRect();
		refuse("PushClipRect of ImDrawList with the display's rectangle grown by a pixel, which Dear ImGui keeps for "
		       "modal backgrounds");
	}
	// Counted only once the rectangle is accepted, so that the count matches the script's
	// rectangles on the stack.
	++PushesOn(list).clip_rects;
}

void DrawListPushClipRectFullScreen(ImDrawList &list) {
	Live(list);
	++PushesOn(list).clip_rects;
	// The rectangle comes from Dear ImGui's shared data and not from the script, so there are no
	// corners to check.
	list.PushClipRectFullScreen();
}

void DrawListPopClipRect(ImDrawList &list) {
	// With two rectangles of the window and one of the script on the stack, the first pop brings
	// the script's count from 1 to 0, and a second is refused although two rectangles remain.
	ImGuiDrawListPushes &pushes = PushesOn(Live(list));
	// Below the script's pushes lie the window's own, which Dear ImGui pops when the window ends.
	if (pushes.clip_rects < 1 || list._ClipRectStack.Size < 1)
		refuse("PopClipRect of ImDrawList without a matching PushClipRect");
	--pushes.clip_rects;
	list.PopClipRect();
}

namespace {

// The reference points into the list's clip stack, which a later push may reallocate; the callers
// copy the two components they need at once.
const ImVec4 &CurrentClipRect(const ImDrawList &list, const char *method) {
	if (list._ClipRectStack.Size < 1)
		refuse("%s of ImDrawList on a list without a clip rectangle", method);
	return list._ClipRectStack.back();
}

} // namespace

ImVec2 DrawListGetClipRectMin(ImDrawList &list) {
	const ImVec4 &rect = CurrentClipRect(Live(list), "GetClipRectMin");
	// A clip rectangle is stored as an ImVec4 with its minimum corner in x and y and its maximum
	// corner in z and w.
	return ImVec2(rect.x, rect.y);
}

ImVec2 DrawListGetClipRectMax(ImDrawList &list) {
	const ImVec4 &rect = CurrentClipRect(Live(list), "GetClipRectMax");
	return ImVec2(rect.z, rect.w);
}

void DrawListPushTextureID(ImDrawList &list, const Texture &tex) {
	// Nothing is pushed on the list yet: the ID waits in the record until DrawWithScriptTexture
	// draws a shape with it.
	PushesOn(Live(list)).texture_ids.push_back(ImGuiTextureId(tex));
}

void DrawListPopTextureID(ImDrawList &list) {
	ImGuiDrawListPushes &pushes = PushesOn(Live(list));
	if (pushes.texture_ids.empty())
		refuse("PopTextureID of ImDrawList without a matching PushTextureID");
	// Only the record changes, since each draw has already taken its own push off the list.
	pushes.texture_ids.pop_back();
}

void DrawListAddLine(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col, float thickness) {
	DrawWithScriptTexture(Live(list), [&] { list.AddLine(a, b, col, thickness); });
}

void DrawListAddRect(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col, float rounding,
                     int rounding_corner_flags, float thickness) {
	Live(list);
	// AddRect builds its outline with PathRect even without a rounding, so sides and flags are
	// checked each time, unlike in DrawListAddRectFilled.
	CheckRectSides("AddRect", 2, a, b);
	CheckRadius("AddRect", 4, rounding);
	CheckCornerFlags("AddRect", 5, rounding_corner_flags);
	DrawWithScriptTexture(list, [&] { list.AddRect(a, b, col, rounding, rounding_corner_flags, thickness); });
}

void DrawListAddRectFilled(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col, float rounding,
                           int rounding_corner_flags) {
	Live(list);
	// Comes before the comparison below so that NaN is refused here. A negative rounding within
	// the limit passes and is drawn like none.
	CheckRadius("AddRectFilled", 4, rounding);
	// Without a rounding the rectangle is drawn plain, and neither its sides nor its corner flags reach PathRect.
	if (rounding > 0.f) {
		CheckRectSides("AddRectFilled", 2, a, b);
		CheckCornerFlags("AddRectFilled", 5, rounding_corner_flags);
	}
	DrawWithScriptTexture(list, [&] { list.AddRectFilled(a, b, col, rounding, rounding_corner_flags); });
}

void DrawListAddRectFilledMultiColor(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, unsigned int col_upr_left,
                                     unsigned int col_upr_right, unsigned int col_bot_right, unsigned int col_bot_left) {
	DrawWithScriptTexture(Live(list), [&] {
		list.AddRectFilledMultiColor(a, b, col_upr_left, col_upr_right, col_bot_right, col_bot_left);
	});
}

void DrawListAddQuad(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, const ImVec2 &d,
                     unsigned int col, float thickness) {
	DrawWithScriptTexture(Live(list), [&] { list.AddQuad(a, b, c, d, col, thickness); });
}

void DrawListAddQuadFilled(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, const ImVec2 &d,
                           unsigned int col) {
	DrawWithScriptTexture(Live(list), [&] { list.AddQuadFilled(a, b, c, d, col); });
}

void DrawListAddTriangle(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, unsigned int col,
                         float thickness) {
	DrawWithScriptTexture(Live(list), [&] { list.AddTriangle(a, b, c, col, thickness); });
}

void DrawListAddTriangleFilled(ImDrawList &list, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c, unsigned int col) {
	DrawWithScriptTexture(Live(list), [&] { list.AddTriangleFilled(a, b, c, col); });
}

void DrawListAddCircle(ImDrawList &list, const ImVec2 &centre, float radius, unsigned int col, int num_segments,
                       float thickness) {
	Live(list);
	// A zero or negative radius passes, and Dear ImGui then draws nothing.
	CheckRadius("AddCircle", 2, radius);
	CheckSegments("AddCircle", 4, num_segments);
	DrawWithScriptTexture(list, [&] { list.AddCircle(centre, radius, col, num_segments, thickness); });
}

void DrawListAddCircleFilled(ImDrawList &list, const ImVec2 &centre, float radius, unsigned int col,
                             int num_segments) {
	Live(list);
	CheckRadius("AddCircleFilled", 2, radius);
	CheckSegments("AddCircleFilled", 4, num_segments);
	DrawWithScriptTexture(list, [&] { list.AddCircleFilled(centre, radius, col, num_segments); });
}

void DrawListAddPolyline(ImDrawList &list, const std::vector<tVec2<float>> &points, unsigned int col, bool closed,
                         float thickness) {
	DrawWithScriptTexture(Live(list), [&] {
		// Dear ImGui draws nothing for fewer than two points, so an empty vector, whose data may
		// be null, is not read.
		list.AddPolyline(PointsOf(points), int(points.size()), col, PathFlags(closed), thickness);
	});
}

void DrawListAddConvexPolyFilled(ImDrawList &list, const std::vector<tVec2<float>> &points, unsigned int col) {
	// Needs at least three points to draw anything. Dear ImGui expects a convex outline, in
	// clockwise order for its anti-aliased edge.
	DrawWithScriptTexture(Live(list), [&] { list.AddConvexPolyFilled(PointsOf(points), int(points.size()), col); });
}

void DrawListAddBezierCubic(ImDrawList &list, const ImVec2 &pos0, const ImVec2 &cp0, const ImVec2 &cp1,
                            const ImVec2 &pos1, unsigned int col, float thickness, int num_segments) {
	Live(list);
	// Argument numbers in the messages leave out the list itself: pos0 is 1, the colour 5, the
	// thickness 6 and num_segments 7. With 0 segments Dear ImGui subdivides the curve by its
	// tessellation tolerance.
	CheckSegments("AddBezierCubic", 7, num_segments);
	DrawWithScriptTexture(list, [&] { list.AddBezierCubic(pos0, cp0, cp1, pos1, col, thickness, num_segments); });
}

void DrawListAddText(ImDrawList &list, const ImVec2 &pos, unsigned int col, const char *text) {
	// Text does not go through DrawWithScriptTexture: glyphs need the font atlas as the current
	// texture, and AddText asserts that it is.
	Live(list).AddText(pos, col, text);
}

void DrawListAddText(ImDrawList &list, ImFont &font, float font_size, const ImVec2 &pos, unsigned int col,
                     const char *text, float wrap_width, const ImVec4 *cpu_fine_clip_rect) {
	Live(list);
	CheckFont(font);
	// The null text end makes Dear ImGui read up to the terminating zero. A font_size of 0 stands
	// for the current size, a wrap_width of 0 turns wrapping off, and the clip rectangle may be
	// null.
	list.AddText(&font, font_size, pos, col, text, nullptr, wrap_width, cpu_fine_clip_rect);
}

void DrawListAddImage(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b) {
	// The image's own texture is handed on, so the one the script pushed with
	// DrawListPushTextureID is not applied here.
	ImGui::AddImage(&Live(list), tex, a, b);
}

void DrawListAddImage(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b, const ImVec2 &uv_a,
                      const ImVec2 &uv_b, unsigned int col) {
	ImGui::AddImage(&Live(list), tex, a, b, uv_a, uv_b, col);
}

void DrawListAddImageQuad(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c,
                          const ImVec2 &d) {
	ImGui::AddImageQuad(&Live(list), tex, a, b, c, d);
}

void DrawListAddImageQuad(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b, const ImVec2 &c,
                          const ImVec2 &d, const ImVec2 &uv_a, const ImVec2 &uv_b, const ImVec2 &uv_c,
                          const ImVec2 &uv_d, unsigned int col) {
	ImGui::AddImageQuad(&Live(list), tex, a, b, c, d, uv_a, uv_b, uv_c, uv_d, col);
}

void DrawListAddImageRounded(ImDrawList &list, const Texture &tex, const ImVec2 &a, const ImVec2 &b,
                             const ImVec2 &uv_a, const ImVec2 &uv_b, unsigned int col, float rounding, int flags) {
	Live(list);
	// Sides and corner flags are checked whatever the rounding is, so flags that
	// DrawListAddRectFilled would let through with a rounding of 0 are refused here.
	CheckRectSides("AddImageRounded", 3, a, b);
	CheckRadius("AddImageRounded", 7, rounding);
	CheckCornerFlags("AddImageRounded", 8, flags);
	ImGui::AddImageRounded(&list, tex, a, b, uv_a, uv_b, col, rounding, flags);
}

void DrawListPathClear(ImDrawList &list) { Live(list).PathClear(); }

// Path points gather in the list from one call to the next and draw nothing by themselves, so the
// script's texture matters only at the fill or stroke.
void DrawListPathLineTo(ImDrawList &list, const ImVec2 &pos) { Live(list).PathLineTo(pos); }

void DrawListPathLineToMergeDuplicate(ImDrawList &list, const ImVec2 &pos) {
	// A point equal to the last one of the path is dropped, which avoids a segment of zero length.
	Live(list).PathLineToMergeDuplicate(pos);
}

void DrawListPathFillConvex(ImDrawList &list, unsigned int col) {
	// Filling also empties the path, as stroking does, so a shape that needs both has to be built
	// twice.
	DrawWithScriptTexture(Live(list), [&] { list.PathFillConvex(col); });
}

void DrawListPathStroke(ImDrawList &list, unsigned int col, bool closed, float thickness) {
	DrawWithScriptTexture(Live(list), [&] { list.PathStroke(col, PathFlags(closed), thickness); });
}

// With 0 segments Dear ImGui derives the number of points from the radius and the span of the
// angles, which is why all of them are bounded before the call.
void DrawListPathArcTo(ImDrawList &list, const ImVec2 &centre, float radius, float a_min, float a_max,
                       int num_segments) {
	Live(list);
	CheckRadius("PathArcTo", 2, radius);
	CheckAngle("PathArcTo", 3, a_min);
	CheckAngle("PathArcTo", 4, a_max);
	CheckSegments("PathArcTo", 5, num_segments);
	list.PathArcTo(centre, radius, a_min, a_max, num_segments);
}

void DrawListPathArcToFast(ImDrawList &list, const ImVec2 &centre, float radius, int a_min_of_12, int a_max_of_12) {
	Live(list);
	CheckRadius("PathArcToFast", 2, radius);
	// Kept in an array so that one loop checks both; 3 + i names a_min_of_12 as argument 3 and
	// a_max_of_12 as argument 4. A quarter turn is 3 twelfths, so 0 to 3 runs from the right to
	// the bottom.
	const int arguments[] = {a_min_of_12, a_max_of_12};
	for (int i = 0; i < 2; ++i)
		if (std::abs(arguments[i]) > kMaxAngleOf12)
			refuse("incorrect value %d for argument %d to method PathArcToFast of ImDrawList, expected -%d to %d",
			       arguments[i], 3 + i, kMaxAngleOf12, kMaxAngleOf12);
	list.PathArcToFast(centre, radius, a_min_of_12, a_max_of_12);
}

void DrawListPathBezierCubicCurveTo(ImDrawList &list, const ImVec2 &p1, const ImVec2 &p2, const ImVec2 &p3,
                                    int num_segments) {
	Live(list);
	CheckSegments("PathBezierCubicCurveTo", 4, num_segments);
	// The curve starts at the last point of the path, so one must have been added before, for
	// example with DrawListPathLineTo.
	if (list._Path.Size < 1)
		refuse("PathBezierCubicCurveTo of ImDrawList on an empty path");
	list.PathBezierCubicCurveTo(p1, p2, p3, num_segments);
}

void DrawListPathRect(ImDrawList &list, const ImVec2 &rect_min, const ImVec2 &rect_max, float rounding, int flags) {
	Live(list);
	CheckRectSides("PathRect", 2, rect_min, rect_max);
	CheckRadius("PathRect", 3, rounding);
	CheckCornerFlags("PathRect", 4, flags);
	// Adds the outline to the path without drawing it; a fill or stroke has to follow.
	list.PathRect(rect_min, rect_max, rounding, flags);
}

void DrawListChannelsSplit(ImDrawList &list, int channels_count) {
	Live(list);
	if (channels_count < 1 || channels_count > kMaxChannels)
		refuse("incorrect value %d for argument 1 to method ChannelsSplit of ImDrawList, expected 1 to %d",
		       channels_count, kMaxChannels);
	// Dear ImGui does not support nested splits and asserts on one, so the list has to be merged
	// first.
	if (IsSplit(list))
		refuse("ChannelsSplit of ImDrawList on a list already split");
	list.ChannelsSplit(channels_count);
	// Set after the split has been made; DrawListChannelsMerge clears it again.
	PushesOn(list).split = true;
}

void DrawListChannelsMerge(ImDrawList &list) {
	// Needs no IsSplit check, because merging a list that is not split does nothing in Dear ImGui.
	// FindPushes is used below so that such a call adds no record.
	Live(list).ChannelsMerge();
	if (ImGuiDrawListPushes *pushes = FindPushes(list))
		pushes->split = false;
}

void DrawListChannelsSetCurrent(ImDrawList &list, int channel_index) {
	Live(list);
	if (!IsSplit(list))
		refuse("ChannelsSetCurrent of ImDrawList on a list not split");
	// After a split into 4 channels, 0 to 3 are accepted. IsSplit is tested first so that an
	// unsplit list gets its own message instead of a range without a usable channel.
	if (channel_index < 0 || channel_index >= list._Splitter._Count)
		refuse("incorrect value %d for argument 1 to method ChannelsSetCurrent of ImDrawList, expected 0 to %d",
		       channel_index, list._Splitter._Count - 1);
	list.ChannelsSetCurrent(channel_index);
}

} // namespace qv::bind
