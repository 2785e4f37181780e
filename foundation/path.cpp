/*
 * Splits, cleans and joins file paths as plain text, and asks the system for the few answers that
 * text cannot give. The cutting functions look for the last separator or dot, accepting both "/"
 * and "\\" as separators. PathJoin passes its result to CleanPath, which ends in FactorizePath,
 * and the prefix and suffix functions clean both arguments before comparing them. Only the working
 * directory, absolute path and user folder functions call the system, and those that return a
 * string report failure as an empty one.
 */
#include "foundation/path.h"

#include "foundation/string.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace qv {

namespace {

// The last byte of `set` in path, never index 0.
size_t find_last_after_first(const std::string &path, const char *set) {
	// A match at index 0 counts as no match, so ".profile" has no extension to cut and "/name" no
	// folder.
	const size_t i = path.find_last_of(set);
	return i == 0 ? std::string::npos : i;
}

std::string replace_bytes(std::string s, const std::string &bytes, char by) {
	for (char &c : s)
		if (bytes.find(c) != std::string::npos)
			c = by;
	return s;
}

} // namespace

// The result ends in a separator, so a file name can be appended directly: "a/b.txt" gives "a/",
// "b.txt" gives "./" and "/b.txt" gives "/".
std::string GetFilePath(const std::string &path) {
	const size_t i = path.find_last_of("/\\");
	if (i == std::string::npos)
		return "./";
	return i == 0 ? "/" : path.substr(0, i + 1);
}

std::string CutFileName(const std::string &path) {
	const size_t i = find_last_after_first(path, "/:\\");
	return i == std::string::npos ? std::string() : path.substr(0, i + 1);
}

std::string CutFilePath(const std::string &path) {
	const size_t i = find_last_after_first(path, "/\\");
	return i == std::string::npos ? path : path.substr(i + 1);
}

// The separators are in the set so that a dot in a folder name is not taken for an extension: in
// "a.b/c" the last match is "/", and the path stays whole.
std::string CutFileExtension(const std::string &path) {
	const size_t i = find_last_after_first(path, "./:\\");
	return i == std::string::npos || path[i] != '.' ? path : path.substr(0, i);
}

std::string GetFileExtension(const std::string &path) {
	const size_t i = find_last_after_first(path, ".");
	return i == std::string::npos ? std::string() : path.substr(i + 1);
}

// A name ending in a dot, such as "a.", has an empty extension and counts as having none.
bool HasFileExtension(const std::string &path) { return !GetFileExtension(path).empty(); }

// Only the last extension goes: "dir/a.tar.gz" gives "a.tar".
std::string GetFileName(const std::string &path) { return CutFilePath(CutFileExtension(path)); }

// ext comes without its dot: "a.png" with "jpg" gives "a.jpg". An empty ext keeps the old
// extension.
std::string SwapFileExtension(const std::string &path, const std::string &ext) {
	return ext.empty() ? path : CutFileExtension(path) + "." + ext;
}

// One pass gives what replacing "\\" by "/", then "//" and then "/./" by "/" until nothing changes would
// give: runs of separators become one, and a "." segment between two separators goes.
std::string CleanPath(const std::string &path) {
	std::string clean;
	clean.reserve(path.size());
	for (char c : path) {
		if (c == '\\')
			c = '/';
		if (c == '/' && !clean.empty() && clean.back() == '/')
			continue;
		// A "." segment is recognised only when its closing separator arrives, so names such as
		// ".b" survive. For "a/./b" the dot is popped and this separator dropped, because "a/"
		// already ends in one.
		if (c == '/' && clean.size() >= 2 && clean.ends_with("/.")) {
			clean.pop_back();
			continue;
		}
		clean.push_back(c);
	}
	// The loop needs a separator on both sides of a ".", so one at either end is trimmed here. The
	// length checks stop the two trims from overlapping: "./." loses its first two bytes and
	// leaves ".".
	size_t begin = 0, end = clean.size();
	while (end - begin >= 2 && clean[begin] == '.' && clean[begin + 1] == '/')
		begin += 2;
	while (end - begin >= 2 && clean[end - 2] == '/' && clean[end - 1] == '.')
		end -= 2;
	return FactorizePath(clean.substr(begin, end - begin));
}

