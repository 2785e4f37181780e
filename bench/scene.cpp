// The scene update over 100,000 nodes, each with a transform, in four shapes: all roots; a random tree whose
// parents come first; the same tree with every child in a lower slot than its parent; one chain. The engine
// runs Scene::Update(0) with no playback. The baseline keeps plain arrays of TRS and parent indices in
// parent-first order and does the same work a transform needs: the same local matrix, one 3x4 multiply by the
// parent's world, and one exchange of two vectors (the previous matrices). Both build the local matrix, so the
// ratio is the scene's bookkeeping: pools, parent lookups, computed bits, the fix-up. Target: within 2x.
// Every pass is reported. The bare multiply over precomputed locals is printed after, without a target.
#include <chrono>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "engine/scene/scene.h"

namespace {

constexpr int Count = 100000;
constexpr int Passes = 20;
constexpr double Target = 2.0;

struct Shape {
	const char *name;
	std::vector<int> parent;     // per node, parents first; -1 for a root
	bool children_below = false; // slots reversed: every child in a lower slot than its parent
};

struct Plain {
	std::vector<qv::Vec3> pos, rot, scl;
	std::vector<int> parent;
	std::vector<qv::Mat4> world, previous, locals;
};

struct Case {
	std::unique_ptr<qv::Scene> scene;
	Plain plain;
};

qv::Vec3 Pos(int i) { return {float(i % 17) * 0.25f, float(i % 5) * -0.5f, float(i % 11)}; }
qv::Vec3 Rot(int i) { return {float(i % 7) * 0.1f, float(i % 13) * 0.2f, float(i % 3) * -0.3f}; }
qv::Vec3 Scl(int i) { return qv::Vec3(1.f + float(i % 3 - 1) * 0.01f); } // bounded along a chain

std::vector<Shape> Shapes() {
	std::vector<Shape> shapes(4);
	std::mt19937 rng(2024);
	shapes[0].name = "all roots";
	shapes[1].name = "random tree, parents first";
	shapes[2].name = "random tree, children below";
	shapes[2].children_below = true;
	shapes[3].name = "one chain";
	for (int i = 0; i < Count; ++i) {
		shapes[0].parent.push_back(-1);
		shapes[1].parent.push_back(i ? int(rng() % uint32_t(i)) : -1);
		shapes[3].parent.push_back(i - 1);
	}
	shapes[2].parent = shapes[1].parent;
	return shapes;
}

// Node i of the shape takes slot i, or Count - 1 - i when children go below; a fresh scene gives node and
// transform the same slot with generation 0, so a parent's reference is known before it exists.
Case Build(const Shape &shape) {
	Case c;
	c.scene = std::make_unique<qv::Scene>();
	auto slot_of = [&](int i) { return uint32_t(shape.children_below ? Count - 1 - i : i); };
	for (int k = 0; k < Count; ++k) {
		const int i = shape.children_below ? Count - 1 - k : k;
		const int p = shape.parent[i];
		const qv::gen_ref parent = p < 0 ? qv::InvalidNodeRef : qv::gen_ref{slot_of(p), 0};
		const qv::Node node = c.scene->CreateNode("n");
		c.scene->SetNodeTransform(node.ref, c.scene->CreateTransform(Pos(i), Rot(i), Scl(i), parent).ref);
	}
	c.scene->Update(0);

	Plain &plain = c.plain;
	for (int i = 0; i < Count; ++i) {
		plain.pos.push_back(Pos(i));
		plain.rot.push_back(Rot(i));
		plain.scl.push_back(Scl(i));
	}
	plain.parent = shape.parent;
	plain.world.assign(Count, qv::Mat4::Identity);
	plain.previous.assign(Count, qv::Mat4::Identity);
	for (int i = 0; i < Count; ++i)
		plain.locals.push_back(qv::TransformationMat4(plain.pos[i], plain.rot[i], plain.scl[i]));
	return c;
}

void Baseline(Plain &p);

// Both sides compute the same matrices, product for product.
void Check(Case &c, const Shape &shape) {
	Baseline(c.plain);
	for (int i = 0; i < Count; ++i) {
		const uint32_t slot = uint32_t(shape.children_below ? Count - 1 - i : i);
		if (!(c.scene->GetNodeWorldMatrix(qv::gen_ref{slot, 0}) == c.plain.world[i])) {
			std::fprintf(stderr, "bench_scene: %s: node %d differs from the baseline\n", shape.name, i);
			std::exit(1);
		}
	}
}

void Baseline(Plain &p) {
	p.world.swap(p.previous);
	for (int i = 0; i < Count; ++i) {
		const qv::Mat4 local = qv::TransformationMat4(p.pos[i], p.rot[i], p.scl[i]);
		p.world[i] = p.parent[i] < 0 ? local : p.world[p.parent[i]] * local;
	}
	benchmark::DoNotOptimize(p.world.data());
}

void BareMultiply(Plain &p) {
	for (int i = 0; i < Count; ++i)
		p.world[i] = p.parent[i] < 0 ? p.locals[i] : p.world[p.parent[i]] * p.locals[i];
	benchmark::DoNotOptimize(p.world.data());
}

double PassNs(void (*pass)(Plain &), Plain &p) {
	const auto start = std::chrono::steady_clock::now();
	pass(p);
	return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char **argv) {
	const std::vector<Shape> shapes = Shapes();
	std::vector<Case> cases;
	for (const Shape &shape : shapes) {
		cases.push_back(Build(shape));
		Check(cases.back(), shape);
	}

	for (size_t k = 0; k < shapes.size(); ++k) {
		Case *c = &cases[k];
		qv_bench::AddAllocatingPair(
		    std::string("update, ") + shapes[k].name, Target, Passes, [c] { c->scene->Update(0); },
		    [c] { Baseline(c->plain); });
	}
	const int result = qv_bench::RunPairs(argc, argv);

	std::printf("\nbare multiply over precomputed locals, no target (ms per pass)\n");
	for (size_t k = 0; k < shapes.size(); ++k) {
		std::printf("%s:\n", shapes[k].name);
		for (int pass = 1; pass <= Passes; ++pass) {
			const double bare = PassNs(BareMultiply, cases[k].plain);
			const double baseline = PassNs(Baseline, cases[k].plain);
			std::printf("  pass %2d  bare %9.2f  baseline %9.2f  baseline/bare %6.3f\n", pass, bare / 1e6,
			            baseline / 1e6, baseline / bare);
		}
	}
	return result;
}
