// The launcher program's entry point.
#include <cstdio>
#include <exception>

#include "launcher/launcher_app.h"

int main() {
	// The JSON library's exceptions are handled where they arise; anything else (running out of
	// memory) still ends in one message and status 1.
	try {
		return qv::launcher_app::LauncherMain();
	} catch (const std::exception &e) {
		fprintf(stderr, "launcher: %s\n", e.what());
		return 1;
	}
}
