// The version requests, the version wait through the flags, and the archive upload's request,
// against a fake HTTP client.
#include "rest/version.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/config.hpp"
#include "fake_http.hpp"
#include "process.hpp"
#include "registry.hpp"
#include "requests_from_flags.hpp"
#include "rest/upload.hpp"
#include "util/clock.hpp"

namespace {

using fromflags::ErrorOf;
using ::testing::HasSubstr;
using ::testing::Not;

// The body the fake server returns for the version template; its empty fields are the ones the
// create flags fill in, and "n":1.0 shows how a number's written form comes back in the payload.
constexpr const char* kTemplate =
    R"({"name":"","buildOptions":{"input":{"type":"imageTag","containerTag":""},)"
    R"("credentials":{"password":""}},"httpServer":{"enable":true},"n":1.0})";

// Builds version requests from parsed flags against a two-server registry and a fake HTTP client.
// No request reaches a network.
class VersionRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        // The registry has two servers, main (the default) and other. The endpoint tests expect
        // the addresses shown here.
        testsupport::WriteFile(dir / "config.yaml",
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: key-main-0001\n"
                               "    - name: other\n      address: http://other.test\n"
                               "      access_key: key-other-0002\n");
        // LoadRegistry fills both the registry and env. ASSERT_NO_FATAL_FAILURE stops SetUp if
        // loading failed, so no test runs on a half-loaded env.
        ASSERT_NO_FATAL_FAILURE(
            testsupport::LoadRegistry((dir / "config.yaml").string(), registry, env));
        // These flags mirror the command's flags. Tests that only use a few of them build their
        // own FlagSet instead.
        fs.Bool("dry-run", "d", false, "");
        fs.Bool("all-servers", "", false, "");
        fs.String("server", "", "", "");
        fs.String("application", "a", "", "");
        fs.String("name", "n", "", "");
        fs.String("filepath", "f", "", "");
        fs.String("archive", "", "", "");
        fs.String("tag", "", "", "");
        fs.String("type", "", "imageTag", "");
        fs.String("password", "", "", "");
        fs.Bool("disable-http-server", "", false, "");
        fs.Bool("delete-all", "", false, "");
        fs.Int64("timeout", "", 1, "");
        // Any create that does not use --filepath fetches the template with this GET. The request
        // count then tells whether the template was fetched.
        http.Allow("GET", "/api/v1/skeleton/version", 200, kTemplate);
        env.client = &http;
        env.clock = &clock;
    }

    // The default server of the fixture's registry, as a command without --server targets it.
    rest::Target Default() const { return rest::Target{std::nullopt, false, false, &registry}; }

    // Because an ASSERT inside a void helper leaves only the helper, a failed parse is reported
    // here but the calling test keeps running.
    void Parse(const std::vector<std::string>& args) {
        auto r = fs.Parse(args);
        ASSERT_TRUE(r.ok()) << r.error().message;
    }

    // Writes the file into the per-test temporary directory and returns its full path, for use as
    // a flag value.
    std::string File(const std::string& name, const std::string& content) {
        testsupport::WriteFile(dir / name, content);
        return (dir / name).string();
    }

    testsupport::TempDir dir;
    testsupport::FakeHttp http;
    util::ManualClock clock;
    config::Configuration registry;
    rest::Env env;
    cli::FlagSet fs;
    // The sinks for command output (out) and warnings (err). The upload builders write to err, and
    // rest::Call prints its summary to out.
    std::ostringstream out, err;
};

