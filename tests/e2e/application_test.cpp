// End-to-end tests of the application commands against the local server emulator.
#include <gtest/gtest.h>

#include "e2e_env.hpp"
#include "sim_server.hpp"

namespace {

using e2e::ClientTest;
using testsupport::SimOptions;
using testsupport::SimServer;

// Register adds a server through config add, skipping the health check; Has is a substring test.
class ApplicationE2E : public ClientTest {
  protected:
    void Register(const std::string& name, const std::string& url, const std::string& key) {
        auto r = Run({"config", "add", "--name", name, "--address", url, "--access-key", key,
                      "--skip-health-check"});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    static bool Has(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(ApplicationE2E, LifecycleOfOneApplication) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());

    // The skeleton is printed as tab-indented JSON; rfind with position 0 checks for a prefix.
    auto tmpl = Run({"application", "--skeleton"});
    ASSERT_EQ(tmpl.status, 0) << tmpl.err;
    EXPECT_EQ(tmpl.out.rfind("{\n\t\"activeVersion\": \"\",\n\t\"cloudPlatformParameters\"", 0), 0u)
        << tmpl.out;

    // Flags override single fields of the fetched template; custom endpoints are split at commas
    // into a list.
    auto created = Run({"application", "create", "--name", "Demo", "--cpu", "2",
                        "--custom-endpoints", "a:1,b:2", "--ss-replicas-max", "3"});
    ASSERT_EQ(created.status, 0) << created.err << created.out;
    // A sent request prints an envelope with the server name, method, full endpoint, status code
    // and status text before the response body.
    const std::string head =
        "{\n\t\"server\": \"local\",\n\t\"method\": \"POST\",\n\t\"endpoint\": \"" + sim.Url() +
        "/api/v1/application\",\n\t\"statusCode\": 201,\n\t\"status\": "
        "\"201 Created\",\n\t\"response\": {\n";
    EXPECT_EQ(created.out.rfind(head, 0), 0u) << created.out;

    // Created as Demo and read as DEMO, the application is shown with the name demo, so lookups
    // here do not depend on case.
    auto read = Run({"application", "read", "-n", "DEMO"});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "\"name\": \"demo\"")) << read.out;
    EXPECT_TRUE(Has(read.out, "\"cpu\": \"2\"")) << read.out;
    EXPECT_TRUE(Has(read.out, "\"memory\": \"2Gi\"")) << read.out;  // the template's value
    EXPECT_TRUE(
        Has(read.out, "\"customEndpoints\": [\n\t\t\t\t\t\t\"a:1\",\n\t\t\t\t\t\t\"b:2\"\n"))
        << read.out;
    EXPECT_TRUE(Has(read.out, "\"maxReplicas\": 3")) << read.out;
    EXPECT_TRUE(Has(read.out, "\"authType\": \"none\"")) << read.out;  // "noop" is never sent

    // info asks for the application's active version at its own endpoint.
    auto info = Run({"application", "info", "-n", "demo"});
    EXPECT_EQ(info.status, 0) << info.err << info.out;
    EXPECT_TRUE(Has(info.out, "/api/v1/application/demo/activeVersion\"")) << info.out;

    auto updated = Run({"application", "update", "-n", "demo", "--memory", "4Gi"});
    ASSERT_EQ(updated.status, 0) << updated.err << updated.out;
    EXPECT_TRUE(Has(Run({"application", "read", "-n", "demo"}).out, "\"memory\": \"4Gi\""));

    auto listed = Run({"application", "list"});
    ASSERT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(Has(listed.out, "\"demo\"")) << listed.out;

    auto deleted = Run({"application", "delete", "-n", "demo"});
    ASSERT_EQ(deleted.status, 0) << deleted.err << deleted.out;
    EXPECT_TRUE(Has(deleted.out, "\"method\": \"DELETE\"")) << deleted.out;

    // After the delete, a read exits with status 1 and still prints the envelope, with status code
    // 404.
    auto gone = Run({"application", "read", "-n", "demo"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_TRUE(Has(gone.out, "\"statusCode\": 404")) << gone.out;
}

// With -d the envelope shows the patched request instead of sending it: no statusCode appears and
// the server's list stays empty.
TEST_F(ApplicationE2E, CreateDryRunPrintsThePatchedTemplateAndCreatesNothing) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());
    auto r = Run({"application", "create", "-n", "Demo", "--overprovisioning-nodes", "3", "-d"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string head =
        "{\n\t\"server\": \"local\",\n\t\"method\": \"POST\",\n\t\"endpoint\": \"" + sim.Url() +
        "/api/v1/application\",\n\t\"request\": {\n";
    EXPECT_EQ(r.out.rfind(head, 0), 0u) << r.out;
    EXPECT_TRUE(Has(r.out, "\t\t\"name\": \"demo\",\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\t\t\"overProvisioning\": {\n\t\t\t\"nodes\": 3\n\t\t},\n")) << r.out;
    EXPECT_FALSE(Has(r.out, "statusCode"));
    EXPECT_TRUE(Has(Run({"application", "list"}).out, "\"response\": []")) << "nothing created";
}

TEST_F(ApplicationE2E, CreateAndUpdateFromAFile) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());
    testsupport::WriteFile(
        home / "app.json",
        R"({"name": "from-file", "activeVersion": "", "resources": {"cpu": "1"}})");
    // The flag overrides the file's cpu of 1, and the name comes from the file.
    auto created = Run({"application", "create", "-f", (home / "app.json").string(), "--cpu", "4"});
    ASSERT_EQ(created.status, 0) << created.err << created.out;
    EXPECT_TRUE(Has(created.out, "\"cpu\": \"4\"")) << created.out;

