/*
 * Runs programs as child processes for tests, plus small file helpers. Spawn builds the
 * environment with BuildEnv and the argument array before forking, then redirects the child's
 * standard descriptors and calls execve. RunProcess feeds standard input and drains standard
 * output and standard error with poll until all three are done, then reaps the child. Background
 * leaves the child running with only standard output piped, serves it line by line, and kills and
 * reaps it on destruction unless Stop already did. TempDir creates a folder with mkdtemp and
 * removes it recursively.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testsupport {
namespace {

// Starts from the process's own environment, keeping only PATH when clearEnv is set, then applies
// opts.env, where std::nullopt removes a name; with clearEnv and env {"A": "1", "HOME": nullopt},
// the result is PATH plus A=1. The std::map keeps the output sorted by name and one value per
// name.
std::vector<std::string> BuildEnv(const ProcOptions& opts) {
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string kv = *e;
        auto eq = kv.find('=');
        if (eq == std::string::npos) continue;
        std::string k = kv.substr(0, eq);
        if (opts.clearEnv && k != "PATH") continue;
        env[k] = kv.substr(eq + 1);
    }
    for (const auto& [k, v] : opts.env) {
        if (v) {
            env[k] = *v;
        } else {
            env.erase(k);
        }
    }
    std::vector<std::string> out;
    for (const auto& [k, v] : env) out.push_back(k + "=" + v);
    return out;
}

// A normal exit gives its code; death by a signal gives 128 plus the signal, so SIGKILL (9) gives
// 137; anything else gives -1.
int DecodeStatus(int ws) {
    if (WIFEXITED(ws)) return WEXITSTATUS(ws);
    if (WIFSIGNALED(ws)) return 128 + WTERMSIG(ws);
    return -1;
}

// Forks and execs; returns the pid. Pipes: in (may be -1), out, err (may be -1 to inherit).
pid_t Spawn(const std::vector<std::string>& argv, const ProcOptions& opts, int inFd, int outFd,
            int errFd, const int* closeFds, int nClose) {
    // Both arrays are built before fork, so the child only redirects, closes, changes folder and
    // execs.
    std::vector<std::string> envStrings = BuildEnv(opts);
    std::vector<char*> envp;
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (auto& s : args) argp.push_back(s.data());
    argp.push_back(nullptr);

    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (inFd >= 0) dup2(inFd, 0);
        dup2(outFd, 1);
        if (errFd >= 0) dup2(errFd, 2);
        // The pipes are close-on-exec but their dup2 copies are not, so descriptors 0, 1 and 2
        // survive execve.
        for (int i = 0; i < nClose; ++i) close(closeFds[i]);
        // Exit 126 means the working folder could not be entered; 127 means execve failed. execve
        // does not search PATH, so argv[0] must be a path.
        if (!opts.cwd.empty() && chdir(opts.cwd.c_str()) != 0) _exit(126);
        execve(argp[0], argp.data(), envp.data());
        _exit(127);
    }
    return pid;
}

}  // namespace

ProcResult RunProcess(const std::vector<std::string>& argv, const ProcOptions& opts) {
    int in[2], out[2], err[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC) || pipe2(err, O_CLOEXEC)) {
        throw std::runtime_error("pipe failed");
    }
    int toClose[] = {in[1], out[0], err[0]};
    pid_t pid = Spawn(argv, opts, in[0], out[1], err[1], toClose, 3);
    // The parent must drop its copy of each write end; otherwise reading standard output would
    // never reach end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);

    // Feed standard input and drain both outputs without blocking on either.
    std::string input = opts.input;
    size_t written = 0;
    int inFd = in[1];
    // With no input, standard input closes at once so that the child sees end of file.
    if (input.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // A non-blocking write cannot stall on a full pipe while the child is itself blocked
        // writing output that the loop must drain.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    // Ignoring SIGPIPE turns a write to a child that has exited into an error instead of killing
    // the test process; the setting stays for the whole process.
    signal(SIGPIPE, SIG_IGN);
    ProcResult r;
    bool outOpen = true, errOpen = true;
    char buf[65536];
    while (outOpen || errOpen || inFd >= 0) {
        pollfd fds[3];
        int n = 0;
        int iOut = -1, iErr = -1, iIn = -1;
        if (outOpen) { fds[n] = {out[0], POLLIN, 0}; iOut = n++; }
        if (errOpen) { fds[n] = {err[0], POLLIN, 0}; iErr = n++; }
        if (inFd >= 0) { fds[n] = {inFd, POLLOUT, 0}; iIn = n++; }
        // Any poll failure other than an interrupt ends the loop, leaving whatever output was
        // collected.
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (iOut >= 0 && fds[iOut].revents) {
            ssize_t k = read(out[0], buf, sizeof buf);
            // A hang-up also sets revents; the read then returns 0 and that stream counts as
            // closed.
            if (k > 0) r.out.append(buf, k); else outOpen = false;
        }
        if (iErr >= 0 && fds[iErr].revents) {
            ssize_t k = read(err[0], buf, sizeof buf);
            if (k > 0) r.err.append(buf, k); else errOpen = false;
        }
        if (iIn >= 0 && fds[iIn].revents) {
            ssize_t k = write(inFd, input.data() + written, input.size() - written);
            if (k > 0) written += k;
            // A write error, or the last byte written, closes standard input.
            if (k < 0 || written == input.size()) { close(inFd); inFd = -1; }
        }
    }
    close(out[0]);
    close(err[0]);
    int ws = 0;
    while (waitpid(pid, &ws, 0) < 0 && errno == EINTR) {}
    r.status = DecodeStatus(ws);
    return r;
}

Background::Background(const std::vector<std::string>& argv, const ProcOptions& opts) {
    int out[2];
    if (pipe2(out, O_CLOEXEC)) throw std::runtime_error("pipe failed");
    // The child gets /dev/null as standard input and inherits standard error (-1).
    int devnull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int toClose[] = {out[0]};
    pid_ = Spawn(argv, opts, devnull, out[1], -1, toClose, 1);
    close(devnull);
    close(out[1]);
    outFd_ = out[0];
}

Background::~Background() {
    if (!reaped_ && pid_ > 0) Stop(SIGKILL);
    if (outFd_ >= 0) close(outFd_);
}

// A line already buffered is returned without waiting. The timeout restarts for each wait, and an
// empty line from the child looks the same as a timeout. A partial line left at end of file is not
// returned.
std::string Background::ReadLine(int timeoutMs) {
    for (;;) {
        auto nl = buffered_.find('\n');
        if (nl != std::string::npos) {
            std::string line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return line;
        }
        pollfd p{outFd_, POLLIN, 0};
        int rc = poll(&p, 1, timeoutMs);
        if (rc <= 0) return {};
        char buf[4096];
        ssize_t k = read(outFd_, buf, sizeof buf);
        if (k <= 0) return {};
        buffered_.append(buf, k);
    }
}

// After the first Stop, later calls return -1 without signalling; otherwise the call blocks until
// the child exits.
int Background::Stop(int sig) {
    if (reaped_) return -1;
    kill(pid_, sig);
    int ws = 0;
    while (waitpid(pid_, &ws, 0) < 0 && errno == EINTR) {}
    reaped_ = true;
    return DecodeStatus(ws);
}

TempDir::TempDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "vrx-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // Make everything writable again so that tests that remove permissions still clean up.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // Owner permissions are added before the iterator descends into an entry, so that even a
        // folder a test made unreadable can be walked and removed; errors are ignored.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
    }
    std::filesystem::remove_all(path_, ec);
}

// Reads the whole file as raw bytes; throws only when it cannot be opened.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + p.string());
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

void WriteFile(const std::filesystem::path& p, const std::string& content) {
    // Truncates any existing content; a failure after opening goes unreported.
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("cannot write " + p.string());
    f << content;
}

unsigned FileMode(const std::filesystem::path& p) {
    struct stat st {};
    if (stat(p.c_str(), &st) != 0) throw std::runtime_error("cannot stat " + p.string());
    // The mask keeps the permission bits together with setuid, setgid and sticky, so 0100644 gives
    // 0644.
    return st.st_mode & 07777;
}

}  // namespace testsupport
