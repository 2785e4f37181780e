/*
 * Checks how lights are created, changed and read, both through Light handles and through the
 * scene members that take a reference. ReadAll copies a light into a Read and ExpectRead compares
 * it with the expected values field by field, so the same pair serves the creators and the failed
 * reads. The clamp table starts each row from a new light, because the limits depend on other
 * fields of the same light. The last test counts warnings, one per call, so its expected numbers
 * follow from the 14 getters in ReadAll and the 14 setters in SetAll.
 */
#include "scene_fixture.h"

#include <cmath>
#include <functional>
#include <memory>

using namespace qv;
using qv_test::SceneTest;
using qv_test::Warnings;

namespace {

using LightTest = SceneTest;

// The gap the clamps keep between the two ends of a range, and the floor for inner angles and
// shadow near distances. Expected values are built from it in float arithmetic, so that exact
// comparison works.
constexpr float e = 0.0001f;

// Exact, without a tolerance: a stored vector or colour must come back unchanged. A NaN component
// makes the result false.
bool Same(const Vec4 &a, const Vec4 &b) { return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w; }
bool Same(const Color &a, const Color &b) { return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a; }

// Every field of a light as read through its handle.
struct Read {
	// The field order matters: ReadAll and the expected values fill this struct by position, and
	// swapped float neighbours would still compile.
	LightType type;
	LightShadowType shadow_type;
	Color diffuse;
	float diffuse_intensity;
	Color specular;
	float specular_intensity;
	float radius, inner, outer;
	Vec4 split;
	float priority, bias, shadow_near, shadow_far;
};

Read ReadAll(const Light &l) {
	// Each getter is called once, so a read through a dead handle gives exactly 14 warnings. A
	// getter added here changes the counts in StaleAndOrphanedUse.
	return {l.GetType(),          l.GetShadowType(),        l.GetDiffuseColor(), l.GetDiffuseIntensity(),
	        l.GetSpecularColor(), l.GetSpecularIntensity(), l.GetRadius(),       l.GetInnerAngle(),
	        l.GetOuterAngle(),    l.GetPSSMSplit(),         l.GetPriority(),     l.GetShadowBias(),
	        l.GetShadowNear(),    l.GetShadowFar()};
}

// EXPECT instead of ASSERT lets one run report every field that differs; what tells which light it
// was.
void ExpectRead(const Read &got, const Read &want, const char *what) {
	EXPECT_EQ(got.type, want.type) << what;
	EXPECT_EQ(got.shadow_type, want.shadow_type) << what;
	EXPECT_TRUE(Same(got.diffuse, want.diffuse)) << what;
	EXPECT_EQ(got.diffuse_intensity, want.diffuse_intensity) << what;
	EXPECT_TRUE(Same(got.specular, want.specular)) << what;
	EXPECT_EQ(got.specular_intensity, want.specular_intensity) << what;
	EXPECT_EQ(got.radius, want.radius) << what;
	EXPECT_EQ(got.inner, want.inner) << what;
	EXPECT_EQ(got.outer, want.outer) << what;
	EXPECT_TRUE(Same(got.split, want.split)) << what;
	EXPECT_EQ(got.priority, want.priority) << what;
	EXPECT_EQ(got.bias, want.bias) << what;
	EXPECT_EQ(got.shadow_near, want.shadow_near) << what;
	EXPECT_EQ(got.shadow_far, want.shadow_far) << what;
}

const Color White{1.f, 1.f, 1.f, 1.f};
const Color Red{1.f, 0.f, 0.f, 1.f};
const Color Blue{0.f, 0.f, 1.f, 0.5f};
// Inner lies below outer and shadow near below shadow far, which gives the clamps room to work.
// The setter table relies on these numbers: near 200 stops at 100 - e, far 0 at 0.1 + e.
const Read Default{LT_Point, LST_None, White,      1.f,        White,
                   1.f,      0.f,      0.5235988f, 0.7853982f, Vec4(10.f, 50.f, 100.f, 200.f),
                   0.f,      0.0001f,  0.1f,       100.f};

TEST_F(LightTest, CreatorsOfEachKind) {
	const Light fresh = scene.CreateLight();
	EXPECT_TRUE(fresh.IsValid());
	EXPECT_EQ(fresh.cell, SceneTestAccess::cell(scene));
	ExpectRead(ReadAll(fresh), Default, "default");

	// The creator keeps the radius of -5, whereas SetRadius turns a negative radius into 0. The
	// split is all zeros here, not the 10 to 200 of CreateLight.
	const Light point = scene.CreatePointLight(-5.f, Red, 2.f, Blue, 3.f, 4.f, LST_Map, 0.5f);
	ExpectRead(ReadAll(point),
	           {LT_Point, LST_Map, Red, 2.f, Blue, 3.f, -5.f, 0.5235988f, 0.7853982f, Vec4(0.f, 0.f, 0.f, 0.f), 4.f,
	            0.5f, 0.1f, 100.f},
	           "point");

	// The radius and the angles stay as given; the shadow range is clamped in one pass.
	const Light spot = scene.CreateSpotLight(-1.f, 2.f, 1.f, Red, 2.f, Blue, 3.f, 4.f, LST_Map, 0.5f, 0.f, 0.f);
	// Near is settled first and far follows from it: near 0 is raised to e, then far 0 is raised
	// to near + e, which is 2e.
	ExpectRead(ReadAll(spot),
	           {LT_Spot, LST_Map, Red, 2.f, Blue, 3.f, -1.f, 2.f, 1.f, Vec4(0.f, 0.f, 0.f, 0.f), 4.f, 0.5f, e, e + e},
	           "spot, shadow range 0, 0");
	EXPECT_FLOAT_EQ(spot.GetShadowFar(), 0.0002f);
	// Near 50 lies past far 10, so near is pulled down to 10 - e and far stays in place.
	const Light reversed = scene.CreateSpotLight(1.f, 0.1f, 0.2f, Red, 1.f, Red, 1.f, 0.f, LST_None, 0.f, 50.f, 10.f);
	EXPECT_EQ(reversed.GetShadowNear(), 10.f - e);
	// In floats (10 - e) + e may not be exactly 10, so the expected value repeats the rounding and
	// takes the larger of the two.
	EXPECT_EQ(reversed.GetShadowFar(), std::max(10.f, (10.f - e) + e));

	const Light linear = scene.CreateLinearLight(Red, 2.f, Blue, 3.f, 4.f, LST_Map, 0.5f, Vec4(1.f, 2.f, 3.f, 4.f));
	ExpectRead(ReadAll(linear),
	           {LT_Linear, LST_Map, Red, 2.f, Blue, 3.f, 0.f, 0.5235988f, 0.7853982f, Vec4(1.f, 2.f, 3.f, 4.f), 4.f,
	            0.5f, 0.1f, 100.f},
	           "linear");
	EXPECT_TRUE(TakeWarnings().empty());
}

TEST_F(LightTest, SettersAndTheirClamps) {
	// Each row applies one setter and reads one field back. A pointer to a getter fits
	// std::function, which calls it on the light passed in. Rows named "kept" hold a value inside
	// the limits; intensities, priority and bias take negative or large values unchanged.
	const struct {
		const char *what;
		std::function<void(Light &)> act;
		std::function<float(const Light &)> read;
		float want;
	} cases[] = {
	    {"radius -3", [](Light &l) { l.SetRadius(-3.f); }, &Light::GetRadius, 0.f},
	    {"radius NaN", [](Light &l) { l.SetRadius(std::nanf("")); }, &Light::GetRadius, 0.f},
	    {"radius kept", [](Light &l) { l.SetRadius(7.f); }, &Light::GetRadius, 7.f},
	    {"inner past outer", [](Light &l) { l.SetInnerAngle(1.f); }, &Light::GetInnerAngle, 0.7853982f - e},
	    {"inner 0", [](Light &l) { l.SetInnerAngle(0.f); }, &Light::GetInnerAngle, e},
	    {"inner kept", [](Light &l) { l.SetInnerAngle(0.3f); }, &Light::GetInnerAngle, 0.3f},
	    {"outer under inner", [](Light &l) { l.SetOuterAngle(0.1f); }, &Light::GetOuterAngle, 0.5235988f + e},
	    {"outer kept", [](Light &l) { l.SetOuterAngle(1.f); }, &Light::GetOuterAngle, 1.f},
	    {"shadow near past far", [](Light &l) { l.SetShadowNear(200.f); }, &Light::GetShadowNear, 100.f - e},
	    {"shadow near 0", [](Light &l) { l.SetShadowNear(0.f); }, &Light::GetShadowNear, e},
	    {"shadow near kept", [](Light &l) { l.SetShadowNear(2.f); }, &Light::GetShadowNear, 2.f},
	    {"shadow far 0", [](Light &l) { l.SetShadowFar(0.f); }, &Light::GetShadowFar, 0.1f + e},
	    {"shadow far kept", [](Light &l) { l.SetShadowFar(20.f); }, &Light::GetShadowFar, 20.f},
	    {"diffuse intensity", [](Light &l) { l.SetDiffuseIntensity(-2.f); }, &Light::GetDiffuseIntensity, -2.f},
	    {"specular intensity", [](Light &l) { l.SetSpecularIntensity(5.f); }, &Light::GetSpecularIntensity, 5.f},
	    {"priority", [](Light &l) { l.SetPriority(-1.f); }, &Light::GetPriority, -1.f},
	    {"bias", [](Light &l) { l.SetShadowBias(0.25f); }, &Light::GetShadowBias, 0.25f},
	};
	for (const auto &c : cases) {
		// A new light per row keeps one row's angle or shadow range from moving the limits of the
		// next.
		Light light = scene.CreateLight();
		c.act(light);
		EXPECT_EQ(c.read(light), c.want) << c.what;
	}

	// An outer angle below 2e (a spot light's creator stores angles as given) leaves no room: the inner
	// angle falls below e, while an argument below e still gives e.
	Light tiny = scene.CreateSpotLight(1.f, 0.f, 0.f, White, 1.f, White, 1.f, 0.f, LST_None, 0.f, 1.f, 2.f);
	// With an outer angle of 0 the upper limit is 0 - e, so 1 is cut to -0.0001. The -1 that
	// follows is under the lower limit and becomes e.
	tiny.SetInnerAngle(1.f);
	EXPECT_EQ(tiny.GetInnerAngle(), 0.f - e);
	tiny.SetInnerAngle(-1.f);
	EXPECT_EQ(tiny.GetInnerAngle(), e);

	Light light = scene.CreateLight();
	light.SetType(LT_Spot);
	light.SetShadowType(LST_Map);
	light.SetDiffuseColor(Red);
	light.SetSpecularColor(Blue);
	light.SetPSSMSplit(Vec4(1.f, 2.f, 3.f, 4.f));
	// Written through the handle and read through the scene by reference: both must reach the same
	// stored light.
	EXPECT_EQ(scene.GetLightType(light.ref), LT_Spot);
	EXPECT_EQ(scene.GetLightShadowType(light.ref), LST_Map);
	EXPECT_TRUE(Same(scene.GetLightDiffuseColor(light.ref), Red));
	EXPECT_TRUE(Same(scene.GetLightSpecularColor(light.ref), Blue));
	EXPECT_TRUE(Same(scene.GetLightPSSMSplit(light.ref), Vec4(1.f, 2.f, 3.f, 4.f)));
	// The scene members clamp as the handle's do.
	scene.SetLightRadius(light.ref, -1.f);
	// The outer angle is still the 0.7853982 from creation, so 5 is cut to just under it; changing
	// the type to LT_Spot did not touch the angles.
	scene.SetLightInnerAngle(light.ref, 5.f);
	scene.SetLightShadowFar(light.ref, 0.f);
	EXPECT_EQ(light.GetRadius(), 0.f);
	EXPECT_EQ(light.GetInnerAngle(), 0.7853982f - e);
	EXPECT_EQ(light.GetShadowFar(), 0.1f + e);
	EXPECT_TRUE(TakeWarnings().empty());
}

// Every member, getter or setter, through a stale and through an orphaned handle.
void SetAll(Light &l) {
	// One call per setter, 14 in all, which is the number of warnings expected from a dead handle.
	l.SetType(LT_Linear);
	l.SetShadowType(LST_Map);
	l.SetDiffuseColor(Red);
	l.SetDiffuseIntensity(2.f);
	l.SetSpecularColor(Red);
	l.SetSpecularIntensity(2.f);
	l.SetRadius(2.f);
	l.SetInnerAngle(0.1f);
	l.SetOuterAngle(0.2f);
	l.SetPSSMSplit(Vec4(1.f, 1.f, 1.f, 1.f));
	l.SetPriority(2.f);
	l.SetShadowBias(2.f);
	l.SetShadowNear(2.f);
	l.SetShadowFar(3.f);
}

TEST_F(LightTest, StaleAndOrphanedUse) {
	const Color zero{0.f, 0.f, 0.f, 0.f};
	// What the getters return when the light can't be found: zeros with the first type and no
	// shadow. It differs from Default, so a read that fell back to a new light's values would show
	// up.
	const Read failed{LT_Point, LST_None, zero, 0.f, zero, 0.f, 0.f, 0.f, 0.f, Vec4(0.f, 0.f, 0.f, 0.f),
	                  0.f,      0.f,      0.f,  0.f};

	Light light = scene.CreateLight();
	scene.DestroyLight(light.ref);
	scene.DestroyLight(light.ref); // stale: nothing, silently
	EXPECT_FALSE(light.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());
	ExpectRead(ReadAll(light), failed, "stale");
	// TakeWarnings also empties the log, so each check counts just the calls made since the one
	// before.
	EXPECT_EQ(TakeWarnings(), Warnings(14, "Invalid light component"));
	SetAll(light);
	EXPECT_EQ(TakeWarnings(), Warnings(14, "Invalid light component"));
	scene.SetLightRadius(light.ref, 1.f);
	EXPECT_EQ(scene.GetLightDiffuseIntensity(light.ref), 0.f);
	// One warning from the setter and one from the getter: the scene members report a stale
	// reference as the handle does.
	EXPECT_EQ(TakeWarnings(), Warnings(2, "Invalid light component"));

	// The scene is held by pointer so that it can be destroyed while the handle lives on. IsValid
	// must then answer false without a warning.
	auto other = std::make_unique<Scene>();
	Light orphan = other->CreateLight();
	other.reset();
	EXPECT_FALSE(orphan.IsValid());
	EXPECT_TRUE(TakeWarnings().empty());
	ExpectRead(ReadAll(orphan), failed, "orphaned");
	SetAll(orphan);
	// 14 getters and 14 setters since the last check make 28. The message differs from that of a
	// stale light in a live scene.
	EXPECT_EQ(TakeWarnings(), Warnings(28, "Orphaned light component"));
}

} // namespace
