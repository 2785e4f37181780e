/* Brimwave: the app-bundle stub. Finds its own folder, makes the bundle's
   Resources folder the working directory, points the Lua C-module path at its
   own folder and replaces itself with the launcher beside it. */
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#define PATH_SIZE 1024

static int fail(const char *message) {
	fputs(message, stderr);
	return 1;
}

/* True when the formatted text and its NUL fit into a buffer of `size` bytes. */
static int format_fits(char *out, size_t size, const char *pattern, const char *folder) {
	int n = snprintf(out, size, pattern, folder);
	return n >= 0 && (size_t)n < size;
}

int main(int argc, char **argv) {
	/* realpath may write up to PATH_MAX bytes; only the first PATH_SIZE are kept. */
	char resolved[PATH_MAX > PATH_SIZE ? PATH_MAX : PATH_SIZE];
	char resources_path[PATH_SIZE];
	char launcher_path[PATH_SIZE];
	char module_path[PATH_SIZE + 16];

	/* Linux names the running executable through /proc instead of a system call. */
	if (!realpath("/proc/self/exe", resolved) || strlen(resolved) >= PATH_SIZE)
		return fail("Brimwave: cannot locate application executable\n");

	char *slash = strrchr(resolved, '/');
	if (!slash)
		return 1;
	*slash = '\0';

	/* Tested in this order so that only one message is written. */
	if (!format_fits(resources_path, sizeof resources_path, "%s/../Resources", resolved) ||
		!format_fits(launcher_path, sizeof launcher_path, "%s/launcher", resolved) ||
		!format_fits(module_path, sizeof module_path, "%s/?.so;;", resolved))
		return fail("Brimwave: application path is too long\n");

	if (chdir(resources_path) != 0) {
		perror("Brimwave: preparing runtime");
		return 1;
	}
	/* Lua 5.4 prefers LUA_CPATH_5_4 when it is set (luarocks sets it): both name the bundle's folder. */
	if (setenv("LUA_CPATH", module_path, 1) != 0 || setenv("LUA_CPATH_5_4", module_path, 1) != 0) {
		perror("Brimwave: preparing runtime");
		return 1;
	}

	/* Started with no program name: hand over a vector holding just the launcher path. */
	char *no_arguments[2] = {launcher_path, NULL};
	char **arguments = argc > 0 && argv[0] ? argv : no_arguments;
	arguments[0] = launcher_path;
	execv(launcher_path, arguments);
	perror("Brimwave: launching QUORVEL");
	return 1;
}
