// The application requests: endpoints, methods and bodies built from a command's flags, and the
// template fetch, against a fake HTTP client.
#include "rest/application.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/config.hpp"
#include "fake_http.hpp"
#include "process.hpp"
#include "registry.hpp"
#include "requests_from_flags.hpp"
#include "rest/print.hpp"

namespace {

using fromflags::ErrorOf;

constexpr const char* kTemplate =
    R"({"name": "", "activeVersion": "", "resources": {"memory": "2Gi", "cpu": "1"}, "n": 1.0})";

class ApplicationRequests : public ::testing::Test {
  protected:
    void SetUp() override {
        testsupport::WriteFile(dir / "config.yaml",
                               "defaultserver: main\nlang: en-AU\nservers:\n"
                               "    - name: main\n      address: http://main.test\n"
                               "      access_key: key-main-0001\n"
                               "    - name: other\n      address: http://other.test\n"
                               "      access_key: key-other-0002\n");
        ASSERT_NO_FATAL_FAILURE(
            testsupport::LoadRegistry((dir / "config.yaml").string(), registry, env));
        fs.String("name", "n", "", "");
        fs.String("filepath", "f", "", "");
        fs.Bool("dry-run", "d", false, "");
        fs.Bool("all-servers", "", false, "");
        fs.String("server", "", "", "");
        fs.String("cpu", "", "", "");
        fs.String("cloud-params", "", "", "");
        fs.String("cloud-params-file", "", "", "");
        fs.String("activeVersion", "", "", "");
        fs.Bool("force", "", false, "");
        fs.Bool("delete-all", "", false, "");
        http.Allow("GET", "/api/v1/skeleton/application", 200, kTemplate);
    }

    // The default server of the fixture's registry, as a command without --server targets it.
    rest::Target Default() const { return rest::Target{std::nullopt, false, false, &registry}; }

    void Parse(const std::vector<std::string>& args) {
        auto r = fs.Parse(args);
        ASSERT_TRUE(r.ok()) << r.error().message;
    }

    std::string File(const std::string& name, const std::string& content) {
        testsupport::WriteFile(dir / name, content);
        return (dir / name).string();
    }

    rest::Request Create() {
        auto req = fromflags::ApplicationCreate(fs, env);
        EXPECT_TRUE(req.ok()) << ErrorOf(req);
        return req.ok() ? *req : rest::Request{};
    }

    testsupport::TempDir dir;
    testsupport::FakeHttp http;
    config::Configuration registry;
    rest::Env env{&http};
    cli::FlagSet fs;
    std::ostringstream out;
};

TEST_F(ApplicationRequests, CreatePatchesTheTemplateOfTheTarget) {
    Parse({"--name", "Demo", "--cpu", "2"});
    rest::Request req = Create();
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].method, "GET");
    EXPECT_EQ(http.Requests()[0].url, "http://main.test/api/v1/skeleton/application");
    EXPECT_EQ(req.HttpMethod, "POST");
    EXPECT_EQ(req.URL, "http://main.test/api/v1/application");
    EXPECT_EQ(
        req.Payload,
        R"({"activeVersion":"","n":1.0,"name":"demo","resources":{"cpu":"2","memory":"2Gi"}})");
    EXPECT_FALSE(req.IsDryRun);
    EXPECT_EQ(out.str(), "");
}

TEST_F(ApplicationRequests, CreateFetchesTheTemplateForRealUnderDryRunAndAllServers) {
    http.Answer("GET", "other.test/api/v1/skeleton/application", 200, R"({"from": "other"})");
    Parse({"--name", "a", "--dry-run", "--all-servers", "--server", "other"});
    rest::Request req = Create();
    ASSERT_EQ(http.Requests().size(), 1u);
    EXPECT_EQ(http.Requests()[0].url, "http://other.test/api/v1/skeleton/application");
    EXPECT_EQ(req.Payload, R"({"from":"other","name":"a"})");
    EXPECT_TRUE(req.IsDryRun);
    EXPECT_TRUE(req.IsAllServers);
    // The fan-out posts the same document to every server, here as a dry run.
    auto resp = rest::Call(req, env, out);
    ASSERT_TRUE(resp.ok());
    EXPECT_EQ(http.Requests().size(), 1u);
    EXPECT_NE(out.str().find("\"endpoint\": \"http://main.test/api/v1/application\""),
              std::string::npos);
    EXPECT_NE(out.str().find("\"endpoint\": \"http://other.test/api/v1/application\""),
              std::string::npos);
}

