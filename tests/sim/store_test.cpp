/*
 * Tests the in-memory Store of applications and versions, whose statuses move forward in fixed
 * steps of time. The fixture builds the Store with a step length and a clock lambda that returns
 * now_, so Advance alone moves time. Each Store call returns an HTTP status and a JSON body.
 * Status checks read the body's "status" member, and the test values show each status worked out
 * from the time passed. Names are normalised on both create and lookup. The words fail-build and
 * fail-deploy in names or tags pick the failing paths.
 */
#include "sim/store.hpp"

#include <gtest/gtest.h>

#include "sim/names.hpp"

namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// A store whose clock the test moves by hand.
class StoreTest : public ::testing::Test {
  protected:
    // One step is one second, so the status traces below count in whole seconds.
    static constexpr milliseconds kStep{1000};

    // A fixed starting instant; declared before store_ so it is set before the clock lambda is
    // first called.
    sim::Clock::time_point now_ = sim::Clock::time_point() + std::chrono::hours(1);
    // The lambda captures this, so each Store call reads the current now_ rather than a copy.
    sim::Store store_{kStep, [this] { return now_; }};

    void Advance(milliseconds d) { now_ += d; }

    // A failing ASSERT here ends only the helper, not the calling test.
    void CreateApp(const std::string& name, json extra = json::object()) {
        extra["name"] = name;
        ASSERT_EQ(store_.CreateApplication(extra).status, 201);
    }
    void CreateImageVersion(const std::string& app, const std::string& name,
                            const std::string& tag = "repo/image:1") {
        json doc = {{"name", name},
                    {"buildOptions", {{"input", {{"type", "imageTag"}, {"containerTag", tag}}}}}};
        auto r = store_.CreateVersion(app, doc);
        ASSERT_EQ(r.status, 201) << r.body.dump();
    }
    void CreateBlobVersion(const std::string& app, const std::string& name) {
        json doc = {{"name", name}, {"buildOptions", {{"input", {{"type", "blob"}}}}}};
        ASSERT_EQ(store_.CreateVersion(app, doc).status, 201);
    }
    // Activation goes through the public patch path, so it is subject to the same patch rules
    // tested in PatchRules.
    void Activate(const std::string& app, const std::string& version) {
        json patch =
            json::array({{{"op", "replace"}, {"path", "/activeVersion"}, {"value", version}}});
        auto r = store_.PatchApplication(app, patch);
        ASSERT_EQ(r.status, 200) << r.body.dump();
    }
    std::string VersionStatus(const std::string& app, const std::string& v) {
        return store_.GetVersion(app, v).body.value("status", "<none>");
    }
    std::string AppStatus(const std::string& app) {
        return store_.GetApplication(app).body.value("status", "<none>");
    }
    json Info(const std::string& app) { return store_.ActiveVersionInfo(app).body; }
};

TEST(Names, Normalize) {
    EXPECT_EQ(sim::NormalizeName("Demo"), "demo");
    // Letters are lowercased, and the space, '_' and '.' each become '-'.
    EXPECT_EQ(sim::NormalizeName("My App_1.v2"), "my-app-1-v2");
    EXPECT_EQ(sim::NormalizeName("qd-0a9z"), "qd-0a9z");
    EXPECT_EQ(sim::NormalizeName("caf\xc3\xa9"), "caf-");  // one character, one dash
    EXPECT_EQ(sim::NormalizeName(""), "");
}

// Pending at creation, Building after 1000 ms, still Building at 1999 ms, and Ready at exactly
// 2000 ms, so each step boundary is reached when the full step has passed.
TEST_F(StoreTest, ImageVersionBuildsStepByStep) {
    CreateApp("demo");
    CreateImageVersion("demo", "v1");
    EXPECT_EQ(VersionStatus("demo", "v1"), "Pending");
    Advance(kStep);
    EXPECT_EQ(VersionStatus("demo", "v1"), "Building");
    Advance(kStep - milliseconds(1));
    EXPECT_EQ(VersionStatus("demo", "v1"), "Building");
    Advance(milliseconds(1));
    EXPECT_EQ(VersionStatus("demo", "v1"), "Ready");
}

