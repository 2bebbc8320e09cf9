// End-to-end tests of quickdeploy against the local server emulator: deploys from an image tag
// and from an archive, the clean-up after a refused version, and builds and deployments that
// fail.
#include <gtest/gtest.h>

#include <csignal>

#include "deploy_env.hpp"

namespace {

using e2e::DeployTest;

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Quickdeploy : public DeployTest {};

// The one quickdeploy that sees the lifecycle's intermediate states: each step lasts a second, so
// that the first poll of each wait finds the step not done yet and the next comes after the
// client's pause. The other tests take the emulator's --delay 0, where the first poll finds the
// final state.
TEST_F(Quickdeploy, FromTagWaitsThroughTheLifecycleAndPrintsTheEndpoints) {
    StartSim("1");
    auto r = Run({"quickdeploy", "--name", "demo", "--tag", "user/repo:1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    // The status lines depend on timing; the steps and their order do not.
    const std::vector<std::string> steps = {
        "Application demo created successfully\n"
        "Version latest created successfully\n"
        "Waiting for version to be 'Ready'...\n\tStatus: ",
        "Setting active version to 'latest' for application 'demo'\n"
        "Application 'demo' has active version 'latest'\n"
        "Waiting for application status to be 'Running'...\n\tStatus: ",
        "Waiting for application endpoints to become ready...\n",
        "Application endpoints retrieved\n\n"
        "Your VRX application is now ready, follow the link below\n"
        "\thttps://demo.vrx-sim.localhost/\n\n"
        "To delete, run:\n\t vrx-client application delete --name demo\n\n"};
    EXPECT_EQ(r.out.rfind(steps[0], 0), 0u) << r.out;
    std::size_t at = 0;
    for (const std::string& step : steps) {
        at = r.out.find(step, at);
        ASSERT_NE(at, std::string::npos) << step << "\n---\n" << r.out;
    }

    // The version is the application's built version "latest".
    auto read = Run({"version", "read", "--application", "demo", "--name", "latest"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "\"status\": \"Ready\"")) << read.out;
    EXPECT_TRUE(Has(read.out, "\"containerTag\": \"user/repo:1\"")) << read.out;
}

TEST_F(Quickdeploy, FromArchiveUploadsWithAProgressBarUnderAGeneratedName) {
    StartSim("0");
    const std::string archive = Archive(300 * 1024);
    auto r = Run({"quickdeploy", "--archive", archive});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    ASSERT_EQ(r.out.rfind("Application qd-", 0), 0u) << r.out;
    const std::string name = r.out.substr(12, 13);
    EXPECT_TRUE(Has(r.out, "Application " + name +
                               " created successfully\n"
                               "Version latest created successfully\n"
                               "Uploading file " +
                               archive +
                               "\nFile upload complete\n"
                               "Waiting for version to be 'Ready'...\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "\thttps://" + name + ".vrx-sim.localhost/\n")) << r.out;
    // The progress bar ends in its final frame and a line break.
    EXPECT_TRUE(Has(r.err, "100%")) << r.err;
    EXPECT_EQ(r.err.back(), '\n');

    auto read = Run({"version", "read", "--application", name, "--name", "latest"});
    EXPECT_EQ(read.status, 0) << read.err;
    EXPECT_TRUE(Has(read.out, "\"size\": 307200")) << read.out;
    EXPECT_TRUE(Has(read.out, "\"type\": \"blob\"")) << read.out;
}

TEST_F(Quickdeploy, RefusedVersionDeletesTheApplication) {
    StartSim("0", {"--fail", "POST:v1/application/*/v1/versions:409:1"});
    auto r = Run({"quickdeploy", "--name", "demo", "--tag", "user/repo:1"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out.rfind("Application demo created successfully\n"
                          "Failed to create version 'latest' for quickdeploy application demo\n{\n",
                          0),
              0u)
        << r.out;
    EXPECT_TRUE(Has(r.out, "\t\"statusCode\": 409,\n")) << r.out;
    const std::string tail = "}\nCleaning up quickdeploy application demo...\nCleanup complete\n";
    ASSERT_GE(r.out.size(), tail.size());
    EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail) << r.out;

    // The application is gone: a fresh deploy under the same name succeeds.
    auto again = Run({"quickdeploy", "--name", "demo", "--tag", "user/repo:1"});
    EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST_F(Quickdeploy, FailedBuildAndFailedDeploymentEndTheRun) {
    StartSim("0");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"--name", "built", "--tag", "user/fail-build:1"},
         "Error: waiting for version failed with status: BuildFailed\n"
         "The deploy did not complete. Quickdeploy application built and its version 'latest' "
         "were created; the version did not become ready and is not active.\n"
         "To remove it, run:\n\t vrx-client application delete --name built\n"},
        {{"--name", "app-fail-deploy", "--tag", "user/repo:1"},
         "Error: waiting for VRX application version failed with status: DeployFailed\n"
         "The deploy did not complete. Quickdeploy application app-fail-deploy has its version "
         "'latest' active, but it did not come to run.\n"
         "To remove it, run:\n\t vrx-client application delete --name app-fail-deploy\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"quickdeploy"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        auto r = Run(args);
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_EQ(r.err, c.err) << r.out;
        EXPECT_FALSE(Has(r.out, "Application endpoints retrieved")) << r.out;
    }
}

// A deploy that gives up says what it left, under the name it generated: that name is otherwise
// only in the first line of standard output.
TEST_F(Quickdeploy, TimeoutLimitsTheWaitsAndSaysWhatIsLeft) {
    StartSim("30");
    auto r = Run({"quickdeploy", "--tag", "user/repo:1", "--timeout", "1"});
    EXPECT_EQ(r.status, 1);
    ASSERT_EQ(r.out.rfind("Application qd-", 0), 0u) << r.out;
    const std::string name = r.out.substr(12, 13);
    EXPECT_EQ(r.err,
              "Error: timed out waiting for version\n"
              "The deploy did not complete. Quickdeploy application " +
                  name +
                  " and its version 'latest' were created; the version did not become "
                  "ready and is not active.\n"
                  "To remove it, run:\n\t vrx-client application delete --name " +
                  name + "\n");
    EXPECT_TRUE(Has(r.out, "Waiting for version to be 'Ready'...\n\tStatus: Pending...\n"))
        << r.out;
}

TEST_F(Quickdeploy, DryRunSendsNothingButTheTemplateFetches) {
    StartSim("0");
    auto r = Run({"quickdeploy", "--dry-run", "--name", "demo", "--archive", "/nonexistent.zip"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "\"file\": \"/nonexistent.zip\"")) << r.out;
    // Nothing was created.
    auto list = Run({"version", "list", "--application", "demo"});
    EXPECT_EQ(list.status, 1);
    EXPECT_TRUE(Has(list.out, "\"statusCode\": 404")) << list.out;
}

TEST_F(Quickdeploy, FailedPollIsReportedAndTheHintsTargetTheChosenServer) {
    StartSim("0", {"--fail", "GET:v1/application/*/v1/versions/latest:503:1"});
    auto r = Run({"quickdeploy", "--name", "demo", "--tag", "user/repo:1", "--server", "local"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "Warning: poll failed, trying again: 503 Service Unavailable\n");
    EXPECT_TRUE(Has(r.out,
                    "To delete, run:\n\t vrx-client application delete --name demo "
                    "--server local\n\n"))
        << r.out;
}

TEST_F(Quickdeploy, ApplicationGoneEndsTheWaitAtOnceWithItsRecord) {
    StartSim("0", {"--fail", "GET:v1/application/demo:410"});
    auto r = Run({"quickdeploy", "--name", "demo", "--tag", "user/repo:1", "--timeout", "0"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(r.err,
              "The deploy did not complete. Quickdeploy application demo has its version "
              "'latest' active, but it did not come to run.\n"
              "To remove it, run:\n\t vrx-client application delete --name demo\n");
    EXPECT_TRUE(Has(r.out, "Waiting for application status to be 'Running'...\n{\n")) << r.out;
    EXPECT_TRUE(Has(r.out, "\t\"endpoint\": \"" + sim->Url() +
                               "/api/v1/application/demo\",\n"
                               "\t\"statusCode\": 410,\n"))
        << r.out;
}

TEST_F(Quickdeploy, MissingArchiveCreatesNothing) {
    StartSim("0");
    const std::string missing = (home / "typo.zip").string();
    auto r = Run({"quickdeploy", "--name", "demo", "--archive", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Error: open " + missing + ": no such file or directory\n");
    auto read = Run({"application", "read", "--name", "demo"});
    EXPECT_EQ(read.status, 1);
    EXPECT_TRUE(Has(read.out, "\"statusCode\": 404")) << read.out;
}

// A run ended by a signal midway says on standard error what it left on the server and how to
// remove it, then dies of that signal. Its status lines reached the pipe as they were printed
// (they are read here while the run goes on).
TEST_F(Quickdeploy, AnInterruptedRunSaysWhatItLeftAndDiesOfTheSignal) {
    StartSim("3");
    const std::string archive = Archive(64 * 1024);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(sig);
        const std::string errFile = (home / "err.txt").string();
        std::vector<std::string> argv = {
            "/bin/sh",       "-c",          "exec \"$0\" \"$@\" 2>\"$ERR_FILE\"",
            VRX_CLIENT_PATH, "quickdeploy", "--archive",
            archive};
        auto opts = Options();
        opts.env["ERR_FILE"] = errFile;
        testsupport::Background run(argv, opts);
        const std::string first = run.ReadLine();
        ASSERT_EQ(first.rfind("Application qd-", 0), 0u) << first;
        const std::string name = first.substr(12, 13);
        std::string line;
        do {
            line = run.ReadLine();
        } while (!line.empty() && line != "Waiting for version to be 'Ready'...");
        ASSERT_EQ(line, "Waiting for version to be 'Ready'...");
        EXPECT_EQ(run.Stop(sig), 128 + sig);
        const std::string err = testsupport::ReadFile(errFile);
        EXPECT_TRUE(Has(err, "100%")) << err;  // the bar's final frame came first
        const std::string report =
            "Interrupted. Quickdeploy application " + name +
            " and its version 'latest' were created; the version is being built and is not "
            "active yet.\nTo remove it, run:\n\t vrx-client application delete --name " +
            name + "\n";
        ASSERT_GE(err.size(), report.size());
        EXPECT_EQ(err.substr(err.size() - report.size()), report) << err;
    }
}

}  // namespace