TEST_F(ApplicationRequests, CreateFromAFileFetchesNoTemplate) {
    const std::string path = File("app.json", R"({"name": "file-app", "z": {"k": 1e2}})");
    Parse({"-f", path, "--cpu", "2"});
    EXPECT_EQ(ErrorOf(fromflags::ApplicationCreate(fs, env)),
              "file " + path +
                  ": replace operation does not apply: doc is missing path: "
                  "/resources/cpu: missing value");
    EXPECT_TRUE(http.Requests().empty());
}

// A message about a document says which one: the server's template (by its URL, without a
// password) or the file; values in it are cut short.
TEST_F(ApplicationRequests, DocumentErrorsNameTheDocument) {
    const std::string templateURL = "http://main.test/api/v1/skeleton/application";
    const std::string notJson = File("not.json", "<html>oops</html>");
    const std::string parseError =
        ": parse error at line 1, column 1: syntax error while parsing value - invalid literal; "
        "last read: '<'";
    struct Case {
        std::string name;
        std::optional<std::string> templateBody;  // absent: no template is asked for
        std::vector<std::string> args;
        std::string want;
    } cases[] = {
        {"an HTML template",
         "<html>oops</html>",
         {"-n", "a"},
         "template from " + templateURL + parseError},
        {"a file that is not JSON",
         std::nullopt,
         {"-n", "a", "-f", notJson},
         "file " + notJson + parseError},
        {"an array template",
         R"([{"name": ""}])",
         {"-n", "a"},
         "template from " + templateURL +
             ": replace operation does not apply: doc is missing key: /name: missing value (the "
             "document is a JSON array, not an object)"},
        {"an empty template",
         "",
         {"-n", "a"},
         "template from " + templateURL + ": the JSON document to patch is empty"},
    };
    for (const auto& c : cases) {
        if (c.templateBody)
            http.Answer("GET", "/api/v1/skeleton/application", 200, *c.templateBody);
        cli::FlagSet flags;
        flags.String("name", "n", "", "");
        flags.String("filepath", "f", "", "");
        ASSERT_TRUE(flags.Parse(c.args).ok());
        EXPECT_EQ(ErrorOf(fromflags::ApplicationCreate(flags, env)), c.want) << c.name;
    }

    // A password in the server's address stays out of the message.
    testsupport::WriteFile(dir / "secret.yaml",
                           "defaultserver: main\nlang: en-AU\nservers:\n"
                           "    - name: main\n      address: http://admin:pa55word@main.test\n"
                           "      access_key: key-main-0001\n");
    ASSERT_NO_FATAL_FAILURE(
        testsupport::LoadRegistry((dir / "secret.yaml").string(), registry, env));
    http.Answer("GET", "/api/v1/skeleton/application", 200, "<html>");
    Parse({"-n", "a"});
    const std::string secret = ErrorOf(fromflags::ApplicationCreate(fs, env));
    EXPECT_EQ(secret.rfind("template from http://admin:***@main.test/api/", 0), 0u) << secret;
    EXPECT_EQ(secret.find("pa55word"), std::string::npos);
}

