// Scene animation playback over 10,000 nodes, each with a transform and a node clip of one "Position" track
// (keys 100 ms apart, random values, tension and bias), all in one scene animation played in a loop. The
// engine runs UpdatePlayingAnims(16 ms) for 600 frames. The baseline keeps 10,000 plain vectors of the same
// keys and does the same work at the same times: the scan from the first key, the segment parameter and
// HermiteInterpolate, written into a Vec3 array. The ratio is the cost of the binding, the pools and the
// component lookups. Target: within 2x with 16 keys; 4 and 64 keys are printed without a target. Every
// pass is reported.
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "engine/anim/anim_evaluate.h"
#include "engine/scene/scene.h"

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
	return qv_bench::RunPairs(argc, argv);
}