TEST_F(VersionRequests, CreatePostsThePatchedTemplateToTheDoubledVersionsPath) {
    Parse({"--application", "My App", "--name", "V1", "--tag", "user/repo:tag",
           "--disable-http-server=false", "--password", "s3cret"});
    rest::Request req = fromflags::VersionCreate(fs, env).value();
    // The template is fetched from the default server before the request is built, so a create
    // costs one GET even before it is sent.
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].url, "http://main.test/api/v1/skeleton/version");
    EXPECT_EQ(req.HttpMethod, "POST");
    // The application name is percent-encoded ("My App" becomes My%20App). The path repeats v1:
    // /api/v1/application/<app>/v1/versions.
    EXPECT_EQ(req.URL, "http://main.test/api/v1/application/My%20App/v1/versions");
    // The payload comes back with its keys in sorted order, --name lowercased ("V1" becomes "v1"),
    // and the template's 1.0 kept as written.
    EXPECT_EQ(req.Payload, R"({"buildOptions":{"credentials":{"password":"s3cret"},)"
                           R"("input":{"containerTag":"user/repo:tag","type":"imageTag"}},)"
                           R"("httpServer":{"enable":false},"n":1.0,"name":"v1"})");
}

TEST_F(VersionRequests, CreateUnderDryRunStillFetchesTheTemplate) {
    Parse({"-a", "demo", "--name", "v1", "--type", "blob", "--dry-run"});
    rest::Request req = fromflags::VersionCreate(fs, env).value();
    // Dry run does not skip the template fetch: exactly one request still appears, and the --type
    // value is patched in.
    EXPECT_EQ(http.Requests().size(), 1u);
    EXPECT_TRUE(req.IsDryRun);
    EXPECT_THAT(req.Payload, HasSubstr(R"("type":"blob")"));
}

TEST_F(VersionRequests, CreateFromAFileUsesTheFileAsBase) {
    std::string path =
        File("v.json", R"({"name": "FromFile", "x": 1e2, "buildOptions": {"input": {}}})");
    Parse({"-a", "demo", "--filepath", path, "--tag", "t"});
    rest::Request req = fromflags::VersionCreate(fs, env).value();
    // With --filepath the file replaces the template, so no request is made; "x":1e2 also keeps
    // its written form.
    EXPECT_TRUE(http.Requests().empty());
    EXPECT_EQ(req.Payload,
              R"({"buildOptions":{"input":{"containerTag":"t"}},"name":"FromFile","x":1e2})");

    // A field whose parent the file lacks cannot be set.
    std::string bare = File("bare.json", R"({"name": "x"})");
    // Only --filepath is given here. The error names containerTag, which shows that --tag t from
    // the earlier parse still applies to fs.
    Parse({"--filepath", bare});
    EXPECT_EQ(ErrorOf(fromflags::VersionCreate(fs, env)),
              "file " + bare +
                  ": replace operation does not apply: doc is missing path: "
                  "/buildOptions/input/containerTag: missing value");
}

// Delete, read and list map to method and URL without a body. Version names are lowercased only
// when they come from --name.
TEST_F(VersionRequests, EndpointsOfDeleteReadAndList) {
    struct Case {
        std::vector<std::string> args;
        std::function<util::Result<rest::Request>(const cli::FlagSet&, const rest::Env&)> build;
        std::string method, url;
    };
    // The member is spelled "NAME". Read still finds it, so member names match without regard to
    // case, and the value "Keep-Case" is not lowercased.
    const std::string named = File("named.json", R"({"NAME": "Keep-Case"})");
    // --delete-all switches delete to the versionsAll endpoint whatever --name says. An explicit
    // =false returns to the single-version path.
    const Case cases[] = {
        {{"-a", "demo", "--name", "V2"},
         fromflags::VersionDelete,
         "DELETE",
         "http://main.test/api/v1/application/demo/v1/versions/v2"},
        {{"-a", "demo", "--name", "v2", "--delete-all"},
         fromflags::VersionDelete,
         "DELETE",
         "http://main.test/api/v1/application/demo/v1/versionsAll"},
        {{"-a", "demo", "--name", "v2", "--delete-all=false"},
         fromflags::VersionDelete,
         "DELETE",
         "http://main.test/api/v1/application/demo/v1/versions/v2"},
        {{"-a", "demo", "--name", "V1"},
         fromflags::VersionRead,
         "GET",
         "http://main.test/api/v1/application/demo/v1/versions/v1"},
        {{"-a", "demo", "--filepath", named},
         fromflags::VersionRead,
         "GET",
         "http://main.test/api/v1/application/demo/v1/versions/Keep-Case"},
        {{"-a", "demo"},
         fromflags::VersionList,
         "GET",
         "http://main.test/api/v1/application/demo/v1/versions"},
        {{"-a", "demo", "--name", "V2"},
         fromflags::VersionList,
         "GET",
         "http://main.test/api/v1/application/demo/v1/versions/v2"},
        {{"-a", "..", "--name", "a/b", "--server", "other"},
         fromflags::VersionRead,
         "GET",
         "http://other.test/api/v1/application/%2E%2E/v1/versions/a%2Fb"},
    };
    for (const Case& c : cases) {
        // Each case gets a new FlagSet, so values set in one case (such as --delete-all) cannot
        // carry over into the next.
        cli::FlagSet fresh;
        fresh.String("application", "a", "", "");
        fresh.String("name", "n", "", "");
        fresh.String("filepath", "f", "", "");
        fresh.String("server", "", "", "");
        fresh.Bool("delete-all", "", false, "");
        ASSERT_TRUE(fresh.Parse(c.args).ok());
        rest::Request req = c.build(fresh, env).value();
        EXPECT_EQ(req.HttpMethod, c.method) << c.url;
        EXPECT_EQ(req.URL, c.url);
        // None of these methods carries a body.
        EXPECT_EQ(req.Payload, "");
    }
}