// "fail-build" in either the version name or the container tag ends the build as BuildFailed after
// the usual two steps.
TEST_F(StoreTest, FailBuildByNameOrTag) {
    CreateApp("demo");
    CreateImageVersion("demo", "v-fail-build");
    CreateImageVersion("demo", "v2", "repo/fail-build:1");
    Advance(2 * kStep);
    EXPECT_EQ(VersionStatus("demo", "v-fail-build"), "BuildFailed");
    EXPECT_EQ(VersionStatus("demo", "v2"), "BuildFailed");
}

// A blob version does not advance with time until its archive arrives. CheckUpload returning
// nothing means the upload may go ahead. FinishUpload records the archive and restarts the version
// at Pending, and it is Ready two steps later.
TEST_F(StoreTest, BlobVersionWaitsForItsArchive) {
    CreateApp("demo");
    CreateBlobVersion("demo", "latest");
    Advance(10 * kStep);
    EXPECT_EQ(VersionStatus("demo", "latest"), "AwaitingUpload");
    ASSERT_EQ(store_.CheckUpload("demo", "latest"), std::nullopt);
    auto r = store_.FinishUpload("demo", "latest", {"app.zip", 3, "abc"});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["archive"], json::parse(R"({"fileName":"app.zip","size":3,"sha256":"abc"})"));
    EXPECT_EQ(VersionStatus("demo", "latest"), "Pending");
    Advance(2 * kStep);
    EXPECT_EQ(VersionStatus("demo", "latest"), "Ready");
    // One archive per version.
    auto again = store_.CheckUpload("demo", "latest");
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 409);
}

// 404 for an unknown application or version; an image version takes no archive, so both the check
// and the finish answer 409.
TEST_F(StoreTest, UploadRefusals) {
    CreateApp("demo");
    CreateImageVersion("demo", "img");
    EXPECT_EQ(store_.CheckUpload("nope", "img")->status, 404);
    EXPECT_EQ(store_.CheckUpload("demo", "nope")->status, 404);
    EXPECT_EQ(store_.CheckUpload("demo", "img")->status, 409);
    EXPECT_EQ(store_.FinishUpload("demo", "img", {}).status, 409);
}

// With no active version the application is Created, and it waits while the version builds. It is
// Deploying from 2 s, when the version becomes Ready, and Running from 3 s. The URLs stay empty
// until Running and are built from the application name.
TEST_F(StoreTest, ApplicationRunsOnceItsActiveVersionIsReady) {
    CreateApp("demo");
    EXPECT_EQ(AppStatus("demo"), "Created");
    CreateImageVersion("demo", "v1");
    Activate("demo", "v1");
    EXPECT_EQ(AppStatus("demo"), "WaitingForVersion");
    EXPECT_EQ(Info("demo")["httpServer"]["urls"], json::array());
    Advance(2 * kStep);  // version ready
    EXPECT_EQ(AppStatus("demo"), "Deploying");
    EXPECT_EQ(Info("demo")["httpServer"]["urls"], json::array());
    Advance(kStep);
    EXPECT_EQ(AppStatus("demo"), "Running");
    json info = Info("demo");
    EXPECT_EQ(info["name"], "demo");
    EXPECT_EQ(info["activeVersion"], "v1");
    EXPECT_EQ(info["status"], "Running");
    EXPECT_EQ(info["httpServer"]["urls"], json::array({"https://demo.vrx-sim.localhost/"}));
    EXPECT_EQ(info["signallingServer"]["urls"],
              json::array({"wss://demo.vrx-sim.localhost/signalling"}));
}

