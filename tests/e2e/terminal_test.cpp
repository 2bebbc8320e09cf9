// End-to-end tests of what a person at a terminal is shown: the built tool runs with its
// standard input and error on a pseudo-terminal of its own, and its standard output on the same
// terminal or in a pipe (`vrx-client ... > file` at a terminal).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "e2e_env.hpp"
#include "sim_server.hpp"

namespace {

class AtATerminal : public e2e::ClientTest {
  protected:
    struct TerminalRun {
        int status = -1;
        std::string screen;  // what the terminal showed (line ends as "\r\n")
        std::string piped;   // standard output, when it went to a pipe
        bool echoWhilePrompting = true;
    };

    // Runs vrx-client with `args` on a new terminal, standard output in a pipe when `pipeOut`.
    // When `prompt` shows on the terminal, types `typed`. Waits for the end (ten seconds at
    // most).
    TerminalRun RunOnTerminal(const std::vector<std::string>& args, bool pipeOut,
                              const std::string& prompt = "", const std::string& typed = "") {
        TerminalRun run;
        int out[2] = {-1, -1};
        if (pipeOut && ::pipe(out) != 0) {
            ADD_FAILURE() << "pipe";
            return run;
        }
        int master = -1;
        char slaveName[256] = {};
        const pid_t pid = ::forkpty(&master, slaveName, nullptr, nullptr);
        if (pid == 0) {
            if (pipeOut) {
                ::dup2(out[1], STDOUT_FILENO);
                ::close(out[0]);
                ::close(out[1]);
            }
            ::setenv("HOME", home.str().c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
            for (const char* v : {"HTTP_PROXY", "http_proxy", "HTTPS_PROXY", "https_proxy",
                                  "NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy"}) {
                ::unsetenv(v);
            }
            std::vector<char*> argv{const_cast<char*>(VRX_CLIENT_PATH)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(VRX_CLIENT_PATH, argv.data());
            ::_exit(127);
        }
        EXPECT_GT(pid, 0);
        if (pipeOut) ::close(out[1]);
        if (pid <= 0) return run;
        bool typedYet = prompt.empty();
        bool terminalOpen = true, pipeOpen = pipeOut;
        for (int waited = 0; waited < 10000 && (terminalOpen || pipeOpen);) {
            struct pollfd p[2] = {{terminalOpen ? master : -1, POLLIN, 0},
                                  {pipeOpen ? out[0] : -1, POLLIN, 0}};
            if (::poll(p, 2, 100) <= 0) {
                waited += 100;
                continue;
            }
            char buf[512];
            if (terminalOpen && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) terminalOpen = false;
                if (n > 0) run.screen.append(buf, static_cast<std::size_t>(n));
            }
            if (pipeOpen && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::read(out[0], buf, sizeof buf);
                if (n <= 0) pipeOpen = false;
                if (n > 0) run.piped.append(buf, static_cast<std::size_t>(n));
            }
            if (!typedYet && run.screen.find(prompt) != std::string::npos) {
                const int slave = ::open(slaveName, O_RDWR | O_NOCTTY);
                struct termios t {};
                run.echoWhilePrompting =
                    slave < 0 || ::tcgetattr(slave, &t) != 0 || (t.c_lflag & ECHO) != 0;
                if (slave >= 0) ::close(slave);
                EXPECT_EQ(::write(master, typed.data(), typed.size()),
                          static_cast<ssize_t>(typed.size()));
                typedYet = true;
            }
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ::close(master);
        if (pipeOut) ::close(out[0]);
        return run;
    }

    std::string ConfigPath() const { return (home / "registry.yaml").string(); }
};

// `> file` at a terminal must not hide a failure: the record goes to the file as always, and one
// line on the terminal names the failed request. With standard output on the terminal too, the
// record itself shows and nothing more is said.
TEST_F(AtATerminal, AFailedAnswerIsNamedOnTheTerminalWhenOutputGoesElsewhere) {
    testsupport::SimServer sim;
    testsupport::WriteFile(ConfigPath(),
                           "defaultserver: wrongkey\nservers:\n  - name: wrongkey\n"
                           "    address: " +
                               sim.Url() + "\n    access_key: not-the-key\n");
    const std::vector<std::string> args = {"--config", ConfigPath(), "application", "list"};
    const std::string line =
        "Error: GET " + sim.Url() + "/api/v1/application: 401 Unauthorized\r\n";

    TerminalRun redirected = RunOnTerminal(args, true);
    EXPECT_EQ(redirected.status, 1);
    EXPECT_EQ(redirected.screen, line);
    EXPECT_NE(redirected.piped.find("\t\"statusCode\": 401,\n"), std::string::npos)
        << redirected.piped;
    EXPECT_EQ(redirected.piped.find("Error:"), std::string::npos);
    EXPECT_EQ(redirected.screen.find("not-the-key"), std::string::npos);

    TerminalRun both = RunOnTerminal(args, false);
    EXPECT_EQ(both.status, 1);
    EXPECT_NE(both.screen.find("\t\"statusCode\": 401,\r\n"), std::string::npos) << both.screen;
    EXPECT_EQ(both.screen.find("Error:"), std::string::npos) << both.screen;

    // Neither on a terminal (a script): the record alone, as ever.
    auto script = Run(args);
    EXPECT_EQ(script.status, 1);
    EXPECT_EQ(script.err, "");
    EXPECT_EQ(script.out, redirected.piped);
}

TEST_F(AtATerminal, AddingAServerSaysThatItIsNowTheDefault) {
    testsupport::WriteFile(ConfigPath(), "");
    const auto add = [&](const std::string& name) {
        return RunOnTerminal(
            {"--config", ConfigPath(), "config", "add", "--name", name, "--address",
             "http://127.0.0.1:9", "--access-key", "key-1234", "--skip-health-check"},
            true);
    };
    TerminalRun first = add("first");
    EXPECT_EQ(first.status, 0) << first.screen;
    EXPECT_EQ(first.screen, "Server first is now the default server.\r\n");
    EXPECT_EQ(first.piped, "Server first has been registered successfully\n");
    TerminalRun second = add("second");
    EXPECT_EQ(second.status, 0) << second.screen;
    EXPECT_EQ(second.screen, "Server second is now the default server (it was first).\r\n");
}

// "--password -" at a terminal prompts on the terminal and does not show what is typed; the
// password goes into the request (masked in a dry run's record).
TEST_F(AtATerminal, APasswordFromStandardInputIsTypedUnseen) {
    testsupport::WriteFile(ConfigPath(),
                           "defaultserver: main\nservers:\n  - name: main\n"
                           "    address: http://127.0.0.1:9\n"
                           "    access_key: key-1234\n");
    const std::string version = (home / "v1.json").string();
    testsupport::WriteFile(version, R"({"name": "v1", "buildOptions": {"credentials": {}}})");
    TerminalRun run = RunOnTerminal({"--config", ConfigPath(), "version", "create", "--application",
                                     "demo", "--filepath", version, "--password", "-", "--dry-run"},
                                    false, "Password: ", "typed-pw-123\n");
    EXPECT_EQ(run.status, 0) << run.screen;
    EXPECT_EQ(run.screen.rfind("Password: \r\n{", 0), 0u) << run.screen;
    EXPECT_FALSE(run.echoWhilePrompting);
    EXPECT_EQ(run.screen.find("typed-pw"), std::string::npos) << run.screen;
    EXPECT_NE(run.screen.find("\"password\": \"************\""), std::string::npos) << run.screen;
}

}  // namespace