// Some editors start a file with a byte order mark. It is dropped from every document read, so
// that the operations of the given flags all land in the document sent.
TEST_F(ApplicationRequests, ByteOrderMarkBeforeADocumentIsDropped) {
    const std::string bom = "\xEF\xBB\xBF";
    cli::FlagSet update;
    update.String("name", "n", "", "");
    update.String("filepath", "f", "", "");
    update.String("activeVersion", "", "", "");
    update.String("cpu", "", "", "");
    update.String("cloud-params", "", "", "");
    update.String("cloud-params-file", "", "", "");
    ASSERT_TRUE(update
                    .Parse({"-f", File("b.json", bom + R"({"name":"x","resources":{"cpu":"1"}})"),
                            "--activeVersion", "v9", "--cpu", "4", "--cloud-params-file",
                            File("cloud.json", bom + R"({"region": "eu"})")})
                    .ok());
    EXPECT_EQ(fromflags::ApplicationUpdate(update, env)->Payload,
              R"({"activeVersion":"v9","cloudPlatformParameters":"{\"region\": \"eu\"}",)"
              R"("name":"x","resources":{"cpu":"4"}})");

    http.Answer("GET", "/api/v1/skeleton/application", 200, bom + kTemplate);
    Parse({"--name", "Demo", "--cpu", "2"});
    EXPECT_EQ(
        Create().Payload,
        R"({"activeVersion":"","n":1.0,"name":"demo","resources":{"cpu":"2","memory":"2Gi"}})");
}