// An empty name in an endpoint (".../v1/versions/", "v1/application//...") would address a whole
// collection: every request that names a version, and every one that names the application,
// refuses it before anything is sent. List without a version name lists them all.
TEST_F(VersionRequests, EmptyNamesAreRefusedBeforeAnythingIsSent) {
    const std::string noName = File("noname.json", R"({"other": 1})");
    const std::string emptyApp = "the application name cannot be empty";
    const std::string emptyVersion = "the version name cannot be empty";
    // The text a builder gives when the --filepath file has no usable "name".
    const std::string fileText =
        "file " + noName + " gives no version name: its \"name\" member is missing or empty";
    // Each builder gives the error's text.
    using Build = std::function<std::string(cli::FlagSet&)>;
    const Build del = [this](cli::FlagSet& f) { return ErrorOf(fromflags::VersionDelete(f, env)); };
    const Build read = [this](cli::FlagSet& f) { return ErrorOf(fromflags::VersionRead(f, env)); };
    const Build list = [this](cli::FlagSet& f) { return ErrorOf(fromflags::VersionList(f, env)); };
    // Upload takes err as an extra stream. Its cases pass -d so the nonexistent a.zip is never
    // opened.
    const Build upload = [this](cli::FlagSet& f) {
        return ErrorOf(fromflags::FileUpload(f, env, err));
    };
    const Build create = [this](cli::FlagSet& f) {
        return ErrorOf(fromflags::VersionCreate(f, env));
    };
    struct Case {
        const char* what;
        Build build;
        std::vector<std::string> args;
        std::string want;
    };
    // The application check comes before the version check: the empty-application cases also give
    // a version name. A file without a name fails even when --name v1 is set, so the file takes
    // precedence.
    const Case cases[] = {
        {"delete", del, {"-a", "", "--name", "v1"}, emptyApp},
        {"delete all", del, {"--application=", "--delete-all"}, emptyApp},
        {"read", read, {"-a", "", "--name", "v1"}, emptyApp},
        {"list", list, {"--application="}, emptyApp},
        {"create", create, {"-a", "", "--name", "v1"}, emptyApp},
        {"upload", upload, {"-a", "", "--name", "v1", "--archive", "a.zip", "-d"}, emptyApp},
        {"delete", del, {"-a", "demo", "--name="}, emptyVersion},
        {"delete", del, {"-a", "demo"}, emptyVersion},
        {"read", read, {"-a", "demo", "--name", ""}, emptyVersion},
        {"delete", del, {"-a", "demo", "-f", noName}, fileText},
        {"read", read, {"-a", "demo", "-f", noName, "--name", "v1"}, fileText},
        {"upload", upload, {"-a", "demo", "-f", noName, "--archive", "a.zip", "-d"}, fileText},
    };
    for (const Case& c : cases) {
        cli::FlagSet flags;
        flags.String("application", "a", "", "");
        flags.String("name", "n", "", "");
        flags.String("filepath", "f", "", "");
        flags.String("archive", "", "", "");
        flags.Bool("delete-all", "", false, "");
        flags.Bool("dry-run", "d", false, "");
        ASSERT_TRUE(flags.Parse(c.args).ok());
        EXPECT_EQ(c.build(flags), c.want) << c.what << " " << ::testing::PrintToString(c.args);
    }
    // Create's template GET did not happen either, so the application check runs before any fetch.
    EXPECT_TRUE(http.Requests().empty());

    cli::FlagSet all;
    all.String("application", "a", "", "");
    all.String("name", "n", "", "");
    ASSERT_TRUE(all.Parse({"-a", "demo", "--name="}).ok());
    // Endpoint is the path without the server address. An empty --name on list selects the whole
    // collection instead of an error.
    EXPECT_EQ(fromflags::VersionList(all, env)->Endpoint, "v1/application/demo/v1/versions");
}

