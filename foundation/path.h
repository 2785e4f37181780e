// Path utilities on plain byte strings. "/" is the engine's separator; "\\" (and ":" for some cuts) is recognised.
#pragma once
#include <string>
#include <vector>

namespace qv {

// Taking paths apart. Apart from GetFilePath, a separator or dot at index 0 is never taken as one.
std::string GetFilePath(const std::string &path);      // folder with its trailing separator, "./" when none
std::string CutFileName(const std::string &path);      // up to and including the last "/", ":" or "\\"
std::string CutFilePath(const std::string &path);      // after the last "/" or "\\"
std::string CutFileExtension(const std::string &path); // without the extension of the last segment
std::string GetFileExtension(const std::string &path); // after the last "." anywhere in the path
bool HasFileExtension(const std::string &path);
std::string GetFileName(const std::string &path); // base name without extension
std::string SwapFileExtension(const std::string &path, const std::string &ext);

// Cleaning, joining and comparing.
std::string CleanPath(const std::string &path);
std::string FactorizePath(const std::string &path); // removes x/.. pairs
std::string PathJoin(const std::vector<std::string> &parts);
std::string PathJoin(const std::string &a, const std::string &b);
std::string PathJoin(const std::string &a, const std::string &b, const std::string &c);
// Byte prefix of the cleaned paths, not whole segments: "abc/d" starts with "ab".
bool PathStartsWith(const std::string &path, const std::string &prefix);
std::string PathStripPrefix(const std::string &path, const std::string &prefix);
std::string PathStripSuffix(const std::string &path, const std::string &suffix);
bool IsPathAbsolute(const std::string &path);       // "/" alone is not
std::string PathToDisplay(const std::string &path); // "_" to " "
std::string NormalizePath(const std::string &path); // " " to "_"
// Replaces every byte unsafe in one file-name segment (<>:"/\|?* and NUL) by "_".
std::string CleanFileName(const std::string &name);

// Asking the operating system; empty or false on failure.
std::string GetCurrentWorkingDirectory();
bool SetCurrentWorkingDirectory(const std::string &path);
std::string GetAbsolutePath(std::string path); // resolves links, "." and ".."; the path must exist
std::string GetUserFolder();

} // namespace qv