// A FIFO (or a device) named as a file would block the run in open() until a writer came;
// anything but a regular file is refused at once. The guard writer keeps a blocking open from
// hanging the test: it would then read "{}" and the test would fail instead.
TEST_F(ApplicationRequests, OnlyRegularFilesAreRead) {
    const std::string fifo = (dir / "fifo.json").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    // The guard's write may find the reader gone: that is EPIPE, not a signal for the test.
    struct sigaction ignore {
    }, old{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &old);
    std::thread guard([&] {
        while (!done) {
            int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                (void)!::write(fd, "{}", 2);
                ::close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    const std::string folder = dir.path().string();
    const std::string longPath = "/" + std::string(5000, 'x');
    struct Case {
        std::vector<std::string> args;
        std::string want;
    } cases[] = {
        {{"-n", "a", "--cloud-params-file", fifo}, "read " + fifo + ": not a regular file"},
        {{"-f", fifo}, "read " + fifo + ": not a regular file"},
        {{"-f", folder}, "read " + folder + ": is a directory"},
        {{"-f", longPath},
         "open /" + std::string(511, 'x') + "[... 4489 more bytes]: file name too long"},
    };
    for (const auto& c : cases) {
        cli::FlagSet flags;
        flags.String("name", "n", "", "");
        flags.String("filepath", "f", "", "");
        flags.String("cloud-params", "", "", "");
        flags.String("cloud-params-file", "", "", "");
        ASSERT_TRUE(flags.Parse(c.args).ok());
        EXPECT_EQ(ErrorOf(fromflags::ApplicationCreate(flags, env)), c.want) << c.args[1];
        if (c.args[0] == "-f") {
            EXPECT_EQ(ErrorOf(fromflags::ApplicationRead(flags, env)), c.want) << c.args[1];
        }
    }
    done = true;
    guard.join();
    ::sigaction(SIGPIPE, &old, nullptr);
    EXPECT_TRUE(http.Requests().empty());
}

// A template answered outside 200..299 is a failure with the answer as its reply, which a command
// prints as the record of a failed request.
TEST_F(ApplicationRequests, TemplateAnswersOutside200To299AreFailuresWithTheirReply) {
    for (int code : {300, 404, 199}) {
        http.AnswerEach("GET", "/api/v1/skeleton/application", code, R"({"error": "x"})");
        auto body = rest::getApplicationSkeleton(Default(), env);
        ASSERT_FALSE(body.ok()) << code;
        ASSERT_TRUE(body.error().reply) << code;
        std::ostringstream record;
        (void)rest::Print(*body.error().reply, record);
        EXPECT_NE(record.str().find("\"statusCode\": " + std::to_string(code)), std::string::npos)
            << record.str();
        // A create request that needs the template fails with the same reply.
        Parse({"--name", "a"});
        auto create = fromflags::ApplicationCreate(fs, env);
        ASSERT_FALSE(create.ok());
        ASSERT_TRUE(create.error().reply);
        EXPECT_EQ(create.error().reply->Http->code, code);
    }
    http.Answer("GET", "/api/v1/skeleton/application", 299, "{}");
    auto body = rest::getApplicationSkeleton(Default(), env);
    ASSERT_TRUE(body.ok());
    EXPECT_EQ(*body, "{}");
}

TEST_F(ApplicationRequests, TemplateTransportFailureIsTheError) {
    http.Fail("GET", "/api/v1/skeleton/application", "Get \"x\": refused");
    Parse({"--name", "a"});
    EXPECT_EQ(ErrorOf(fromflags::ApplicationCreate(fs, env)), "Get \"x\": refused");
}

TEST_F(ApplicationRequests, UpdateSendsThePatchOrTheWholeFile) {
    struct Case {
        std::vector<std::string> args;
        bool withFile;
        std::string method, url, payload;
    } cases[] = {
        {{"--name", "MyApp", "--cpu", "2"},
         false,
         "PATCH",
         "http://main.test/api/v1/application/MyApp",
         R"([{"op": "replace", "path": "/resources/cpu", "value": "2"}])"},
        {{"--name", "a/b"}, false, "PATCH", "http://main.test/api/v1/application/a%2Fb", "[]"},
        {{"--name", "..", "--activeVersion", "V1"},
         false,
         "PATCH",
         "http://main.test/api/v1/application/%2E%2E",
         R"([{"op": "replace", "path": "/activeVersion", "value": "v1"}])"},
        {{"--name", "MyApp", "--cpu", "3"},
         true,
         "PUT",
         "http://main.test/api/v1/application",
         R"({"name":"myapp","resources":{"cpu":"3"}})"},
    };
    for (const auto& c : cases) {
        cli::FlagSet flags;
        flags.String("name", "n", "", "");
        flags.String("filepath", "f", "", "");
        flags.String("cpu", "", "", "");
        flags.String("activeVersion", "", "", "");
        std::vector<std::string> args = c.args;
        if (c.withFile) {
            args.push_back("--filepath=" + File("u.json", R"({"resources": {"cpu": "1"}})"));
        }
        ASSERT_TRUE(flags.Parse(args).ok());
        rest::Request req = fromflags::ApplicationUpdate(flags, env).value();
        EXPECT_EQ(req.HttpMethod, c.method);
        EXPECT_EQ(req.URL, c.url);
        EXPECT_EQ(req.Payload, c.payload);
    }
    EXPECT_TRUE(http.Requests().empty());
}

TEST_F(ApplicationRequests, UpdateAsVersionActivationUsesTheNameAsTyped) {
    rest::Request req =
        rest::NewApplicationUpdateRequest(
            Default(), "Demo", "",
            {{"/activeVersion", std::string("Latest")}, {"/name", std::string("Demo")}})
            .value();
    EXPECT_EQ(req.HttpMethod, "PATCH");
    // The endpoint takes the name as set, not lower-cased; the patch leaves it out.
    EXPECT_EQ(req.URL, "http://main.test/api/v1/application/Demo");
    EXPECT_EQ(req.Payload, R"([{"op": "replace", "path": "/activeVersion", "value": "Latest"}])");
}

TEST_F(ApplicationRequests, DeleteEndpointsAndBodies) {
    struct Case {
        std::vector<std::string> args;
        std::string url, payload;
    } cases[] = {
        {{"--name", "My-App"}, "http://main.test/api/v1/application/my-app", "false"},
        {{"--name", "a", "--force"}, "http://main.test/api/v1/application/a", "true"},
        {{"--name", "a", "--delete-all"}, "http://main.test/api/v1/applicationAll", "false"},
        {{"--delete-all", "--force", "--filepath", "/nonexistent"},
         "http://main.test/api/v1/applicationAll",
         "true"},
        {{"--name", "a", "--delete-all=false"}, "http://main.test/api/v1/application/a", "false"},
    };
    for (const auto& c : cases) {
        cli::FlagSet flags;
        flags.String("name", "n", "", "");
        flags.String("filepath", "f", "", "");
        flags.Bool("force", "", false, "");
        flags.Bool("delete-all", "", false, "");
        ASSERT_TRUE(flags.Parse(c.args).ok());
        rest::Request req = fromflags::ApplicationDelete(flags, env).value();
        EXPECT_EQ(req.HttpMethod, "DELETE");
        EXPECT_EQ(req.URL, c.url) << ::testing::PrintToString(c.args);
        EXPECT_EQ(req.Payload, c.payload);
    }
    // A flag set without --delete-all makes an ordinary delete.
    cli::FlagSet noAll;
    noAll.String("name", "n", "", "");
    noAll.Bool("force", "", false, "");
    ASSERT_TRUE(noAll.Parse({"-n", "x"}).ok());
    EXPECT_EQ(fromflags::ApplicationDelete(noAll, env)->URL,
              "http://main.test/api/v1/application/x");
}

TEST_F(ApplicationRequests, InfoReadAndListNameTheApplication) {
    const std::string file = File("named.json", R"({"name": "My-App"})");
    struct Case {
        std::vector<std::string> args;
        std::string info, read, list;
    } cases[] = {
        {{"--filepath", file},
         "v1/application/My-App/activeVersion",
         "v1/application/My-App",
         "v1/application/My-App"},
        {{"--name", "My-App"},
         "v1/application/my-app/activeVersion",
         "v1/application/my-app",
         "v1/application/my-app"},
        {{"--name", "x?y#z"},
         "v1/application/x%3Fy%23z/activeVersion",
         "v1/application/x%3Fy%23z",
         "v1/application/x%3Fy%23z"},
    };
    for (const auto& c : cases) {
        cli::FlagSet flags;
        flags.String("name", "n", "", "");
        flags.String("filepath", "f", "", "");
        flags.Bool("dry-run", "d", false, "");
        ASSERT_TRUE(flags.Parse(c.args).ok());
        EXPECT_EQ(fromflags::ApplicationInfo(flags, env)->Endpoint, c.info);
        EXPECT_EQ(fromflags::ApplicationRead(flags, env)->Endpoint, c.read);
        rest::Request list = fromflags::ApplicationList(flags, env).value();
        EXPECT_EQ(list.Endpoint, c.list);
        EXPECT_EQ(list.HttpMethod, "GET");
        EXPECT_EQ(list.Payload, "");
    }
}

// An empty name in an endpoint ("v1/application/") would address every application: requests that
// name one refuse it before anything is sent; list then lists them all, as without a name.
TEST_F(ApplicationRequests, EmptyNamesAreRefusedBeforeAnythingIsSent) {
    const std::string noName = File("noname.json", R"({"resources": {}})");
    const std::string emptyName = File("empty.json", R"({"name": ""})");
    const auto fileText = [](const std::string& path) {
        return "file " + path +
               " gives no application name: its \"name\" member is missing or empty";
    };
    const std::string flagText = "the application name cannot be empty";
    struct Case {
        std::vector<std::string> args;
        std::string want;
    } cases[] = {
        {{}, flagText},
        {{"--name="}, flagText},
        {{"--filepath", noName}, fileText(noName)},
        {{"--filepath", emptyName, "--name", "given"}, fileText(emptyName)},
    };
    using Build = std::function<util::Result<rest::Request>(cli::FlagSet&)>;
    const std::pair<const char*, Build> builders[] = {
        {"delete", [this](cli::FlagSet& f) { return fromflags::ApplicationDelete(f, env); }},
        {"info", [this](cli::FlagSet& f) { return fromflags::ApplicationInfo(f, env); }},
        {"read", [this](cli::FlagSet& f) { return fromflags::ApplicationRead(f, env); }},
    };
    for (const auto& c : cases) {
        for (const auto& [what, build] : builders) {
            cli::FlagSet flags;
            flags.String("name", "n", "", "");
            flags.String("filepath", "f", "", "");
            flags.Bool("force", "", false, "");
            flags.Bool("dry-run", "d", false, "");
            ASSERT_TRUE(flags.Parse(c.args).ok());
            EXPECT_EQ(ErrorOf(build(flags)), c.want)
                << what << " " << ::testing::PrintToString(c.args);
        }
        cli::FlagSet list;
        list.String("name", "n", "", "");
        list.String("filepath", "f", "", "");
        ASSERT_TRUE(list.Parse(c.args).ok());
        EXPECT_EQ(fromflags::ApplicationList(list, env)->Endpoint, "v1/application");
    }

    // A partial update names the application in its endpoint too.
    EXPECT_EQ(ErrorOf(rest::NewApplicationUpdateRequest(Default(), "", "",
                                                        {{"/activeVersion", std::string("v1")}})),
              flagText);
    EXPECT_TRUE(http.Requests().empty());
}

// The HTTP layer's texts quote whole URLs; a name of megabytes must not make a message as long.
TEST_F(ApplicationRequests, LongNamesGiveShortMessages) {
    const std::string name(9u << 20, 'a');  // beyond what a URL may hold
    Parse({"-f", File("long.json", R"({"name": ")" + name + R"("})")});
    const std::string text = ErrorOf(fromflags::ApplicationRead(fs, env));
    EXPECT_LT(text.size(), 2100u);
    EXPECT_EQ(text.rfind("parse \"http://main.test/api/v1/application/aaa", 0), 0u)
        << text.substr(0, 200);
    EXPECT_NE(text.find("a...a"), std::string::npos);

    cli::FlagSet flags;
    flags.String("name", "n", "", "");
    ASSERT_TRUE(flags.Parse({"-n", "x"}).ok());
    http.Fail("GET", "/api/v1/application/x", "Get \"" + std::string(100000, 'u') + "\": refused");
    auto sent = rest::Call(fromflags::ApplicationRead(flags, env).value(), env, out);
    ASSERT_FALSE(sent.ok());
    EXPECT_LT(sent.error().message.size(), 2100u);
    EXPECT_EQ(sent.error().message.substr(sent.error().message.size() - 10), "\": refused");
}

TEST_F(ApplicationRequests, CloudParamsFileFillsCloudParamsUnlessGiven) {
    const std::string params = File("cloud.json", R"({"region": "eu"})");
    Parse({"--name", "a", "--cloud-params-file", params});
    rest::Request req = Create();
    EXPECT_NE(req.Payload.find(R"("cloudPlatformParameters":"{\"region\": \"eu\"}")"),
              std::string::npos)
        << req.Payload;

    cli::FlagSet both;
    both.String("name", "n", "", "");
    both.String("filepath", "f", "", "");
    both.String("cloud-params", "", "", "");
    both.String("cloud-params-file", "", "", "");
    ASSERT_TRUE(
        both.Parse({"-n", "a", "--cloud-params", "own", "--cloud-params-file", params}).ok());
    req = fromflags::ApplicationUpdate(both, env).value();
    EXPECT_EQ(req.Payload,
              R"([{"op": "replace", "path": "/cloudPlatformParameters", "value": "own"}])");

    // The file must be readable even when its content is not used.
    ASSERT_TRUE(both.Parse({"--cloud-params-file", (dir / "missing.json").string()}).ok());
    const std::string missing = ErrorOf(fromflags::ApplicationUpdate(both, env));
    EXPECT_EQ(missing.rfind("open " + (dir / "missing.json").string() + ": ", 0), 0u) << missing;
}

}  // namespace
