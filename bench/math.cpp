// Hot math operations of the engine types against the same work written on plain float arrays.
#include <cmath>

#include "bench/paired.h"
#include "foundation/math/mat4.h"

namespace {

constexpr int N = 1024;
constexpr double Target = 1.1;

// Engine values and plain arrays with the same contents.
struct Engine {
	qv::Vec3 a[N], b[N], out[N];
	qv::Quaternion qa[N], qb[N], qout[N];
	qv::Mat3 ma[N], mb[N], mout[N];
	qv::Mat4 wa[N], wb[N], wout[N];
};
// Matrices are stored row by row. The 12 floats of wa, wb and wout are three rows of four, with
// the translation at 3, 7 and 11; the bottom row 0, 0, 0, 1 is implied.
struct Plain {
	float a[N][3], b[N][3], out[N][3];
	float qa[N][4], qb[N][4], qout[N][4];
	float ma[N][9], mb[N][9], mout[N][9];
	float wa[N][12], wb[N][12], wout[N][12];
};

// Static storage keeps these off the stack: Plain alone holds 1024 x 84 floats, 344,064 bytes.
Engine engine;
Plain plain;
volatile float slerp_t = 0.3f; // read at run time, as a caller's parameter would be

// Computes the inputs once with the engine's functions and copies the results into the plain
// arrays, so neither side starts from differently rounded values.
void Fill() {
	for (int i = 0; i < N; ++i) {
		engine.a[i] = qv::Vec3(std::sin(i * 0.1f), std::cos(i * 0.3f), i * 0.01f);
		engine.b[i] = qv::Vec3(std::cos(i * 0.7f), i * -0.02f, std::sin(i * 0.5f));
		engine.qa[i] = qv::QuaternionFromEuler(engine.a[i]);
		engine.qb[i] = qv::QuaternionFromEuler(engine.b[i]);
		engine.ma[i] = qv::RotationMat3(engine.a[i]);
		engine.mb[i] = qv::RotationMat3(engine.b[i]);
		for (int c = 0; c < 3; ++c) {
			// Reads the components by offset from x, which relies on x, y and z lying next to each
			// other in that order.
			plain.a[i][c] = (&engine.a[i].x)[c];
			plain.b[i][c] = (&engine.b[i].x)[c];
		}
		for (int c = 0; c < 4; ++c) {
			// The baselines take index 3 as w, so the quaternion has to be laid out x, y, z, w.
			plain.qa[i][c] = (&engine.qa[i].x)[c];
			plain.qb[i][c] = (&engine.qb[i].x)[c];
		}
		for (int c = 0; c < 9; ++c) {
			// c / 3 is the row and c % 3 the column: c = 5 reads m[1][2].
			plain.ma[i][c] = engine.ma[i].m[c / 3][c % 3];
			plain.mb[i][c] = engine.mb[i].m[c / 3][c % 3];
		}
		engine.wa[i] = qv::TransformationMat4(engine.b[i], engine.a[i], qv::Vec3(1, 2, 3));
		engine.wb[i] = qv::TransformationMat4(engine.a[i], engine.b[i]);
		for (int c = 0; c < 12; ++c) {
			// Four columns to a row here: c = 7 reads m[1][3], the translation of the second row.
			plain.wa[i][c] = engine.wa[i].m[c / 4][c % 4];
			plain.wb[i][c] = engine.wb[i].m[c / 4][c % 4];
		}
	}
}

void Vec3MulAddEngine() {
	for (int i = 0; i < N; ++i)
		engine.out[i] = engine.a[i] + engine.b[i] * 0.5f - engine.a[i] * engine.b[i];
}

void Vec3MulAddBaseline() {
	for (int i = 0; i < N; ++i) {
		const float *a = plain.a[i], *b = plain.b[i];
		// The products are component by component: a = 2 and b = 4 give 2 + 2 - 8 = -4.
		plain.out[i][0] = a[0] + b[0] * 0.5f - a[0] * b[0];
		plain.out[i][1] = a[1] + b[1] * 0.5f - a[1] * b[1];
		plain.out[i][2] = a[2] + b[2] * 0.5f - a[2] * b[2];
	}
}

void Vec3CrossDotEngine() {
	for (int i = 0; i < N; ++i)
		engine.out[i] = qv::Cross(engine.a[i], engine.b[i]) * qv::Dot(engine.a[i], engine.b[i]);
}

void Vec3CrossDotBaseline() {
	for (int i = 0; i < N; ++i) {
		const float *a = plain.a[i], *b = plain.b[i];
		// The dot product is taken once and scales all three components of the cross product.
		const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
		plain.out[i][0] = (a[1] * b[2] - a[2] * b[1]) * dot;
		plain.out[i][1] = (a[2] * b[0] - a[0] * b[2]) * dot;
		plain.out[i][2] = (a[0] * b[1] - a[1] * b[0]) * dot;
	}
}

inline void PlainMat3Vec3(const float *m, const float *v, float *out) {
	// The input is read in full before anything is written, so out may be the same array as v,
	// though not part of m.
	const float x = v[0], y = v[1], z = v[2];
	out[0] = m[0] * x + m[1] * y + m[2] * z;
	out[1] = m[3] * x + m[4] * y + m[5] * z;
	out[2] = m[6] * x + m[7] * y + m[8] * z;
}

void Mat3TimesVec3Engine() {
	for (int i = 0; i < N; ++i)
		engine.out[i] = engine.ma[i] * engine.a[i];
}

void Mat3TimesVec3Baseline() {
	for (int i = 0; i < N; ++i)
		PlainMat3Vec3(plain.ma[i], plain.a[i], plain.out[i]);
}

// One matrix over a whole array: the exported batch transform.
void Mat3TransformVec3Engine() { qv::TransformVec3(engine.ma[7], engine.out, engine.a, N); }

// Out of line like the engine's, and as free as it to have out overlap in.
[[gnu::noipa]] void PlainTransformVec3(const float *matrix, float (*out)[3], const float (*in)[3], int count) {
	// Without a local copy, a write to out could change the matrix as far as the compiler knows,
	// and it would have to be read again for each vector.
	float m[9];
	for (int c = 0; c < 9; ++c)
		m[c] = matrix[c];
	for (int i = 0; i < count; ++i)
		PlainMat3Vec3(m, in[i], out[i]);
}

// Both sides use matrix 7, so they transform the same vectors by the same values.
void Mat3TransformVec3Baseline() { PlainTransformVec3(plain.ma[7], plain.out, plain.a, N); }

void Mat3TimesMat3Engine() {
	for (int i = 0; i < N; ++i)
		engine.mout[i] = engine.ma[i] * engine.mb[i];
}

void Mat3TimesMat3Baseline() {
	for (int n = 0; n < N; ++n) {
		// Row i of x times column j of y, whose elements lie three apart. For i = 1, j = 2,
		// element 5 is x[3]*y[2] + x[4]*y[5] + x[5]*y[8].
		const float *x = plain.ma[n], *y = plain.mb[n];
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 3; ++j)
				plain.mout[n][3 * i + j] = x[3 * i] * y[j] + x[3 * i + 1] * y[3 + j] + x[3 * i + 2] * y[6 + j];
	}
}

