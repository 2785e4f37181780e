// The world's debug drawer. It keeps the debug mode the world asks for; drawing comes with the debug view.
#pragma once

#include <LinearMath/btIDebugDraw.h>

namespace qv {

class Bullet3DebugDraw : public btIDebugDraw {
public:
	int debug_mode = 0;

	void drawLine(const btVector3 &, const btVector3 &, const btVector3 &) override {}
	void drawContactPoint(const btVector3 &, const btVector3 &, btScalar, int, const btVector3 &) override {}
	void reportErrorWarning(const char *) override {}
	void draw3dText(const btVector3 &, const char *) override {}
	void setDebugMode(int mode) override { debug_mode = mode; }
	int getDebugMode() const override { return debug_mode; }
};

} // namespace qv