// The deploy step counts from activation, not from when the version became Ready: Deploying at
// activation, Running one step later.
TEST_F(StoreTest, ActivatingAReadyVersionStillDeploysForOneStep) {
    CreateApp("demo");
    CreateImageVersion("demo", "v1");
    Advance(5 * kStep);
    Activate("demo", "v1");
    EXPECT_EQ(AppStatus("demo"), "Deploying");
    Advance(kStep);
    EXPECT_EQ(AppStatus("demo"), "Running");
    // Switching to another version starts over.
    CreateImageVersion("demo", "v2");
    Activate("demo", "v2");
    EXPECT_EQ(AppStatus("demo"), "WaitingForVersion");
}

// A failed build of the active version shows as VersionFailed. "fail-deploy" in the application
// name gives DeployFailed after the three steps, with no URLs.
TEST_F(StoreTest, FailuresShowInTheApplicationStatus) {
    CreateApp("broken");
    CreateImageVersion("broken", "fail-build");
    Activate("broken", "fail-build");
    Advance(2 * kStep);
    EXPECT_EQ(AppStatus("broken"), "VersionFailed");

    CreateApp("x-fail-deploy");
    CreateImageVersion("x-fail-deploy", "v1");
    Activate("x-fail-deploy", "v1");
    Advance(3 * kStep);
    EXPECT_EQ(AppStatus("x-fail-deploy"), "DeployFailed");
    EXPECT_EQ(Info("x-fail-deploy")["httpServer"]["urls"], json::array());
}

TEST_F(StoreTest, EndpointsFollowTheVersionAndDomain) {
    // A customDomainName replaces the default host in the signalling URL, while the name part
    // stays the application's.
    CreateApp("demo", {{"signallingServer", {{"customDomainName", "example.org"}}}});
    json doc = {{"name", "v1"},
                {"buildOptions", {{"input", {{"type", "imageTag"}, {"containerTag", "r/i:1"}}}}},
                {"httpServer", {{"enable", false}}}};
    ASSERT_EQ(store_.CreateVersion("demo", doc).status, 201);
    Activate("demo", "v1");
    Advance(3 * kStep);
    json info = Info("demo");
    EXPECT_EQ(info["httpServer"]["enabled"], false);
    EXPECT_EQ(info["httpServer"]["urls"], json::array());
    EXPECT_EQ(info["signallingServer"]["urls"], json::array({"wss://demo.example.org/signalling"}));
}

// With a zero step every status is final at once: the version is Ready on creation, the
// application Running, and an unforced delete answers Deleted and removes it immediately.
TEST_F(StoreTest, ZeroStepIsInstant) {
    sim::Store instant(milliseconds(0), [this] { return now_; });
    ASSERT_EQ(instant.CreateApplication({{"name", "demo"}, {"activeVersion", "v1"}}).status, 201);
    json v = {{"name", "v1"},
              {"buildOptions", {{"input", {{"type", "imageTag"}, {"containerTag", "r/i:1"}}}}}};
    EXPECT_EQ(instant.CreateVersion("demo", v).body["status"], "Ready");
    EXPECT_EQ(instant.GetApplication("demo").body["status"], "Running");
    EXPECT_EQ(instant.DeleteApplication("demo", false).body["status"], "Deleted");
    EXPECT_EQ(instant.GetApplication("demo").status, 404);
}

TEST_F(StoreTest, NamesAreNormalisedAndLookedUpThatWay) {
    // "My App" is stored as "my-app", so any spelling that normalises the same way collides with
    // it or finds it.
    auto r = store_.CreateApplication({{"name", "My App"}});
    ASSERT_EQ(r.status, 201);
    EXPECT_EQ(r.body["name"], "my-app");
    EXPECT_EQ(store_.CreateApplication({{"name", "my-app"}}).status, 409);
    EXPECT_EQ(store_.CreateApplication({{"name", "MY_APP"}}).status, 409);
    EXPECT_EQ(store_.GetApplication("My App").status, 200);
    EXPECT_EQ(store_.GetApplication("other").status, 404);
}

