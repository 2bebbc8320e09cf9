// End-to-end tests of the version command group against the local server emulator: a version
// created from an archive (with its progress bar) and activated, then listed, read and deleted.
#include <gtest/gtest.h>

#include <csignal>

#include "deploy_env.hpp"

namespace {

using e2e::DeployTest;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

class VersionCommands : public DeployTest {
  protected:
    // An application "demo" to hold versions: deployed from a tag, its active version "latest".
    void Application() {
        auto r = Run({"quickdeploy", "--name", "demo", "--tag", "user/repo:1"});
        ASSERT_EQ(r.status, 0) << r.out << r.err;
    }
};

TEST_F(VersionCommands, ArchiveVersionIsCreatedUploadedActivatedListedReadAndDeleted) {
    StartSim("0");
    Application();
    const std::string archive = Archive(200 * 1024, "v2.zip");
    auto create = Run({"version", "create", "--application", "demo", "--name", "V2", "--archive",
                       archive, "--set-active"});
    ASSERT_EQ(create.status, 0) << create.out << create.err;
    // Three records in this order: the version, the upload, the activation. The emulator builds
    // at once, so the wait's first poll finds the version ready and prints no status line (the
    // status lines of a longer wait are checked by the in-process tests of version create).
    const std::string versions = sim->Url() + "/api/v1/application/demo/v1/versions";
    const std::vector<std::string> records = {
        "{\n\t\"server\": \"local\",\n\t\"method\": \"POST\",\n\t\"endpoint\": \"" + versions +
            "\",\n",
        "}\n{\n\t\"server\": \"local\",\n\t\"method\": \"POST\",\n\t\"endpoint\": \"" + versions +
            "/v2\",\n",
        "}\n{\n\t\"server\": \"local\",\n\t\"method\": \"PATCH\",\n"};
    std::size_t at = 0;
    for (const std::string& record : records) {
        at = create.out.find(record, at);
        ASSERT_NE(at, std::string::npos) << record << "\n---\n" << create.out;
    }
    EXPECT_TRUE(Has(create.out, "\"activeVersion\": \"v2\"")) << create.out;
    EXPECT_TRUE(Has(create.err, "100%")) << create.err;
    EXPECT_EQ(create.err.back(), '\n');

    auto list = Run({"version", "list", "--application", "demo"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_TRUE(Has(list.out, "\"name\": \"latest\"")) << list.out;
    EXPECT_TRUE(Has(list.out, "\"name\": \"v2\"")) << list.out;

    auto read = Run({"version", "read", "--application", "demo", "--name", "V2"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "\"status\": \"Ready\"")) << read.out;
    EXPECT_TRUE(Has(read.out, "\"fileName\": \"v2.zip\"")) << read.out;
    EXPECT_TRUE(Has(read.out, "\"size\": 204800")) << read.out;

    auto del = Run({"version", "delete", "--application", "demo", "--name", "latest"});
    EXPECT_EQ(del.status, 0) << del.out << del.err;
    auto gone = Run({"version", "read", "--application", "demo", "--name", "latest"});
    EXPECT_EQ(gone.status, 1);
    EXPECT_TRUE(Has(gone.out, "\"statusCode\": 404")) << gone.out;
}

TEST_F(VersionCommands, DeleteAllNeedsAYes) {
    StartSim("0");
    Application();
    auto no = Run({"version", "delete", "--application", "demo", "--delete-all"}, "n\n");
    EXPECT_EQ(no.status, 1);
    EXPECT_EQ(no.out, "Are you sure you want to delete all? y/n\n");
    EXPECT_EQ(
        no.err,
        "Delete all versions of application demo on server local.\nError: command cancelled\n");
    auto still = Run({"version", "read", "--application", "demo", "--name", "latest"});
    EXPECT_EQ(still.status, 0) << still.out;

    auto yes = Run({"version", "delete", "--application", "demo", "--delete-all"}, "y\n");
    EXPECT_EQ(yes.status, 0) << yes.out << yes.err;
    auto gone = Run({"version", "read", "--application", "demo", "--name", "latest"});
    EXPECT_EQ(gone.status, 1) << gone.out;
}

TEST_F(VersionCommands, FailedBuildEndsTheActivationWait) {
    StartSim("0");
    Application();
    auto r = Run({"version", "create", "--application", "demo", "--name", "broken", "--tag",
                  "user/fail-build:2", "--set-active"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "Error: waiting for version failed with status: BuildFailed\n"
              "The deploy did not complete. Version broken of application demo was created; it "
              "did not become ready and is not active.\n"
              "To remove it, run:\n\t vrx-client version delete --application demo --name "
              "broken\n");
    EXPECT_FALSE(Has(r.out, "PATCH")) << r.out;
}

TEST_F(VersionCommands, MissingArchiveCreatesNoVersion) {
    StartSim("0");
    Application();
    const std::string missing = (home / "typo.zip").string();
    auto r =
        Run({"version", "create", "--application", "demo", "--name", "v2", "--archive", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: open " + missing + ": no such file or directory\n");
    auto read = Run({"version", "read", "--application", "demo", "--name", "v2"});
    EXPECT_EQ(read.status, 1);
    EXPECT_TRUE(Has(read.out, "\"statusCode\": 404")) << read.out;
}

// Each server waits on and activates only a version this run created there: a server that
// refuses the create because a version of that name exists keeps its active version, and one
// without the application gets no wait at all. What the run left is said, one command per server.
TEST_F(VersionCommands, AllServersActivatesOnlyWhereThisRunCreatedTheVersion) {
    StartSim("0");
    Application();
    // "old": the application, with a version v2 of another image that is ready but not active.
    testsupport::SimServer old;
    // "bare": a server without the application.
    testsupport::SimServer bare;
    for (auto [name, sim] :
         {std::pair<const char*, testsupport::SimServer*>{"old", &old}, {"bare", &bare}}) {
        auto added = Run(
            {"config", "add", "--name", name, "--address", sim->Url(), "--access-key", sim->Key()});
        ASSERT_EQ(added.status, 0) << added.err;
    }
    ASSERT_EQ(Run({"config", "set-default", "--name", "local"}).status, 0);
    ASSERT_EQ(
        Run({"quickdeploy", "--name", "demo", "--tag", "user/repo:1", "--server", "old"}).status,
        0);
    ASSERT_EQ(Run({"version", "create", "--application", "demo", "--name", "v2", "--tag",
                   "user/unrelated:9", "--server", "old"})
                  .status,
              0);

    auto r = Run({"version", "create", "--application", "demo", "--name", "v2", "--tag",
                  "user/repo:2", "--set-active", "--all-servers"});
    // It went on where it could, and still failed: the creates on old and bare failed.
    ASSERT_EQ(r.status, 1) << r.out << r.err;
    const std::string activations = r.out.substr(r.out.rfind("\n{\n") + 1);
    EXPECT_TRUE(Has(activations,
                    "\t\"completed\": [\n\t\t{\n\t\t\t\"server\": \"local\",\n"
                    "\t\t\t\"method\": \"PATCH\",\n"))
        << activations;
    EXPECT_EQ(Count(activations, "\"server\""), 1u) << activations;
    auto local = Run({"application", "read", "--name", "demo", "--server", "local"});
    EXPECT_TRUE(Has(local.out, "\"activeVersion\": \"v2\"")) << local.out;
    auto kept = Run({"application", "read", "--name", "demo", "--server", "old"});
    EXPECT_TRUE(Has(kept.out, "\"activeVersion\": \"latest\"")) << kept.out;
    EXPECT_EQ(r.err,
              "The deploy did not complete on every server. Version v2 of application demo was "
              "created on server local and made the active version.\n"
              "To remove it, run:\n\t vrx-client version delete --application demo --name v2 "
              "--server local\n");
}

// An all-servers run interrupted midway says what it created on each server, one command per
// server; a server that refused the create (it has a version of that name from before) is not
// named, and nothing suggests deleting on every server.
TEST_F(VersionCommands, AnInterruptedFanOutSaysWhatItCreatedOnEachServer) {
    StartSim("3");  // the version on "local" takes seconds to build
    ASSERT_EQ(Run({"application", "create", "--name", "demo"}).status, 0);
    testsupport::SimServer old;
    ASSERT_EQ(
        Run({"config", "add", "--name", "old", "--address", old.Url(), "--access-key", old.Key()})
            .status,
        0);
    for (std::vector<std::string> args :
         {std::vector<std::string>{"application", "create", "--name", "demo"},
          {"version", "create", "--application", "demo", "--name", "v2", "--tag", "user/old:1"}}) {
        args.insert(args.end(), {"--server", "old"});
        ASSERT_EQ(Run(args).status, 0);
    }
    const std::string errFile = (home / "err.txt").string();
    auto opts = Options();
    opts.env["ERR_FILE"] = errFile;
    testsupport::Background run(
        {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR_FILE\"", VRX_CLIENT_PATH, "version",
         "create", "--application", "demo", "--name", "v2", "--tag", "user/repo:2", "--set-active",
         "--all-servers"},
        opts);
    std::string line;
    do {
        line = run.ReadLine();
    } while (!line.empty() && line.rfind("\tStatus: ", 0) != 0);
    ASSERT_EQ(line.rfind("\tStatus: ", 0), 0u) << line;
    EXPECT_EQ(run.Stop(SIGINT), 128 + SIGINT);
    EXPECT_EQ(testsupport::ReadFile(errFile),
              "Interrupted. Version v2 of application demo was created on server local; it is "
              "being built and is not active yet.\n"
              "To remove it, run:\n\t vrx-client version delete --application demo --name v2 "
              "--server local\n");
    auto kept =
        Run({"version", "read", "--application", "demo", "--name", "v2", "--server", "old"});
    EXPECT_TRUE(Has(kept.out, "\"containerTag\": \"user/old:1\"")) << kept.out;
}

// A reader that goes away does not cut a deploy between its steps: the run goes on to its end
// (the version is built and made active), then says on standard error what it did and that
// standard output failed, and ends with status 1.
TEST_F(VersionCommands, AClosedStandardOutputDoesNotCutTheDeploy) {
    StartSim("0.3");
    ASSERT_EQ(Run({"application", "create", "--name", "demo"}).status, 0);
    const std::string archive = Archive(32 * 1024);
    // The pipe's read end is closed before the client starts.
    auto r = testsupport::RunProcess(
        {"/usr/bin/env", "python3", "-c",
         "import os, subprocess, sys\n"
         "r, w = os.pipe(); os.close(r)\n"
         "p = subprocess.run(sys.argv[1:], stdout=w, stderr=subprocess.PIPE)\n"
         "print(p.returncode); sys.stdout.write(p.stderr.decode())\n",
         VRX_CLIENT_PATH, "version", "create", "--application", "demo", "--name", "v1", "--archive",
         archive, "--set-active"},
        Options());
    EXPECT_EQ(r.out.rfind("1\n", 0), 0u) << r.out;
    EXPECT_TRUE(Has(r.out,
                    "Standard output failed during the run, which went on to its end. Version v1 "
                    "of application demo was created and made the active version.\n"
                    "To remove it, run:\n\t vrx-client version delete --application demo --name "
                    "v1\nError: write standard output: broken pipe\n"))
        << r.out;
    auto read = Run({"application", "read", "--name", "demo"});
    EXPECT_TRUE(Has(read.out, "\"activeVersion\": \"v1\"")) << read.out;
}

}  // namespace