// World matrices: parent · local, as the scene graph composes them.
void Mat4TimesMat4Engine() {
	for (int i = 0; i < N; ++i)
		engine.wout[i] = engine.wa[i] * engine.wb[i];
}

void Mat4TimesMat4Baseline() {
	for (int n = 0; n < N; ++n) {
		// The implied bottom row of y is 0, 0, 0, 1, so x's translation enters only in column 3:
		// element 3 is x[0]*y[3] + x[1]*y[7] + x[2]*y[11] + x[3].
		const float *x = plain.wa[n], *y = plain.wb[n];
		for (int i = 0; i < 3; ++i)
			for (int j = 0; j < 4; ++j)
				plain.wout[n][4 * i + j] =
				    x[4 * i] * y[j] + x[4 * i + 1] * y[4 + j] + x[4 * i + 2] * y[8 + j] + (j == 3 ? x[4 * i + 3] : 0.f);
	}
}

void Mat4TimesPointEngine() {
	for (int i = 0; i < N; ++i)
		engine.out[i] = engine.wa[i] * engine.a[i];
}

void Mat4TimesPointBaseline() {
	for (int i = 0; i < N; ++i) {
		const float *m = plain.wa[i], *v = plain.a[i];
		const float x = v[0], y = v[1], z = v[2];
		// The point counts as having w = 1, so the translation is added in full.
		plain.out[i][0] = m[0] * x + m[1] * y + m[2] * z + m[3];
		plain.out[i][1] = m[4] * x + m[5] * y + m[6] * z + m[7];
		plain.out[i][2] = m[8] * x + m[9] * y + m[10] * z + m[11];
	}
}

void QuaternionProductEngine() {
	for (int i = 0; i < N; ++i)
		engine.qout[i] = engine.qa[i] * engine.qb[i];
}