TEST_F(StoreTest, ApplicationDocumentsAreValidated) {
    // A document must be an object with a non-empty string name of at most 63 characters, and
    // activeVersion, when present, must be a string. Create and Replace refuse the same documents.
    const json bad[] = {
        json::array(),
        json("demo"),
        json::object(),
        {{"name", 5}},
        {{"name", ""}},
        {{"name", std::string(64, 'a')}},
        {{"name", "ok"}, {"activeVersion", 3}},
    };
    for (const auto& doc : bad) {
        EXPECT_EQ(store_.CreateApplication(doc).status, 400) << doc.dump();
        EXPECT_EQ(store_.ReplaceApplication(doc).status, 400) << doc.dump();
    }
    EXPECT_EQ(store_.CreateApplication({{"name", std::string(63, 'a')}}).status, 201);
}

TEST_F(StoreTest, ReplaceKeepsVersionsAndNeedsTheApplication) {
    EXPECT_EQ(store_.ReplaceApplication({{"name", "demo"}}).status, 404);
    CreateApp("demo", {{"resources", {{"cpu", "4"}}}});
    CreateImageVersion("demo", "v1");
    // "Demo" finds the application "demo". The posted status is ignored, an extra member is kept,
    // and resources drops back to the template default.
    auto r = store_.ReplaceApplication({{"name", "Demo"}, {"status", "Bogus"}, {"extra", 1}});
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["extra"], 1);
    // The old document is gone; what the new one leaves out has the template's defaults.
    EXPECT_EQ(r.body["resources"]["cpu"], "1");
    EXPECT_EQ(r.body["status"], "Created");  // a posted status is the server's, not the client's
    EXPECT_EQ(store_.ListVersions("demo").body.size(), 1u);
}

TEST_F(StoreTest, PatchRules) {
    CreateApp("demo", {{"resources", {{"cpu", "1"}}}});
    // Each call patches the same application, so every case below starts from the state left by
    // the accepted patch.
    auto patch = [&](const char* text) {
        return store_.PatchApplication("demo", json::parse(text));
    };
    auto ok = patch(R"([{"op":"replace","path":"/resources/cpu","value":"2"},
                        {"op":"replace","path":"/resources/memory","value":"4Gi"}])");
    ASSERT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body["resources"], json::parse(R"({"cpu":"2","memory":"4Gi"})"));
    // The name may be given again only in a spelling that normalises to the current name.
    EXPECT_EQ(patch(R"([{"op":"replace","path":"/name","value":"other"}])").status, 400);
    EXPECT_EQ(patch(R"([{"op":"replace","path":"/name","value":"DEMO"}])").status, 200);
    EXPECT_EQ(patch(R"([{"op":"replace","path":"/activeVersion","value":7}])").status, 400);
    // Only replace operations are taken, and a path whose parent is missing is refused as well.
    EXPECT_EQ(patch(R"([{"op":"remove","path":"/resources"}])").status, 400);
    EXPECT_EQ(patch(R"([{"op":"replace","path":"/nowhere/x","value":1}])").status, 400);
    EXPECT_EQ(store_.PatchApplication("nope", json::array()).status, 404);
    // Refused patches changed nothing.
    EXPECT_EQ(store_.GetApplication("demo").body["resources"],
              json::parse(R"({"cpu":"2","memory":"4Gi"})"));
}

// An unforced delete leaves the application Deleting for one step, and during it a create or patch
// of that name answers 409. A forced delete removes it at once. After the step the name is free
// again.
TEST_F(StoreTest, UnforcedDeleteTakesAStep) {
    CreateApp("a");
    CreateApp("b");
    EXPECT_EQ(store_.DeleteApplication("a", false).body["status"], "Deleting");
    EXPECT_EQ(AppStatus("a"), "Deleting");
    EXPECT_EQ(store_.CreateApplication({{"name", "a"}}).status, 409);
    EXPECT_EQ(store_.PatchApplication("a", json::array()).status, 409);
    EXPECT_EQ(store_.DeleteApplication("b", true).body["status"], "Deleted");
    EXPECT_EQ(store_.GetApplication("b").status, 404);
    Advance(kStep);
    EXPECT_EQ(store_.GetApplication("a").status, 404);
    EXPECT_EQ(store_.DeleteApplication("a", false).status, 404);
    EXPECT_EQ(store_.CreateApplication({{"name", "a"}}).status, 201);
}

