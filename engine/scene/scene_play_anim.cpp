// Scene animation playback: starting, the per-frame advance with its loop modes, stopping, and removing clips
// and scene animations.
#include "engine/scene/pool.h"
#include "engine/scene/scene.h"
#include "foundation/log.h"
#include "foundation/time_saturated.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv {

time_ns UnspecifiedAnimTime = std::numeric_limits<time_ns>::max();

namespace {

// Sixteenths of the speed, clamped as a float to the signed byte (a wider float does not convert) and
// truncated toward zero; NaN gives 0.
int8_t SpeedInSixteenths(float t_scale) {
	const float s = t_scale * 16.f;
	if (std::isnan(s))
		return 0;
	return int8_t(std::clamp(s, -128.f, 127.f));
}

// dt × speed / 16, rounded toward minus infinity; the product saturates.
time_ns Advance(time_ns dt, int8_t t_scale) { return time_mul_saturated(dt, t_scale) >> 4; }

// Applies the loop mode to t; true when an ALM_Once playback reached its end. The range and the distance from
// the start are unsigned, so no script-given time overflows, and a loop wraps with one remainder however many
// periods one frame covers.
bool ApplyLoopMode(Scene::ScenePlayAnim &p) {
	const bool forward = p.t_scale >= 0;
	if (p.loop_mode == ALM_Infinite)
		return false;
	if (p.loop_mode == ALM_Loop) {
		if (p.t_end <= p.t_start) { // no range to wrap in
			p.t = forward ? p.t_start : p.t_end;
			return false;
		}
		const uint64_t range = uint64_t(p.t_end) - uint64_t(p.t_start);
		if (forward && p.t >= p.t_end)
			p.t = time_ns(uint64_t(p.t_start) + (uint64_t(p.t) - uint64_t(p.t_start)) % range);
		else if (!forward && p.t <= p.t_start)
			p.t = time_ns(uint64_t(p.t_end) - (uint64_t(p.t_start) - uint64_t(p.t)) % range);
		return false;
	}
	if (forward && p.t >= p.t_end) {
		p.t = p.t_end;
		return true;
	}
	if (!forward && p.t <= p.t_start) {
		p.t = p.t_start;
		return true;
	}
	return false;
}

} // namespace

ScenePlayAnimRef Scene::PlayAnim(SceneAnimRef ref, AnimLoopMode loop_mode, Easing easing, time_ns t_start,
                                 time_ns t_end, bool paused, float t_scale) {
	const SceneAnim *anim = scene_anims.get(ref);
	if (!anim) {
		warn("Invalid scene animation reference");
		return InvalidScenePlayAnimRef;
	}
	ScenePlayAnim p;
	p.name = anim->name;
	p.bound = BindAnim(*anim);
	if (HasAnimPlayerConflict(p.bound, nullptr)) {
		warn("Animation targets are owned by an animation player");
		return InvalidScenePlayAnimRef;
	}
	p.flags = paused ? ScenePlayAnim::Paused : 0;
	p.loop_mode = loop_mode;
	p.easing = easing;
	p.t_start = t_start == UnspecifiedAnimTime ? anim->t_start : t_start;
	p.t_end = t_end == UnspecifiedAnimTime ? anim->t_end : t_end;
	p.t = p.t_start;
	p.t_scale = SpeedInSixteenths(t_scale);
	return play_anims.add_ref(std::move(p));
}

void Scene::StopAnim(ScenePlayAnimRef ref) {
	if (!play_anims.is_valid(ref) || StopManagedAnim(ref))
		return;
	play_anims.remove_ref(ref);
}

void Scene::StopAllAnims() {
	StopAllAnimPlayers();
	RemoveEveryRecord(play_anims);
}

// Playbacks an animation player manages are its own to advance and evaluate.
void Scene::UpdatePlayingAnims(time_ns dt) {
	std::vector<ScenePlayAnimRef> finished;
	for (uint32_t i = play_anims.first_used(); i != play_anims.invalid_index; i = play_anims.next_used(i)) {
		ScenePlayAnim &p = play_anims[i];
		if (p.flags & ScenePlayAnim::Managed)
			continue;
		if (!(p.flags & ScenePlayAnim::Paused))
			p.t = time_add_saturated(p.t, Advance(dt, p.t_scale));
		if (ApplyLoopMode(p))
			finished.push_back(RefOfSlot(play_anims, i));
		EvaluateBoundAnim(p.bound, p.t); // adds no playback: p stays where it is
	}
	for (const ScenePlayAnimRef ref : finished)
		play_anims.remove_ref(ref); // still-live ones only
	UpdateAnimPlayers(dt);
}

void Scene::DestroyAnim(gen_ref ref) {
	InvalidateAnimPlayers(InvalidNodeRef, ref, InvalidSceneAnimRef);
	anims.remove_ref(ref);
}

void Scene::DestroySceneAnim(SceneAnimRef ref) {
	InvalidateAnimPlayers(InvalidNodeRef, InvalidAnimRef, ref);
	scene_anims.remove_ref(ref);
}

} // namespace qv