// A ".." with nothing left to absorb is kept, so a relative path can still climb: "a/../../b"
// gives "../b".
std::string FactorizePath(const std::string &path) {
	const std::vector<std::string> parts = split(path, "/");
	if (parts.size() < 2)
		return parts.empty() ? path : parts[0];
	// Every ".." absorbs the nearest part before it that is not itself a "..", the root's empty part included.
	std::vector<std::string> kept;
	for (const std::string &part : parts)
		if (part == ".." && !kept.empty() && kept.back() != "..")
			kept.pop_back();
		else
			kept.push_back(part);
	return join(kept.begin(), kept.end(), "/");
}

// Only the first part can make the result absolute: "a" and "/b" give "a/b". Empty parts are
// skipped.
std::string PathJoin(const std::vector<std::string> &parts) {
	std::vector<std::string> kept;
	if (!parts.empty() && parts[0].starts_with("/"))
		kept.emplace_back(); // keeps the leading "/" through the join
	for (const std::string &part : parts)
		if (!part.empty())
			kept.push_back(rstrip(lstrip(part, "/"), "/"));
	return CleanPath(join(kept.begin(), kept.end(), "/"));
}

std::string PathJoin(const std::string &a, const std::string &b) { return PathJoin(std::vector<std::string>{a, b}); }

std::string PathJoin(const std::string &a, const std::string &b, const std::string &c) {
	return PathJoin(std::vector<std::string>{a, b, c});
}

// Cleaning both sides lets "a//b" match "./a/b/c". An empty cleaned prefix matches every path.
bool PathStartsWith(const std::string &path, const std::string &prefix) {
	const std::string clean_prefix = CleanPath(prefix);
	return clean_prefix.empty() || CleanPath(path).starts_with(clean_prefix);
}

// The second strip removes the separator left at the front: "/a/b/c" without "/a/b" is "/c", then
// "c".
std::string PathStripPrefix(const std::string &path, const std::string &prefix) {
	return strip_prefix(strip_prefix(CleanPath(path), CleanPath(prefix)), "/");
}

std::string PathStripSuffix(const std::string &path, const std::string &suffix) {
	return strip_suffix(strip_suffix(CleanPath(path), CleanPath(suffix)), "/");
}

bool IsPathAbsolute(const std::string &path) { return path.size() >= 2 && path[0] == '/'; }

std::string PathToDisplay(const std::string &path) { return replace_bytes(path, "_", ' '); }

// Not an exact inverse of PathToDisplay: "a_b c" is displayed as "a b c" and normalised to
// "a_b_c".
std::string NormalizePath(const std::string &path) { return replace_bytes(path, " ", '_'); }

// The explicit length of 10 includes the NUL byte, where a plain literal would end. Separators are
// replaced too, so pass a single name, not a path.
std::string CleanFileName(const std::string &name) {
	return replace_bytes(name, std::string("<>:\"/\\|?*\0", 10), '_');
}

// getcwd() fails when the directory and its terminator need more than 1024 bytes.
std::string GetCurrentWorkingDirectory() {
	char buffer[1024];
	return getcwd(buffer, sizeof(buffer)) ? std::string(buffer) : std::string();
}

// The working directory belongs to the whole process, so this changes how relative paths resolve
// in every thread.
bool SetCurrentWorkingDirectory(const std::string &path) { return chdir(path.c_str()) == 0; }

std::string GetAbsolutePath(std::string path) {
	// realpath() may write up to PATH_MAX bytes: let it allocate rather than hand it a smaller buffer.
	char *resolved = realpath(path.c_str(), nullptr);
	// realpath() also fails when the path does not exist.
	if (!resolved)
		return {};
	std::string absolute(resolved);
	free(resolved);
	return absolute;
}

std::string GetUserFolder() {
	// The reentrant lookup: getpwuid() shares one static entry between threads.
	std::vector<char> buffer(4096);
	passwd entry{}, *found = nullptr;
	int status;
	// ERANGE means the entry's strings did not fit, so the buffer doubles from 4096 bytes and the
	// lookup is repeated, up to 1 MiB.
	while ((status = getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found)) == ERANGE &&
	       buffer.size() < (1u << 20))
		buffer.resize(buffer.size() * 2);
	// A status of 0 with a null found means that the user has no entry.
	if (status != 0 || !found || !found->pw_dir)
		return {};
	// pw_dir points into buffer, so it must be copied into the returned string before buffer is
	// destroyed.
	return found->pw_dir;
}

} // namespace qv