TEST_F(VersionRequests, WaitPollsUntilItsLimitOnTheTargetAndNotInADryRun) {
    http.AnswerEach("GET", "/v1/versions/v1", 200, R"({"status":"Building"})");
    // On the fixture's manual clock, polls with 5-second pauses under a 600-second limit make 600
    // / 5 = 120 requests, all of which see "Building".
    rest::WaitOutcome o = rest::WaitForVersion(Default(), "demo", "v1", 600, env, out, out);
    EXPECT_FALSE(o.reached);
    EXPECT_EQ(o.error, "timed out waiting for version");
    EXPECT_EQ(http.Requests().size(), 120u);

    http.ClearRequests();
    // A 30-second limit gives 30 / 5 = 6 polls, sent to the named server's address.
    o = rest::WaitForVersion(rest::Target{"other", false, false, &registry}, "demo", "v1", 30, env,
                             out, out);
    EXPECT_FALSE(o.reached);
    ASSERT_EQ(http.Requests().size(), 6u);
    EXPECT_EQ(http.Requests()[0].url, "http://other.test/api/v1/application/demo/v1/versions/v1");

    http.ClearRequests();
    // A target with its second flag set is reported reached without any request.
    EXPECT_TRUE(rest::WaitForVersion(rest::Target{std::nullopt, true, false, &registry}, "demo",
                                     "v1", 30, env, out, out)
                    .reached);
    EXPECT_TRUE(http.Requests().empty());

    // A server that is not registered, or no application, ends the wait before any poll.
    EXPECT_EQ(rest::WaitForVersion(rest::Target{"nope", false, false, &registry}, "demo", "v1", 30,
                                   env, out, out)
                  .error,
              "unable to find server: nope");
    // An unknown server and an empty application both give their error before the first poll, so
    // the request list stays empty.
    EXPECT_EQ(rest::WaitForVersion(Default(), "", "v1", 30, env, out, out).error,
              "the application name cannot be empty");
    EXPECT_TRUE(http.Requests().empty());
}

TEST_F(VersionRequests, UploadDryRunShowsThePathAndTouchesNoFile) {
    Parse({"-a", "demo", "--name", "v1", "--archive", "no/such \"dir\"/app.zip", "-d"});
    // A dry-run upload does not open the archive. The path does not exist, yet the request builds
    // and nothing is written to err.
    rest::Request req = fromflags::FileUpload(fs, env, err).value();
    EXPECT_EQ(req.URL, "http://main.test/api/v1/application/demo/v1/versions/v1");
    // The JSON payload carries only the archive path, with its quotes escaped.
    EXPECT_EQ(req.Payload, R"({"file":"no/such \"dir\"/app.zip"})");
    EXPECT_EQ(err.str(), "");
    EXPECT_EQ(*req.Http.GetHeader("Content-Type"), "application/json");
}