    auto put = Run(
        {"application", "update", "-f", (home / "app.json").string(), "--cpu", "8", "--dry-run"});
    ASSERT_EQ(put.status, 0) << put.err;
    EXPECT_TRUE(Has(put.out, "\"method\": \"PUT\"")) << put.out;
    EXPECT_TRUE(Has(put.out, "\"cpu\": \"8\"")) << put.out;

    // info with a file and -d takes the application name for its endpoint from the file.
    auto info = Run({"application", "info", "-f", (home / "app.json").string(), "-d"});
    EXPECT_TRUE(Has(info.out, "/api/v1/application/from-file/activeVersion\"")) << info.out;
}

// A file written with a byte order mark is patched like any other: every given flag reaches the
// application on the server.
TEST_F(ApplicationE2E, FileWithAByteOrderMarkKeepsEveryFlag) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());
    const std::string path = (home / "bom.json").string();
    testsupport::WriteFile(path,
                           "\xEF\xBB\xBF{\"name\": \"bom\", \"resources\": {\"cpu\": \"1\"}}");
    auto created = Run({"application", "create", "-f", path, "--cpu", "4"});
    ASSERT_EQ(created.status, 0) << created.err << created.out;
    auto updated = Run({"application", "update", "-f", path, "--memory", "3Gi"});
    ASSERT_EQ(updated.status, 0) << updated.err << updated.out;
    auto read = Run({"application", "read", "-f", path});
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "\"memory\": \"3Gi\"")) << read.out;
}

// Requests that name one application refuse an empty name before anything is sent, with the
// exit status of their stage: a flag at validation (0, with the usage), a file after it (1).
TEST_F(ApplicationE2E, EmptyNamesSendNothing) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());
    ASSERT_EQ(Run({"application", "create", "-n", "keep"}).status, 0);
    testsupport::WriteFile(home / "noname.json", R"({"resources": {}})");

    // An empty --name= is refused at validation with status 2, and the error text is followed by
    // the usage.
    auto flag = Run({"application", "read", "--name="});
    EXPECT_EQ(flag.status, 2);
    EXPECT_EQ(flag.err.rfind("Error: unable to read the application! Please specify a name or "
                             "point to a JSON file\nUsage:",
                             0),
              0u)
        << flag.err;
    // A file without a name fails after validation with status 1, an error that says so and
    // nothing on stdout. No delete is made, as the keep application still being listed shows.
    auto file = Run({"application", "delete", "-f", (home / "noname.json").string(), "--force"});
    EXPECT_EQ(file.status, 1);
    EXPECT_TRUE(Has(file.err, " gives no application name")) << file.err;
    EXPECT_EQ(file.out, "");
    EXPECT_TRUE(Has(Run({"application", "list"}).out, "\"keep\"")) << "nothing deleted";
}

// --delete-all reads an answer from standard input. The answer no cancels with status 1, while Y
// with spaces around it confirms, so case and surrounding blanks are ignored.
TEST_F(ApplicationE2E, DeleteAllNeedsAYes) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());
    ASSERT_EQ(Run({"application", "create", "-n", "one"}).status, 0);
    ASSERT_EQ(Run({"application", "create", "-n", "two"}).status, 0);

    auto refused = Run({"application", "delete", "--delete-all"}, "no\n");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out, "Are you sure you want to delete all? y/n\n");
    EXPECT_EQ(refused.err, "Delete all applications on server local.\nError: command cancelled\n");

    auto done = Run({"application", "delete", "--delete-all"}, " Y \n");
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_TRUE(Has(done.out, "/api/v1/applicationAll\"")) << done.out;
    EXPECT_TRUE(Has(Run({"application", "list"}).out, "\"response\": []"));
}

// The emulator answers the skeleton GET with status 300. Create then stops with status 1 and
// prints that response, and no POST appears, even in a dry run.
TEST_F(ApplicationE2E, TemplateFetchFailureEndsTheRunBeforeAnythingIsSent) {
    SimServer sim(SimOptions{{"--fail", "GET:v1/skeleton/application:300"}});
    Register("local", sim.Url(), sim.Key());
    auto r = Run({"application", "create", "-n", "demo", "--dry-run"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(Has(r.out, "\"statusCode\": 300")) << r.out;
    EXPECT_TRUE(Has(r.out, "skeleton/application\"")) << r.out;
    EXPECT_FALSE(Has(r.out, "\"method\": \"POST\""));
}

// A dry run across all servers sends nothing, so the unreachable server on port 1 is listed just
// like the local one. Each entry under completed has request true.
TEST_F(ApplicationE2E, AllServersDryRunListsEveryServer) {
    SimServer sim;
    Register("local", sim.Url(), sim.Key());
    Register("nowhere", "http://127.0.0.1:1", "secret-key-0123");
    auto r = Run({"application", "delete", "-n", "x", "--force", "--all-servers", "-d"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "{\n\t\"completed\": [\n\t\t{\n\t\t\t\"server\": \"local\",\n\t\t\t\"method\": "
              "\"DELETE\",\n\t\t\t\"endpoint\": \"" +
                  sim.Url() +
                  "/api/v1/application/x\",\n\t\t\t\"request\": true\n\t\t},\n\t\t{\n\t\t\t"
                  "\"server\": \"nowhere\",\n\t\t\t\"method\": \"DELETE\",\n\t\t\t\"endpoint\": "
                  "\"http://127.0.0.1:1/api/v1/application/x\",\n\t\t\t\"request\": "
                  "true\n\t\t}\n\t]\n}\n");
}

}  // namespace
