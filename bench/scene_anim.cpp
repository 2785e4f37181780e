// Scene animation playback over 10,000 nodes, each with a transform and a node clip of one "Position" track
// (keys 100 ms apart, random values, tension and bias), all in one scene animation played in a loop. The
// engine runs UpdatePlayingAnims(16 ms) for 600 frames. The baseline keeps 10,000 plain vectors of the same
// keys and does the same work at the same times: the scan from the first key, the segment parameter and
// HermiteInterpolate, written into a Vec3 array. The engine finds the same segments with a scan that starts
// where the binding's previous one ended, so the ratio is the cost of the binding, the pools and the component
// lookups, less what that start saves. Target: within 2x with 16 keys; 4 and 64 keys are printed without a
// target. Every pass is reported.
//
// Animation players: 20 players of 50 nodes each, cross-fading every 60 frames (over 0.5 s) between two looped
// clips of Position, Rotation and Scale tracks (16 keys each), UpdateAnimPlayers(16 ms) per frame. The baseline
// keeps the same keys in plain arrays and does the same sampling (scanning from the first key), blend (lerp,
// Slerp, Normalize, ToEuler) and writes into TRS arrays. Target: within 2x.
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "engine/anim/anim_evaluate.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_anim_player.h"

namespace {

constexpr int Count = 10000;
constexpr int Frames = 600;
constexpr int Passes = 10;
constexpr qv::time_ns Frame = 16000000;
constexpr qv::time_ns KeyStep = 100000000;

struct Key {
	qv::time_ns t;
	qv::Vec3 v;
	float tension, bias;
};

struct Plain {
	std::vector<std::vector<Key>> tracks;
	std::vector<qv::Vec3> out;
	qv::time_ns t = 0, t_end = 0;
};

struct Case {
	std::unique_ptr<qv::Scene> scene;
	std::vector<qv::gen_ref> transforms;
	Plain plain;
};

Case Build(int keys) {
	Case c;
	c.scene = std::make_unique<qv::Scene>();
	qv::Scene &scene = *c.scene;
	std::mt19937 rng(2025);
	std::uniform_real_distribution<float> value(-10.f, 10.f), shape(-0.5f, 0.5f);
	qv::SceneAnim anim;
	anim.name = "bench";
	anim.t_end = (keys - 1) * KeyStep;
	c.plain.t_end = anim.t_end;
	c.plain.tracks.resize(Count);
	c.plain.out.resize(Count);
	for (int i = 0; i < Count; ++i) {
		const qv::gen_ref node = scene.CreateNode("n").ref;
		const qv::gen_ref transform = scene.CreateTransform().ref;
		scene.SetNodeTransform(node, transform);
		c.transforms.push_back(transform);
		qv::AnimTrackHermiteT<qv::Vec3> track{"Position", {}};
		for (int k = 0; k < keys; ++k) {
			const Key key{k * KeyStep, qv::Vec3(value(rng), value(rng), value(rng)), shape(rng), shape(rng)};
			track.keys.push_back({key.t, key.v, key.tension, key.bias});
			c.plain.tracks[size_t(i)].push_back(key);
		}
		qv::Anim clip;
		clip.vec3_tracks.push_back(std::move(track));
		anim.node_anims.push_back({node, scene.AddAnim(std::move(clip))});
	}
	scene.PlayAnim(scene.AddSceneAnim(std::move(anim)), qv::ALM_Loop);
	return c;
}

void Evaluate(const std::vector<Key> &keys, qv::time_ns t, qv::Vec3 &out) {
	size_t n = 0;
	while (n < keys.size() && keys[n].t <= t)
		++n;
	if (n == 0) {
		out = keys.front().v;
		return;
	}
	if (n == keys.size()) {
		out = keys.back().v;
		return;
	}
	const Key &k1 = keys[n - 1], &k2 = keys[n];
	const Key &k0 = keys[n >= 2 ? n - 2 : 0], &k3 = keys[std::min(n + 1, keys.size() - 1)];
	const float s = float(double(t - k1.t) / 1e9) / float(double(k2.t - k1.t) / 1e9);
	out = qv::HermiteInterpolate(k0.v, k1.v, k2.v, k3.v, s, k1.tension, k1.bias);
}

void Baseline(Plain &p) {
	for (int f = 0; f < Frames; ++f) {
		p.t += Frame;
		if (p.t >= p.t_end)
			p.t %= p.t_end;
		for (size_t i = 0; i < p.tracks.size(); ++i)
			Evaluate(p.tracks[i], p.t, p.out[i]);
	}
}

void Engine(qv::Scene &scene) {
	for (int f = 0; f < Frames; ++f)
		scene.UpdatePlayingAnims(Frame);
}

// Both sides after one pass: the same positions, or the baseline measures other work.
bool Check(Case &c, int keys) {
	Engine(*c.scene);
	Baseline(c.plain);
	for (int i = 0; i < Count; ++i)
		if (!(c.scene->GetTransformPos(c.transforms[size_t(i)]) == c.plain.out[size_t(i)])) {
			std::fprintf(stderr, "bench_scene_anim: %d keys: node %d differs from the baseline\n", keys, i);
			return false;
		}
	return true;
}

constexpr int Players = 20;
constexpr int PlayerNodes = 50;
constexpr int PlayerKeys = 16;
constexpr int SwitchFrames = 60;
constexpr qv::time_ns Fade = 500000000;
constexpr qv::time_ns ClipLength = (PlayerKeys - 1) * KeyStep;

// One clip's three tracks for one node.
struct NodeTracks {
	std::vector<Key> pos, rot, scl;
};

struct PlainPose {
	qv::Vec3 pos, scl;
	qv::Quaternion rot;
};

struct PlainPlayer {
	std::vector<NodeTracks> clips[2]; // by node
	std::vector<PlainPose> from, to, out;
	std::vector<qv::TransformTRS> trs;
	int current = 0, previous = -1;
	qv::time_ns t = 0, t_previous = 0, elapsed = 0, duration = 0;
};

struct PlayerCase {
	std::unique_ptr<qv::Scene> scene;
	std::vector<qv::SceneAnimPlayer> players;
	std::vector<std::vector<qv::gen_ref>> transforms;
	std::vector<PlainPlayer> plain;
	int engine_frame = 0, baseline_frame = 0;
};

void Sample(const std::vector<NodeTracks> &clip, qv::time_ns t, std::vector<PlainPose> &out) {
	for (size_t i = 0; i < clip.size(); ++i) {
		qv::Vec3 rot;
		Evaluate(clip[i].pos, t, out[i].pos);
		Evaluate(clip[i].rot, t, rot);
		out[i].rot = qv::QuaternionFromEuler(rot, qv::RO_YXZ);
		Evaluate(clip[i].scl, t, out[i].scl);
	}
}

void Loop(qv::time_ns &t, qv::time_ns dt) {
	t += dt;
	if (t >= ClipLength)
		t -= ClipLength;
}

void Step(PlainPlayer &p, bool play) {
	if (play) {
		p.previous = p.current;
		p.t_previous = p.t;
		p.current = 1 - p.current;
		p.t = 0;
		p.elapsed = 0;
		p.duration = Fade;
		p.from = p.out;
	}
	Loop(p.t, Frame);
	if (p.previous >= 0)
		Loop(p.t_previous, Frame);
	Sample(p.clips[p.current], p.t, p.to);
	if (p.previous >= 0)
		Sample(p.clips[p.previous], p.t_previous, p.from);
	p.elapsed += std::min(Frame, p.duration - p.elapsed);
	const float w = p.duration == 0 ? 1.f : float(double(p.elapsed) / double(p.duration));
	for (size_t i = 0; i < p.out.size(); ++i) {
		PlainPose &o = p.out[i];
		o.pos = p.from[i].pos * (1.f - w) + p.to[i].pos * w;
		o.scl = p.from[i].scl * (1.f - w) + p.to[i].scl * w;
		o.rot = qv::Normalize(qv::Slerp(p.from[i].rot, p.to[i].rot, w));
		p.trs[i] = {o.pos, qv::ToEuler(o.rot, qv::RO_YXZ), o.scl};
	}
	if (p.elapsed == p.duration)
		p.previous = -1;
}

PlayerCase BuildPlayers() {
	PlayerCase c;
	c.scene = std::make_unique<qv::Scene>();
	qv::Scene &scene = *c.scene;
	std::mt19937 rng(2026);
	std::uniform_real_distribution<float> value(-3.f, 3.f), scale(0.5f, 2.f), shape(-0.5f, 0.5f);
	const auto keys = [&](qv::AnimTrackHermiteT<qv::Vec3> &track, std::vector<Key> &plain, bool scales) {
		for (int k = 0; k < PlayerKeys; ++k) {
			const qv::Vec3 v = scales ? qv::Vec3(scale(rng), scale(rng), scale(rng))
			                          : qv::Vec3(value(rng), value(rng), value(rng));
			const Key key{k * KeyStep, v, shape(rng), shape(rng)};
			track.keys.push_back({key.t, key.v, key.tension, key.bias});
			plain.push_back(key);
		}
	};
	for (int p = 0; p < Players; ++p) {
		PlainPlayer plain;
		std::vector<qv::gen_ref> nodes;
		c.transforms.emplace_back();
		for (int n = 0; n < PlayerNodes; ++n) {
			const qv::gen_ref node = scene.CreateNode("n").ref;
			const qv::gen_ref transform = scene.CreateTransform().ref;
			scene.SetNodeTransform(node, transform);
			nodes.push_back(node);
			c.transforms.back().push_back(transform);
		}
		std::vector<qv::gen_ref> clips;
		for (int k = 0; k < 2; ++k) {
			qv::SceneAnim anim;
			anim.name = k ? "b" : "a";
			anim.t_end = ClipLength;
			plain.clips[k].resize(PlayerNodes);
			for (int n = 0; n < PlayerNodes; ++n) {
				qv::AnimTrackHermiteT<qv::Vec3> pos{"Position", {}}, rot{"Rotation", {}}, scl{"Scale", {}};
				NodeTracks &tracks = plain.clips[k][size_t(n)];
				keys(pos, tracks.pos, false);
				keys(rot, tracks.rot, false);
				keys(scl, tracks.scl, true);
				qv::Anim clip;
				clip.vec3_tracks = {std::move(pos), std::move(rot), std::move(scl)};
				anim.node_anims.push_back({nodes[size_t(n)], scene.AddAnim(std::move(clip))});
			}
			clips.push_back(scene.AddSceneAnim(std::move(anim)));
		}
		qv::SceneAnimPlayer player = scene.CreateAnimPlayer(clips);
		player.SetCrossFadeDuration(Fade);
		player.Play("a", qv::ALM_Loop);
		c.players.push_back(player);
		plain.from.resize(PlayerNodes);
		plain.to.resize(PlayerNodes);
		plain.out.resize(PlayerNodes);
		plain.trs.resize(PlayerNodes);
		c.plain.push_back(std::move(plain));
	}
	// The first frame cuts to "a" on both sides.
	scene.UpdateAnimPlayers(0);
	for (PlainPlayer &p : c.plain) {
		Sample(p.clips[0], 0, p.out);
		p.from = p.out;
	}
	return c;
}

void EnginePlayers(PlayerCase &c) {
	for (int f = 0; f < Frames; ++f) {
		if (++c.engine_frame % SwitchFrames == 0)
			for (qv::SceneAnimPlayer &player : c.players)
				player.Play(player.GetData()->current_clip ? "a" : "b", qv::ALM_Loop);
		c.scene->UpdateAnimPlayers(Frame);
	}
}

void BaselinePlayers(PlayerCase &c) {
	for (int f = 0; f < Frames; ++f) {
		const bool play = ++c.baseline_frame % SwitchFrames == 0;
		for (PlainPlayer &p : c.plain)
			Step(p, play);
	}
}

bool CheckPlayers(PlayerCase &c) {
	EnginePlayers(c);
	BaselinePlayers(c);
	for (size_t p = 0; p < c.plain.size(); ++p)
		for (size_t n = 0; n < c.plain[p].trs.size(); ++n) {
			const qv::TransformTRS trs = c.scene->GetTransformTRS(c.transforms[p][n]);
			const qv::TransformTRS &plain = c.plain[p].trs[n];
			if (!(trs.pos == plain.pos && trs.rot == plain.rot && trs.scl == plain.scl)) {
				std::fprintf(stderr, "bench_scene_anim: player %zu node %zu differs from the baseline\n", p, n);
				return false;
			}
		}
	return true;
}

} // namespace

int main(int argc, char **argv) {
	const struct {
		int keys;
		double target;
	} sizes[] = {{16, 2.0}, {4, 0}, {64, 0}};
	std::vector<Case> cases;
	for (const auto &size : sizes) {
		cases.push_back(Build(size.keys));
		if (!Check(cases.back(), size.keys))
			return 1;
	}
	for (size_t k = 0; k < cases.size(); ++k) {
		Case *c = &cases[k];
		qv_bench::AddAllocatingPair(
		    "playback, " + std::to_string(sizes[k].keys) + " keys", sizes[k].target, Passes,
		    [c] { Engine(*c->scene); }, [c] { Baseline(c->plain); });
	}
	PlayerCase players = BuildPlayers();
	if (!CheckPlayers(players))
		return 1;
	qv_bench::AddAllocatingPair(
	    "players, 20 x 50 nodes, cross-fading", 2.0, Passes, [&players] { EnginePlayers(players); },
	    [&players] { BaselinePlayers(players); });
	return qv_bench::RunPairs(argc, argv);
}