void QuaternionProductBaseline() {
	for (int i = 0; i < N; ++i) {
		const float *a = plain.qa[i], *b = plain.qb[i];
		float *o = plain.qout[i];
		// Vector part: each side's vector scaled by the other's w, plus the cross product a x b,
		// so order matters. Two quarter turns about x, (0.707, 0, 0, 0.707) each, give (1, 0, 0,
		// 0), a half turn.
		o[0] = a[0] * b[3] + a[3] * b[0] + a[1] * b[2] - a[2] * b[1];
		o[1] = a[1] * b[3] + a[3] * b[1] + a[2] * b[0] - a[0] * b[2];
		o[2] = a[2] * b[3] + a[3] * b[2] + a[0] * b[1] - a[1] * b[0];
		o[3] = a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]);
	}
}

void QuaternionRotateEngine() {
	for (int i = 0; i < N; ++i)
		engine.out[i] = qv::Rotate(engine.qa[i], engine.b[i]);
}

void QuaternionRotateBaseline() {
	for (int i = 0; i < N; ++i) {
		const float *u = plain.qa[i], *p = plain.b[i];
		const float w = u[3];
		// Expands the rotation to 2(u.p)u + (w*w - u.u)p + 2w(u x p), which holds for unit
		// quaternions. A quarter turn about z, u = (0, 0, 0.707) and w = 0.707, has uv2 = 0 and k
		// = 0 and takes (1, 0, 0) to (0, 1, 0).
		const float uv2 = 2.f * (u[0] * p[0] + u[1] * p[1] + u[2] * p[2]);
		const float k = w * w - (u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
		const float w2 = 2.f * w;
		float *o = plain.out[i];
		o[0] = u[0] * uv2 + p[0] * k + (u[1] * p[2] - u[2] * p[1]) * w2;
		o[1] = u[1] * uv2 + p[1] * k + (u[2] * p[0] - u[0] * p[2]) * w2;
		o[2] = u[2] * uv2 + p[2] * k + (u[0] * p[1] - u[1] * p[0]) * w2;
	}
}

void QuaternionSlerpEngine() {
	// Read once before the loop: the volatile keeps the compiler from folding 0.3 into the code,
	// and the loop itself does no volatile reads.
	const float t = slerp_t;
	for (int i = 0; i < N; ++i)
		engine.qout[i] = qv::Slerp(engine.qa[i], engine.qb[i], t);
}

void QuaternionSlerpBaseline() {
	const float t = slerp_t;
	for (int i = 0; i < N; ++i) {
		const float *a = plain.qa[i], *b = plain.qb[i];
		const float d = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
		const float c = std::fabs(d);
		// Linear weights for nearly equal rotations, where sin(theta) nears zero and the division
		// below breaks down. They also cover a c that rounding has pushed above 1, for which acos
		// gives NaN.
		float k0 = 1.f - t, k1 = t;
		if (c <= 0.999999f) {
			const float theta = std::acos(c), s = std::sin(theta);
			k0 = std::sin((1.f - t) * theta) / s;
			k1 = std::sin(t * theta) / s;
		}
		// q and -q are the same rotation, so a negative dot product flips b to take the shorter
		// way round. With d = -0.5 and t = 0.3, theta is 60 degrees, k0 = 0.773 and k1 = 0.357,
		// which becomes -0.357.
		if (d < 0.f)
			k1 = -k1;
		for (int j = 0; j < 4; ++j)
			plain.qout[i][j] = k0 * a[j] + k1 * b[j];
	}
}

} // namespace

int main(int argc, char **argv) {
	// Has to come before RunPairs, since the timed functions only read these inputs and never set
	// them up.
	Fill();
	qv_bench::AddPair("Vec3MulAdd", Target, Vec3MulAddEngine, Vec3MulAddBaseline);
	qv_bench::AddPair("Vec3CrossDot", Target, Vec3CrossDotEngine, Vec3CrossDotBaseline);
	qv_bench::AddPair("Mat3TimesVec3", Target, Mat3TimesVec3Engine, Mat3TimesVec3Baseline);
	qv_bench::AddPair("Mat3TransformVec3", Target, Mat3TransformVec3Engine, Mat3TransformVec3Baseline);
	qv_bench::AddPair("Mat3TimesMat3", Target, Mat3TimesMat3Engine, Mat3TimesMat3Baseline);
	qv_bench::AddPair("Mat4TimesMat4", Target, Mat4TimesMat4Engine, Mat4TimesMat4Baseline);
	qv_bench::AddPair("Mat4TimesPoint", Target, Mat4TimesPointEngine, Mat4TimesPointBaseline);
	qv_bench::AddPair("QuaternionProduct", Target, QuaternionProductEngine, QuaternionProductBaseline);
	qv_bench::AddPair("QuaternionRotate", Target, QuaternionRotateEngine, QuaternionRotateBaseline);
	qv_bench::AddPair("QuaternionSlerp", Target, QuaternionSlerpEngine, QuaternionSlerpBaseline);
	return qv_bench::RunPairs(argc, argv);
}