TEST_F(VersionRequests, MissingArchiveIsAnErrorBeforeAnythingIsSent) {
    Parse({"-a", "demo", "--name", "v1", "--archive", (dir / "missing.zip").string()});
    // Without -d the archive is opened while building, so a missing file fails the build and no
    // request is sent.
    EXPECT_THAT(ErrorOf(fromflags::FileUpload(fs, env, err)), HasSubstr("missing.zip"));
    EXPECT_TRUE(http.Requests().empty());
}

TEST_F(VersionRequests, UploadToAllServersSendsTheArchiveToEach) {
    // A 100000-byte archive, so the check below sees that the whole content lands in each body.
    std::string archive = File("app.zip", std::string(100000, 'z'));
    // This client answers 201 to every request. It replaces the fixture's fake, so only the
    // upload's own requests are recorded.
    testsupport::FakeHttp each([](const http::Request&) {
        return testsupport::FakeHttp::Reply(201, R"({"status":"Pending"})");
    });
    env.client = &each;
    Parse({"-a", "demo", "--name", "v1", "--archive", archive, "--all-servers"});
    rest::Request req = fromflags::FileUpload(fs, env, err).value();
    // With --all-servers, a single rest::Call fans out to every registered server, main first and
    // then other.
    ASSERT_TRUE(rest::Call(req, env, out).ok());
    auto sent = each.Requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].url, "http://main.test/api/v1/application/demo/v1/versions/v1");
    EXPECT_EQ(sent[1].url, "http://other.test/api/v1/application/demo/v1/versions/v1");
    for (const http::Request& r : sent) {
        EXPECT_THAT(*r.GetHeader("Content-Type"), HasSubstr("multipart/form-data; boundary="));
        EXPECT_THAT(r.body, HasSubstr(std::string(100000, 'z')));
        // Each multipart part names the file by its base name, not its full path.
        EXPECT_THAT(r.body, HasSubstr("filename=\"app.zip\""));
    }
    // One aggregate with both servers under "completed".
    EXPECT_THAT(out.str(), HasSubstr("\"completed\""));
    // The summary puts both servers under "completed" and contains no "failed" section.
    EXPECT_EQ(out.str().find("\"failed\""), std::string::npos);
}

// The archive is opened once, by the command: a fan-out streams that file to every server from its
// start, also when another file has taken its path since (a build writing the next archive).
TEST_F(VersionRequests, EveryServerOfAFanOutReceivesTheArchiveOpenedOnce) {
    const std::string path = File("app.zip", "first archive");
    // The archive is opened once and shared as a const object by every request of the fan-out.
    auto opened = std::make_shared<const rest::ArchiveFile>(rest::OpenArchive(path).value());
    const std::string next = File("next.zip", "second archive, longer");
    // After the rename, the path holds the second file's content. Reopening the path would now
    // read "second archive".
    ASSERT_EQ(std::rename(next.c_str(), path.c_str()), 0);
    testsupport::FakeHttp each([](const http::Request&) {
        return testsupport::FakeHttp::Reply(201, R"({"status":"Pending"})");
    });
    env.client = &each;
    rest::Target all = Default();
    all.allServers = true;
    // The builder gets both the path and the opened archive. The bodies below show the content
    // comes from the opened one.
    rest::Request req =
        rest::NewFileUploadRequest(all, "demo", {std::nullopt, "v1"}, path, opened, env, err)
            .value();
    ASSERT_TRUE(rest::Call(req, env, out).ok());
    auto sent = each.Requests();
    ASSERT_EQ(sent.size(), 2u);
    for (const http::Request& r : sent) {
        EXPECT_THAT(r.body, HasSubstr("first archive"));
        // Every server gets the first content from its start, so one server's read does not move
        // the position for the next.
        EXPECT_THAT(r.body, Not(HasSubstr("second")));
    }
    EXPECT_EQ(out.str().find("\"failed\""), std::string::npos) << out.str();
}

}  // namespace
