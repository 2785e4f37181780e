// Runs a program and captures its output, for end-to-end tests.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// Runs a child process to completion and hands back its exit status and both output streams. The
// streams go to temporary files instead of pipes, so the child can write any amount while the
// parent simply waits, and the files are read only after it ends. Small text-file helpers and a
// self-deleting folder support the tests around such runs.
extern char **environ;

namespace qv_test {

struct ProcessResult {
	int status = -1; // exit status, or -1 when killed by a signal
	std::string out;
	std::string err;
};

inline std::string read_text(const std::filesystem::path &path) {
	std::ifstream in(path, std::ios::binary);
	std::stringstream s;
	s << in.rdbuf();
	return s.str();
}

inline void write_text(const std::filesystem::path &path, const std::string &text) {
	std::filesystem::create_directories(path.parent_path());
	std::ofstream(path, std::ios::binary) << text;
}

// Runs `program` with `args` (argv[0] included) in `cwd`; `env` entries override
// the inherited environment, an empty value removes the variable.
inline ProcessResult run_process(const std::string &program, const std::vector<std::string> &args,
	const std::map<std::string, std::string> &env = {}, const std::string &cwd = {}) {
	// Keyed by name, so an override replaces the inherited entry instead of adding a second one.
	std::map<std::string, std::string> vars;
	for (char **e = environ; *e; ++e) {
		std::string kv(*e);
		auto eq = kv.find('=');
		if (eq != std::string::npos)
			vars[kv.substr(0, eq)] = kv.substr(eq + 1);
	}
	for (auto &[k, v] : env)
		if (v.empty())
			vars.erase(k);
		else
			vars[k] = v;
	std::vector<std::string> env_strings;
	for (auto &[k, v] : vars)
		env_strings.push_back(k + "=" + v);

	// These arrays borrow the strings' own buffers, so env_strings must be complete first: growing
	// it later could move them.
	std::vector<char *> argv, envp;
	for (auto &a : args)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	for (auto &e : env_strings)
		envp.push_back(const_cast<char *>(e.c_str()));
	envp.push_back(nullptr);

	char out_name[] = "/tmp/qv_test_outXXXXXX", err_name[] = "/tmp/qv_test_errXXXXXX";
	int out_fd = mkstemp(out_name), err_fd = mkstemp(err_name);

	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
	posix_spawn_file_actions_adddup2(&actions, err_fd, 2);
	if (!cwd.empty())
		posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

	ProcessResult result;
	pid_t pid;
	// No PATH search is done, so program must be a path. If the spawn fails, status stays -1.
	if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) == 0) {
		int wstatus = 0;
		waitpid(pid, &wstatus, 0);
		// An exit with code 3 gives 3; death by SIGKILL gives -1.
		result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
	}
	posix_spawn_file_actions_destroy(&actions);
	close(out_fd);
	close(err_fd);
	// Reopening by name reads from the start, whatever offset the child left; hence unlinking
	// comes last.
	result.out = read_text(out_name);
	result.err = read_text(err_name);
	unlink(out_name);
	unlink(err_name);
	return result;
}

// A fresh empty folder under the system's temporary folder, removed by the destructor.
struct TempDir {
	std::filesystem::path path;
	TempDir() {
		char name[] = "/tmp/qv_testXXXXXX";
		path = mkdtemp(name);
	}
	~TempDir() {
		// The error_code overload keeps a failed removal from throwing out of the destructor.
		std::error_code ec;
		std::filesystem::remove_all(path, ec);
	}
	// A copy would delete the folder while the other object still uses it.
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;
};

} // namespace qv_test
