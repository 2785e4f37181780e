// The launcher program's entry point.
#include <exception>

#include "launcher/launcher_app.h"

int main() {
	// The JSON library's exceptions are handled where they arise; anything else (running out of
	// memory) still ends in one message and status 1.
	try {
		return qv::launcher_app::LauncherMain();
	} catch (const std::exception &e) {
		qv::launcher_app::PrintError(e.what());
		return 1;
	}
}
