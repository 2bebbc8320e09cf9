// End-to-end tests of the commands that talk to a server: the health check of `config add` and
// the `capabilities` command, against the local server emulator.
#include <gtest/gtest.h>

#include "e2e_env.hpp"
#include "sim_server.hpp"

namespace {

using e2e::ClientTest;
using testsupport::SimOptions;
using testsupport::SimServer;

class HealthCheck : public ClientTest {};

// The emulator is given its own URL and key, so the health check gets 200 and the server is stored
// under the name "local".
TEST_F(HealthCheck, HealthyServerIsRegistered) {
    SimServer sim;
    auto r = Run(
        {"config", "add", "--name", "local", "--address", sim.Url(), "--access-key", sim.Key()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Server local has been registered successfully\n"), std::string::npos);
    // The registry entry is matched as YAML text with its indentation (four spaces before "-
    // name", six before "address"), so a change in how the file is laid out breaks this check.
    EXPECT_NE(ReadConfig().find("    - name: local\n      address: " + sim.Url() + "\n"),
              std::string::npos);
}

TEST_F(HealthCheck, AnswersOtherThan200AreRefusedAndNothingIsStored) {
    // A refused key (401, 403) is said to be one; other statuses are only shown.
    const std::string refused = " (the server refused the access key)";
    // simArgs go to the emulator, wrongKey sends a key the emulator does not hold, and status is
    // the text expected after "status " in the error.
    struct Case {
        std::vector<std::string> simArgs;
        bool wrongKey;
        std::string status;
    } cases[] = {
        {{}, true, "401 Unauthorized" + refused},
        {{"--fail", "GET:v1/healthz:403"}, false, "403 Forbidden" + refused},
        {{"--fail", "GET:v1/healthz:204"}, false, "204 No Content"},
        {{"--fail", "GET:v1/healthz:404"}, false, "404 Not Found"},
        {{"--fail", "GET:v1/healthz:503"}, false, "503 Service Unavailable"},
    };
    // Each case starts its own emulator and empties the registry, so an empty ReadConfig() shows
    // that this case stored nothing, whatever an earlier case did.
    for (const auto& c : cases) {
        SimServer sim(SimOptions{c.simArgs});
        WriteConfig("");
        // Only the first case sends a wrong key. The others send the right one and force the
        // answer with --fail, so a 204 is refused even though it is a 2xx status.
        auto r = Run({"config", "add", "--name", "s", "--address", sim.Url(), "--access-key",
                      c.wrongKey ? "not-the-key" : sim.Key()});
        // The expected status text is streamed so that a failing case names itself.
        EXPECT_EQ(r.status, 1) << c.status;
        EXPECT_EQ(r.err, "Error: requested server address not available status " + c.status + "\n");
        EXPECT_EQ(ReadConfig(), "");
    }
}

TEST_F(HealthCheck, UnreachableServerIsATransportError) {
    SimServer sim;
    std::string url = sim.Url();
    // The URL is read before the emulator stops, so the address points at a port that no longer
    // answers and the failure comes from the transport, not from an HTTP status.
    sim.Stop();
    WriteConfig("");
    auto r =
        Run({"config", "add", "--name", "s", "--address", url, "--access-key", "secret-key-0123"});
    EXPECT_EQ(r.status, 1);
    // rfind(prefix, 0) == 0 tests for a prefix: only the part up to the colon is fixed, and the
    // transport's own text follows it.
    EXPECT_EQ(r.err.rfind("Error: Get \"" + url + "/api/v1/healthz\": ", 0), 0u) << r.err;
    // The access key given on the command line must not be echoed in the error.
    EXPECT_EQ(r.err.find("secret-key"), std::string::npos);
    EXPECT_EQ(ReadConfig(), "");
}

// Status 0 means the health check got 200 from the emulator even though the address ends in
// "/api///".
TEST_F(HealthCheck, AddressWithApiSuffixAndSlashesReachesTheSameEndpoint) {
    SimServer sim;
    auto r = Run({"config", "add", "--name", "s", "--address", sim.Url() + "/api///",
                  "--access-key", sim.Key()});
    EXPECT_EQ(r.status, 0) << r.err;
}

class Capabilities : public ClientTest {
  protected:
    // The health check is skipped so that addresses with nothing behind them (port 1) can be
    // stored. ASSERT_EQ in this helper returns only from the helper, and the calling test goes on.
    void Register(const std::string& name, const std::string& url, const std::string& key) {
        auto r = Run({"config", "add", "--name", name, "--address", url, "--access-key", key,
                      "--skip-health-check"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
};

TEST_F(Capabilities, DefaultServerAnswersWithOneRecord) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());
    auto r = Run({"capabilities"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string head = "{\n\t\"server\": \"local\",\n\t\"method\": \"GET\",\n\t\"endpoint\": \"" +
                       sim.Url() +
                       "/api/v1/capabilities\",\n\t\"statusCode\": 200,\n\t"
                       "\"status\": \"200 OK\",\n\t\"response\": {\n";
    // Only the head and the tail of the record are fixed: the emulator's capabilities body sits
    // between them, and the last five characters close the response object and then the record.
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 5), "\t}\n}\n");
    EXPECT_EQ(r.out.find(sim.Key()), std::string::npos);
}

TEST_F(Capabilities, DryRunSendsNothingAndPrintsTheRequestOnly) {
    WriteConfig("");
    // Port 1 on loopback has no emulator behind it, so a zero status here means no request was
    // sent.
    Register("nowhere", "http://127.0.0.1:1", "secret-key-0123");
    for (std::string flag : {"--dry-run", "-d", "--dry-run=false"}) {
        auto r = Run({"capabilities", flag});
        ASSERT_EQ(r.status, 0) << flag << r.err;
        // The same request-only record is expected for each of the three flag spellings: server,
        // method and endpoint, with no status or response.
        EXPECT_EQ(r.out,
                  "{\n\t\"server\": \"nowhere\",\n\t\"method\": \"GET\",\n\t\"endpoint\": "
                  "\"http://127.0.0.1:1/api/v1/capabilities\"\n}\n")
            << flag;
    }
}

// A status failure still prints the full record on standard output and leaves standard error
// empty; an unreachable server is handled the other way round (see the last test).
TEST_F(Capabilities, FailedStatusPrintsRecordAndExitsOne) {
    SimServer sim(SimOptions{{"--fail", "GET:v1/capabilities:404"}});
    Register("local", sim.Url(), sim.Key());
    auto r = Run({"capabilities"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("\t\"statusCode\": 404,\n\t\"status\": \"404 Not Found\",\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.err, "");
}

// The aggregate is printed as it stands, then the run ends with 1 when any server failed, so
// that a script sees it (`... --all-servers && next-step` stops).
TEST_F(Capabilities, AllServersAsksEachInRegistryOrderAndFailsWhenOneFailed) {
    SimServer one, two;
    Register("one", one.Url(), one.Key());
    // The registry order is one, down, two. The checks below need "completed" to come first with
    // one before two, then "failed" holding down.
    Register("down", "http://127.0.0.1:1", "secret-key-0123");
    Register("two", two.Url(), two.Key());
    auto r = Run({"capabilities", "--all-servers"});
    ASSERT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.err, "");
    auto completed = r.out.find("\"completed\": [");
    auto failed = r.out.find("\"failed\": [");
    ASSERT_NE(completed, std::string::npos) << r.out;
    ASSERT_NE(failed, std::string::npos) << r.out;
    auto posOne = r.out.find("\"server\": \"one\"");
    auto posTwo = r.out.find("\"server\": \"two\"");
    auto posDown = r.out.find("\"server\": \"down\"");
    EXPECT_LT(completed, posOne);
    EXPECT_LT(posOne, posTwo);
    EXPECT_LT(posTwo, failed);
    EXPECT_LT(failed, posDown);
    // The transport error of the failed server becomes its "response" as a JSON string, with the
    // inner quotes escaped.
    EXPECT_NE(r.out.find("\"response\": \"Get \\\"http://127.0.0.1:1/api/v1/capabilities\\\": "),
              std::string::npos)
        << r.out;

    // Written with the value false, the flag leaves the request on the default server.
    auto single = Run({"capabilities", "--all-servers=false"});
    EXPECT_EQ(single.status, 0) << single.err;
    // The default is "two" because each `config add` makes the added server the default, so the
    // last one registered holds it.
    EXPECT_EQ(single.out.rfind("{\n\t\"server\": \"two\",", 0), 0u) << single.out;

    // Without the server that is down, every server answers: status 0.
    ASSERT_EQ(Run({"config", "delete", "--name", "down"}).status, 0);
    auto all = Run({"capabilities", "--all-servers"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out.find("\"failed\""), std::string::npos) << all.out;
}

TEST_F(Capabilities, DryRunOverAllServersListsEveryServerAsCompleted) {
    WriteConfig("");
    Register("a", "http://127.0.0.1:1", "secret-key-0123");
    Register("b", "http://127.0.0.1:2", "secret-key-4567");
    Register("c", "http://127.0.0.1:3", "secret-key-89ab");
    auto r = Run({"capabilities", "--dry-run", "--all-servers"});
    ASSERT_EQ(r.status, 0) << r.err;
    // In the aggregate each record is indented one tab deeper than a single record, and with
    // nothing failed there is no "failed" key.
    EXPECT_EQ(r.out,
              "{\n\t\"completed\": [\n"
              "\t\t{\n\t\t\t\"server\": \"a\",\n\t\t\t\"method\": \"GET\",\n\t\t\t\"endpoint\": "
              "\"http://127.0.0.1:1/api/v1/capabilities\"\n\t\t},\n"
              "\t\t{\n\t\t\t\"server\": \"b\",\n\t\t\t\"method\": \"GET\",\n\t\t\t\"endpoint\": "
              "\"http://127.0.0.1:2/api/v1/capabilities\"\n\t\t},\n"
              "\t\t{\n\t\t\t\"server\": \"c\",\n\t\t\t\"method\": \"GET\",\n\t\t\t\"endpoint\": "
              "\"http://127.0.0.1:3/api/v1/capabilities\"\n\t\t}\n"
              "\t]\n}\n");
}

TEST_F(Capabilities, ServerSelectionErrors) {
    WriteConfig("");
    // No server registered at all: no default.
    auto none = Run({"capabilities"});
    EXPECT_EQ(none.status, 1);
    EXPECT_EQ(none.err, "Error: Warning! Default server is not set\n");

    Register("a", "http://127.0.0.1:1", "secret-key-0123");
    auto unknown = Run({"capabilities", "--server", "zzz"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "Error: unable to find server: zzz\n");

    // With no default set, only a run that would use it fails; a named server and every server
    // of a fan-out are reached.
    ASSERT_EQ(Run({"config", "delete", "--name", "a"}).status, 0);
    Register("b", "http://127.0.0.1:2", "secret-key-4567");
    Register("c", "http://127.0.0.1:3", "secret-key-89ab");
    ASSERT_EQ(Run({"config", "delete", "--name", "c"}).status, 0);
    auto noDefault = Run({"capabilities", "--dry-run"});
    EXPECT_EQ(noDefault.status, 1);
    EXPECT_EQ(noDefault.err, "Error: Warning! Default server is not set\n");
    auto named = Run({"capabilities", "--server", "b", "--dry-run"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out,
              "{\n\t\"server\": \"b\",\n\t\"method\": \"GET\",\n\t\"endpoint\": "
              "\"http://127.0.0.1:2/api/v1/capabilities\"\n}\n");
    // The fan-out reaches every registered server, which is b alone here.
    auto all = Run({"capabilities", "--all-servers", "--dry-run"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_EQ(all.out,
              "{\n\t\"completed\": [\n"
              "\t\t{\n\t\t\t\"server\": \"b\",\n\t\t\t\"method\": \"GET\",\n\t\t\t\"endpoint\": "
              "\"http://127.0.0.1:2/api/v1/capabilities\"\n\t\t}\n"
              "\t]\n}\n");
}

TEST_F(Capabilities, UnreachableDefaultServerIsFatal) {
    WriteConfig("");
    Register("down", "http://127.0.0.1:1", "secret-key-0123");
    auto r = Run({"capabilities"});
    EXPECT_EQ(r.status, 1);
    // An unreachable default server prints no record at all, only the transport error on standard
    // error.
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("Error: Get \"http://127.0.0.1:1/api/v1/capabilities\": ", 0), 0u)
        << r.err;
}

}  // namespace
