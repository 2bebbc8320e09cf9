// Test support: temporary folders, files, and running a program as a child process with a
// controlled environment, standard input and captured output.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ProcResult {
    int status = -1;    // exit status, or 128 + signal number when killed by a signal
    std::string out;    // everything written on standard output
    std::string err;    // everything written on standard error
};

struct ProcOptions {
    // Variables set (or, with std::nullopt, removed) on top of the test's own environment.
    std::map<std::string, std::optional<std::string>> env;
    bool clearEnv = false;  // start from an empty environment (PATH is kept)
    std::string input;      // written to standard input, then closed
    std::string cwd;        // working directory; empty: the test's own
};

// Runs argv[0] (a path) with the arguments and waits for it.
ProcResult RunProcess(const std::vector<std::string>& argv, const ProcOptions& opts = {});

// A child left running in the background; killed (SIGKILL) and reaped on destruction.
class Background {
public:
    Background(const std::vector<std::string>& argv, const ProcOptions& opts = {});
    ~Background();
    Background(const Background&) = delete;
    Background& operator=(const Background&) = delete;

    // Reads standard output until a full line arrives (without its line break); empty on EOF or
    // when `timeoutMs` passes.
    std::string ReadLine(int timeoutMs = 10000);
    // Sends `sig` and waits; returns the status as RunProcess reports it.
    int Stop(int sig);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int outFd_ = -1;
    std::string buffered_;
    bool reaped_ = false;
};

// A fresh folder below the system's temporary folder, removed with its content on destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& p);
void WriteFile(const std::filesystem::path& p, const std::string& content);
// Permission bits of a file (st_mode & 07777).
unsigned FileMode(const std::filesystem::path& p);

}  // namespace testsupport