TEST_F(StoreTest, DeleteAllApplications) {
    CreateApp("a");
    CreateApp("b");
    auto r = store_.DeleteAllApplications(true);
    ASSERT_EQ(r.status, 200);
    // The summary lists every application deleted, here in name order, with a forced delete
    // reporting Deleted.
    EXPECT_EQ(r.body, json::parse(R"([{"name":"a","status":"Deleted"},
                                      {"name":"b","status":"Deleted"}])"));
    EXPECT_EQ(store_.ListApplications().body, json::array());
    // With nothing left, even an unforced delete-all answers an empty array.
    EXPECT_EQ(store_.DeleteAllApplications(false).body, json::array());
}

TEST_F(StoreTest, VersionRules) {
    // Includes registry credentials so the masking of the password can be checked.
    json tagged = {{"name", "v1"},
                   {"buildOptions",
                    {{"input", {{"type", "imageTag"}, {"containerTag", "r/i:1"}}},
                     {"credentials", {{"username", "u"}, {"password", "hunter2"}}}}}};
    EXPECT_EQ(store_.CreateVersion("nope", tagged).status, 404);
    CreateApp("demo");
    auto created = store_.CreateVersion("demo", tagged);
    ASSERT_EQ(created.status, 201);
    EXPECT_EQ(store_.CreateVersion("demo", tagged).status, 409);
    // The registry password is kept but never handed back.
    EXPECT_EQ(created.body["buildOptions"]["credentials"]["password"], "********");
    EXPECT_EQ(store_.GetVersion("demo", "V1").body["buildOptions"]["credentials"]["password"],
              "********");
    EXPECT_EQ(created.body.dump().find("hunter2"), std::string::npos);

    // Refused: a non-object, no buildOptions, an unknown input type, an imageTag with a missing or
    // empty containerTag, and a version with no name.
    const json bad[] = {
        json::array(),
        {{"name", "x"}},
        {{"name", "x"}, {"buildOptions", {{"input", {{"type", "zip"}}}}}},
        {{"name", "x"}, {"buildOptions", {{"input", {{"type", "imageTag"}}}}}},
        {{"name", "x"},
         {"buildOptions", {{"input", {{"type", "imageTag"}, {"containerTag", ""}}}}}},
        {{"buildOptions", {{"input", {{"type", "blob"}}}}}},
    };
    for (const auto& doc : bad) EXPECT_EQ(store_.CreateVersion("demo", doc).status, 400) << doc;

    EXPECT_EQ(store_.GetVersion("demo", "nope").status, 404);
    EXPECT_EQ(store_.GetVersion("nope", "v1").status, 404);
    CreateImageVersion("demo", "v2");
    EXPECT_EQ(store_.ListVersions("demo").body.size(), 2u);
    EXPECT_EQ(store_.DeleteVersion("demo", "v1").status, 200);
    EXPECT_EQ(store_.DeleteVersion("demo", "v1").status, 404);
    // Only v2 remains after v1 was deleted, so the summary lists just that version.
    EXPECT_EQ(store_.DeleteAllVersions("demo").body,
              json::parse(R"([{"name":"v2","status":"Deleted"}])"));
    EXPECT_EQ(store_.ListVersions("demo").body, json::array());
    EXPECT_EQ(store_.DeleteAllVersions("nope").status, 404);
    EXPECT_EQ(store_.ListVersions("nope").status, 404);
}

TEST_F(StoreTest, ErrorBodiesHaveNoStatusMember) {
    auto r = store_.GetVersion("nope", "v1");
    EXPECT_EQ(r.status, 404);
    EXPECT_FALSE(r.body.contains("status"));
    EXPECT_EQ(r.body["code"], 404);
    EXPECT_TRUE(r.body["message"].is_string());
}

}  // namespace
