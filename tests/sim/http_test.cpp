// The emulator's REST interface, served in-process on a free loopback port.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <thread>

#include "process.hpp"
#include "raw_connection.hpp"
#include "sim/server.hpp"

namespace {

using nlohmann::json;
using simtest::Basic;
using simtest::RawConnection;
using std::chrono::milliseconds;

constexpr const char* kKey = "test-access-key-0123";

// One answer. status stays 0 when the request failed, body is the parsed JSON (a discarded value
// when the text is not JSON), and raw is the text as received.
struct Res {
    int status = 0;
    json body;
    std::string raw;
    httplib::Headers headers;
};

// Lowercase hex of the SHA-256 digest: 32 bytes become 64 characters. Each byte is printed through
// the three-byte buffer, which holds two digits and the NUL.
std::string Sha256Hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
    std::string out;
    char buf[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", md[i]);
        out += buf;
    }
    return out;
}

std::string RandomBytes(std::size_t n) {
    // The fixed seed gives the same bytes on every run. Each 32-bit draw keeps only its low byte.
    std::mt19937 gen(42);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(gen());
    return s;
}

const std::string kBoundary = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab";
const std::string kMultipartType = "multipart/form-data; boundary=" + kBoundary;

// A form with one part, laid out as the client writes it.
std::string Form(const std::string& field, const std::string& fileName, const std::string& data) {
    // The CRLF after the data belongs to the closing delimiter, not to the file. The archive the
    // server records is therefore exactly data.
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field +
           "\"; filename=\"" + fileName + "\"\r\nContent-Type: application/octet-stream\r\n\r\n" +
           data + "\r\n--" + kBoundary + "--\r\n";
}

// step is passed straight to ServerSettings. The tests give 0 when they want final states at once,
// for example Ready right after a version is created, and 150 ms in LifecycleWithAStep to watch
// each state in turn.
sim::ServerSettings Settings(milliseconds step = milliseconds(3000),
                             std::vector<sim::FaultRule> failures = {}) {
    sim::ServerSettings s;
    s.accessKey = kKey;
    s.step = step;
    s.failures = std::move(failures);
    return s;
}

class SimHttp : public ::testing::Test {
  protected:
    void Start(sim::ServerSettings s = {}) {
        // Settings built by a test may carry no key, so kKey fills it in and Client's default
        // credentials always match.
        if (s.accessKey.empty()) s.accessKey = kKey;
        // The emulator writes to log_, which StopAndLog reads after the emulator is stopped.
        emu_ = std::make_unique<sim::Emulator>(std::move(s), &log_);
        ASSERT_EQ(emu_->Bind("127.0.0.1", 0), std::nullopt);
        ASSERT_EQ(emu_->Start(), std::nullopt);
        ASSERT_GT(emu_->Port(), 0);
    }
    void SetUp() override {}
    void TearDown() override {
        if (emu_) emu_->Stop();
    }

    // An empty user sends no Authorization header at all. The 10 s read timeout bounds waits on
    // answers that are slow or held back.
    httplib::Client Client(const std::string& user = "admin", const std::string& key = kKey) {
        httplib::Client c("127.0.0.1", emu_->Port());
        if (!user.empty()) c.set_basic_auth(user, key);
        c.set_read_timeout(10, 0);
        return c;
    }

    // A failed request is recorded as a test failure but still returns a Res, with status 0 and an
    // empty body, so the calling test carries on.
    static Res From(const httplib::Result& r) {
        Res out;
        if (!r) {
            ADD_FAILURE() << "request failed: " << httplib::to_string(r.error());
            return out;
        }
        out.status = r->status;
        out.raw = r->body;
        out.headers = r->headers;
        // The false argument makes a body that is not JSON parse to a discarded value instead of
        // throwing.
        out.body = json::parse(r->body, nullptr, false);
        return out;
    }

    Res Call(const std::string& method, const std::string& path, const std::string& body = "",
             const std::string& type = "application/json") {
        auto c = Client();
        return Send(c, method, path, body, type);
    }
    // Prefixes "/api/" to the path. DELETE also carries a body, which the delete endpoints read as
    // the force flag.
    static Res Send(httplib::Client& c, const std::string& method, const std::string& path,
                    const std::string& body = "", const std::string& type = "application/json") {
        const std::string url = "/api/" + path;
        if (method == "GET") return From(c.Get(url));
        if (method == "POST") return From(c.Post(url, body, type));
        if (method == "PUT") return From(c.Put(url, body, type));
        if (method == "PATCH") return From(c.Patch(url, body, type));
        if (method == "DELETE") return From(c.Delete(url, body, type));
        ADD_FAILURE() << "unknown method " << method;
        return {};
    }

    // Everything logged; stops the emulator first so that no thread still writes.
    std::string StopAndLog() {
        // The emulator is stopped before the log is read, because its threads write to the same
        // stream.
        emu_->Stop();
        return log_.str();
    }

    void CreateApp(const std::string& name) {
        ASSERT_EQ(Call("POST", "v1/application", json{{"name", name}}.dump()).status, 201);
    }
    // Blob versions are created with an empty tag, because their content comes from an upload
    // instead.
    void CreateVersion(const std::string& app, const std::string& name, const std::string& type,
                       const std::string& tag = "repo/image:1") {
        json doc = {{"name", name},
                    {"buildOptions", {{"input", {{"type", type}, {"containerTag", tag}}}}}};
        auto r = Call("POST", "v1/application/" + app + "/v1/versions", doc.dump());
        ASSERT_EQ(r.status, 201) << r.raw;
    }

    std::ostringstream log_;
    std::unique_ptr<sim::Emulator> emu_;
};

TEST_F(SimHttp, Authorisation) {
    Start();
    struct Case {
        const char* user;
        const char* key;
        int status;
    };
    // The cases cover no credentials, a wrong key, a wrong user and the right pair; only the last
    // one gets 200.
    const Case cases[] = {
        {"", "", 401}, {"admin", "wrong", 401}, {"root", kKey, 401}, {"admin", kKey, 200}};
    for (const auto& c : cases) {
        auto client = Client(c.user, c.key);
        auto r = From(client.Get("/api/v1/healthz"));
        EXPECT_EQ(r.status, c.status) << c.user << ":" << c.key;
        if (c.status == 401) {
            // Error bodies carry "code" but no "status", which tells them apart from stored
            // documents, whose "status" is a state name.
            EXPECT_EQ(r.body["code"], 401);
            EXPECT_FALSE(r.body.contains("status"));
            bool challenged = false;
            // A 401 must also challenge the client with a WWW-Authenticate header for the Basic
            // scheme.
            for (const auto& [k, v] : r.headers) {
                challenged = challenged || (k == "WWW-Authenticate" && v.rfind("Basic", 0) == 0);
            }
            EXPECT_TRUE(challenged);
        }
    }
    // Every path needs the key, also unknown ones and bodies sent without it.
    auto anon = Client("");
    // An unknown path without the key gets 401 and not 404, so the key is checked before the route
    // is looked up.
    EXPECT_EQ(From(anon.Get("/nowhere")).status, 401);
    EXPECT_EQ(From(anon.Post("/api/v1/application", R"({"name":"x"})", "application/json")).status,
              401);
    // The anonymous POST stored nothing, so the list of applications is still empty.
    EXPECT_EQ(Call("GET", "v1/application").body, json::array());
}

TEST_F(SimHttp, LogsOneLinePerRequestWithoutTheKey) {
    Start();
    Call("GET", "v1/healthz");
    auto bad = Client("admin", "wrong-key");
    bad.Get("/api/v1/healthz");
    Call("GET", "v1/application/missing");
    std::string log = StopAndLog();
    EXPECT_NE(log.find("GET /api/v1/healthz 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /api/v1/healthz 401 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /api/v1/application/missing 404 "), std::string::npos) << log;
    // Three requests give exactly three lines, one each, including the one refused for its key.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 3) << log;
    EXPECT_EQ(log.find(kKey), std::string::npos);
    EXPECT_EQ(log.find("wrong-key"), std::string::npos);
    EXPECT_EQ(log.find("YWRtaW"), std::string::npos);  // base64 of "admin:"
}

TEST_F(SimHttp, HealthCapabilitiesAndMethods) {
    Start();
    auto health = Call("GET", "v1/healthz");
    EXPECT_EQ(health.status, 200);
    EXPECT_TRUE(health.body.is_object());
    auto caps = Call("GET", "v1/capabilities");
    EXPECT_EQ(caps.status, 200);
    // The input types must be exactly imageTag then blob, in that order.
    EXPECT_EQ(caps.body["inputTypes"], json::array({"imageTag", "blob"}));
    EXPECT_TRUE(caps.body["cloudPlatforms"].is_array());
    EXPECT_TRUE(caps.body["limits"]["maxNameLength"].is_number());

    auto wrong = Call("PUT", "v1/healthz", "{}");
    EXPECT_EQ(wrong.status, 405);
    bool allow = false;
    // A wrong method on a known path gets 405, and the Allow header lists the methods that path
    // takes.
    for (const auto& [k, v] : wrong.headers) allow = allow || (k == "Allow" && v == "GET, HEAD");
    EXPECT_TRUE(allow);
    EXPECT_EQ(Call("GET", "v2/healthz").status, 404);
    // A path without the "/api" prefix is unknown.
    EXPECT_EQ(Client().Get("/v1/healthz")->status, 404);
    // "%zz" is not a valid percent escape, so the request is refused as bad, not as not found.
    EXPECT_EQ(Call("GET", "v1/application/%zz").status, 400);
}

TEST_F(SimHttp, TemplatesHoldEveryFlagPointer) {
    Start();
    auto app = Call("GET", "v1/skeleton/application");
    ASSERT_EQ(app.status, 200);
    // PATCH replaces only members whose parents already exist, so the template must hold every
    // pointer that the client's flags may patch.
    for (const char* p :
         {"/name", "/activeVersion", "/cloudPlatformParameters", "/overProvisioning/nodes",
          "/signallingServer/authPluginEndpoint", "/signallingServer/customDomainName",
          "/signallingServer/peerConnectionOptions",
          "/signallingServer/builtinPlugins/authentication/authType",
          "/signallingServer/builtinPlugins/authentication/defaultProvider",
          "/signallingServer/builtinPlugins/instanceManager/customEndpoints", "/resources/cpu",
          "/resources/memory", "/signallingServer/minReplicas", "/signallingServer/maxReplicas",
          "/signallingServer/builtinPlugins/authentication/minReplicas",
          "/signallingServer/builtinPlugins/authentication/maxReplicas",
          "/signallingServer/builtinPlugins/instanceManager/minReplicas",
          "/signallingServer/builtinPlugins/instanceManager/maxReplicas"}) {
        EXPECT_TRUE(app.body.contains(json::json_pointer(p))) << p;
    }
    auto ver = Call("GET", "v1/skeleton/version");
    ASSERT_EQ(ver.status, 200);
    for (const char* p :
         {"/name", "/httpServer/enable", "/turnServer/enable", "/runtimeOptions/args",
          "/runtimeOptions/resolution/x", "/runtimeOptions/resolution/y",
          "/buildOptions/credentials/registry", "/buildOptions/credentials/username",
          "/buildOptions/credentials/password", "/buildOptions/input/type",
          "/buildOptions/input/containerTag", "/buildOptions/input/external",
          "/buildOptions/output/encapsulation"}) {
        EXPECT_TRUE(ver.body.contains(json::json_pointer(p))) << p;
    }
    // A bundled HTTP server is on unless disabled, so a new deployment gets a frontend URL.
    EXPECT_EQ(ver.body["httpServer"]["enable"], true);
}

TEST_F(SimHttp, ApplicationEndpoints) {
    Start();
    auto tmpl = Call("GET", "v1/skeleton/application").body;
    tmpl["name"] = "Demo App";
    auto created = Call("POST", "v1/application", tmpl.dump());
    ASSERT_EQ(created.status, 201) << created.raw;
    // The test expects "Demo App" to be stored as "demo-app": lower-cased, with the space turned
    // into a hyphen.
    EXPECT_EQ(created.body["name"], "demo-app");
    EXPECT_EQ(created.body["status"], "Created");
    // A second create under the same name is a conflict.
    EXPECT_EQ(Call("POST", "v1/application", tmpl.dump()).status, 409);
    // Text that is not JSON, a JSON array, and an empty name are each refused with 400.
    EXPECT_EQ(Call("POST", "v1/application", "not json").status, 400);
    EXPECT_EQ(Call("POST", "v1/application", "[1]").status, 400);
    EXPECT_EQ(Call("POST", "v1/application", R"({"name":""})").status, 400);

    auto read = Call("GET", "v1/application/demo-app");
    EXPECT_EQ(read.status, 200);
    // The template's default cpu of "1" was kept.
    EXPECT_EQ(read.body["resources"]["cpu"], "1");
    EXPECT_EQ(read.body["status"], "Created");
    auto list = Call("GET", "v1/application");
    ASSERT_EQ(list.body.size(), 1u);
    EXPECT_EQ(list.body[0]["name"], "demo-app");

    // PATCH: replace operations only, parents must exist, the whole patch or nothing.
    auto patched = Call("PATCH", "v1/application/demo-app",
                        R"([{"op": "replace", "path": "/resources/cpu", "value": "4"},
                            {"op": "replace", "path": "/signallingServer/minReplicas", "value": 2}])");
    ASSERT_EQ(patched.status, 200) << patched.raw;
    EXPECT_EQ(patched.body["resources"]["cpu"], "4");
    EXPECT_EQ(patched.body["signallingServer"]["minReplicas"], 2);
    // An empty list of operations changes nothing and still succeeds.
    EXPECT_EQ(Call("PATCH", "v1/application/demo-app", "[]").status, 200);
    // Refused patches: an "add" operation, a missing parent, a missing value, an object instead of
    // an array, broken JSON and an empty body.
    for (const char* bad :
         {R"([{"op":"add","path":"/x","value":1}])",
          R"([{"op":"replace","path":"/nope/x","value":1}])",
          R"([{"op":"replace","path":"/resources/cpu"}])", R"({"op":"replace"})", "[", ""}) {
        EXPECT_EQ(Call("PATCH", "v1/application/demo-app", bad).status, 400) << bad;
    }
    // The cpu is still "4", so none of the refused patches changed anything.
    EXPECT_EQ(Call("GET", "v1/application/demo-app").body["resources"]["cpu"], "4");
    EXPECT_EQ(Call("PATCH", "v1/application/other", "[]").status, 404);

    // PUT replaces the document; the name inside it says which.
    auto doc = Call("GET", "v1/application/demo-app").body;
    doc["resources"]["memory"] = "8Gi";
    // PUT goes to the collection path, and the name inside the document chooses which application
    // is replaced.
    EXPECT_EQ(Call("PUT", "v1/application", doc.dump()).status, 200);
    EXPECT_EQ(Call("GET", "v1/application/demo-app").body["resources"]["memory"], "8Gi");
    EXPECT_EQ(Call("PUT", "v1/application", R"({"name":"other"})").status, 404);

    auto info = Call("GET", "v1/application/demo-app/activeVersion");
    EXPECT_EQ(info.status, 200);
    EXPECT_EQ(info.body["name"], "demo-app");
    // An application with no active version reports empty URL lists.
    EXPECT_EQ(info.body["httpServer"]["urls"], json::array());
    EXPECT_EQ(info.body["signallingServer"]["urls"], json::array());
    EXPECT_EQ(Call("GET", "v1/application/other/activeVersion").status, 404);
    EXPECT_EQ(Call("GET", "v1/application/other").status, 404);
}

// Every member the client's flags patch, with a value of the kind the client sends.
const json kEveryApplicationFlag = json::array({
    {{"op", "replace"}, {"path", "/activeVersion"}, {"value", ""}},
    {{"op", "replace"}, {"path", "/cloudPlatformParameters"}, {"value", "{\"zone\":\"a\"}"}},
    {{"op", "replace"}, {"path", "/overProvisioning/nodes"}, {"value", 3}},
    {{"op", "replace"}, {"path", "/signallingServer/authPluginEndpoint"}, {"value", "http://a"}},
    {{"op", "replace"}, {"path", "/signallingServer/customDomainName"}, {"value", "x.example"}},
    {{"op", "replace"}, {"path", "/signallingServer/peerConnectionOptions"}, {"value", "{}"}},
    {{"op", "replace"},
     {"path", "/signallingServer/builtinPlugins/authentication/authType"},
     {"value", "oidc"}},
    {{"op", "replace"},
     {"path", "/signallingServer/builtinPlugins/authentication/defaultProvider"},
     {"value", "p"}},
    {{"op", "replace"},
     {"path", "/signallingServer/builtinPlugins/instanceManager/customEndpoints"},
     {"value", {"a:1", "b:2"}}},
    {{"op", "replace"}, {"path", "/resources/cpu"}, {"value", "2"}},
    {{"op", "replace"}, {"path", "/resources/memory"}, {"value", "4Gi"}},
    {{"op", "replace"}, {"path", "/signallingServer/minReplicas"}, {"value", 1}},
    {{"op", "replace"}, {"path", "/signallingServer/maxReplicas"}, {"value", 5}},
    {{"op", "replace"},
     {"path", "/signallingServer/builtinPlugins/authentication/minReplicas"},
     {"value", 1}},
    {{"op", "replace"},
     {"path", "/signallingServer/builtinPlugins/authentication/maxReplicas"},
     {"value", 2}},
    {{"op", "replace"},
     {"path", "/signallingServer/builtinPlugins/instanceManager/minReplicas"},
     {"value", 1}},
    {{"op", "replace"},
     {"path", "/signallingServer/builtinPlugins/instanceManager/maxReplicas"},
     {"value", 2}},
});

TEST_F(SimHttp, ApplicationsFromSparseDocumentsTakeEveryFlagLater) {
    // An application created or replaced from an operator's own file that leaves members out
    // gets the template's defaults for them, so that an update by flags can patch any of them.
    Start();
    const struct {
        const char* label;
        const char* method;
        const char* doc;
    } cases[] = {
        {"created", "POST", R"({"name":"sparse","resources":{"cpu":"3"}})"},
        {"replaced", "PUT", R"({"name":"sparse","resources":{"cpu":"3"},"signallingServer":{}})"},
    };
    for (const auto& c : cases) {
        // PUT replaces an existing application, so the application is created first. POST creates
        // it itself.
        if (std::string(c.method) == "PUT") CreateApp("sparse");
        auto stored = Call(c.method, "v1/application", c.doc);
        ASSERT_LT(stored.status, 300) << c.label << stored.raw;
        EXPECT_EQ(stored.body["resources"]["cpu"], "3") << c.label << ": given values stay";
        // The document left memory out, so the template's "2Gi" filled it in.
        EXPECT_EQ(stored.body["resources"]["memory"], "2Gi") << c.label;
        auto patched = Call("PATCH", "v1/application/sparse", kEveryApplicationFlag.dump());
        ASSERT_EQ(patched.status, 200) << c.label << patched.raw;
        // Every pointer in the patch must now hold the value that was sent for it.
        for (const auto& op : kEveryApplicationFlag) {
            EXPECT_EQ(patched.body[json::json_pointer(op["path"].get<std::string>())], op["value"])
                << c.label << " " << op["path"];
        }
        // A forced delete removes the application at once, so the next case can use the name
        // again.
        ASSERT_EQ(Call("DELETE", "v1/application/sparse", "true").status, 200);
    }
}

TEST_F(SimHttp, ApplicationDeletes) {
    Start();  // default step: an unforced delete shows "Deleting" first
    for (const char* n : {"a", "b", "c", "d"}) CreateApp(n);
    // The body "false" asks for an unforced delete, which stays in Deleting while the step runs.
    // "true" removes the application at once, so a read then finds nothing.
    EXPECT_EQ(Call("DELETE", "v1/application/a", "false").body["status"], "Deleting");
    EXPECT_EQ(Call("GET", "v1/application/a").body["status"], "Deleting");
    EXPECT_EQ(Call("DELETE", "v1/application/b", "true").body["status"], "Deleted");
    EXPECT_EQ(Call("GET", "v1/application/b").status, 404);
    // The force flag must be the JSON literal true or false; "maybe" and "1" are refused.
    EXPECT_EQ(Call("DELETE", "v1/application/c", "maybe").status, 400);
    EXPECT_EQ(Call("DELETE", "v1/application/c", "1").status, 400);
    EXPECT_EQ(Call("DELETE", "v1/application/c").body["status"], "Deleting");  // no body: false
    EXPECT_EQ(Call("DELETE", "v1/application/nope", "true").status, 404);

    auto all = Call("DELETE", "v1/applicationAll", "true");
    ASSERT_EQ(all.status, 200);
    // b is already gone, so a, c and d are the three applications deleted, including the two still
    // in Deleting.
    EXPECT_EQ(all.body.size(), 3u);
    EXPECT_EQ(Call("GET", "v1/application").body, json::array());
    EXPECT_EQ(Call("DELETE", "v1/applicationAll", "x").status, 400);
    // applicationAll takes only DELETE.
    EXPECT_EQ(Call("GET", "v1/applicationAll").status, 405);
}

TEST_F(SimHttp, VersionEndpoints) {
    Start(Settings(milliseconds(0)));
    auto tmpl = Call("GET", "v1/skeleton/version").body;
    tmpl["name"] = "v1";
    tmpl["buildOptions"]["input"]["containerTag"] = "repo/image:1";
    // The password goes in with the version, and the answer below must not echo it.
    tmpl["buildOptions"]["credentials"]["password"] = "hunter2";
    // A version cannot be created under an application that does not exist yet.
    EXPECT_EQ(Call("POST", "v1/application/demo/v1/versions", tmpl.dump()).status, 404);
    CreateApp("demo");
    auto created = Call("POST", "v1/application/demo/v1/versions", tmpl.dump());
    ASSERT_EQ(created.status, 201) << created.raw;
    EXPECT_EQ(created.raw.find("hunter2"), std::string::npos);
    EXPECT_EQ(Call("POST", "v1/application/demo/v1/versions", tmpl.dump()).status, 409);
    EXPECT_EQ(Call("POST", "v1/application/demo/v1/versions", "{").status, 400);

    auto read = Call("GET", "v1/application/demo/v1/versions/v1");
    EXPECT_EQ(read.status, 200);
    EXPECT_EQ(read.body["status"], "Ready");
    EXPECT_EQ(read.body["buildOptions"]["input"]["containerTag"], "repo/image:1");
    EXPECT_EQ(Call("GET", "v1/application/demo/v1/versions/nope").status, 404);
    EXPECT_EQ(Call("GET", "v1/application/nope/v1/versions/v1").status, 404);
    // An empty version name names no version.
    EXPECT_EQ(Call("GET", "v1/application/demo/v1/versions/").status, 404);

    CreateVersion("demo", "v2", "imageTag");
    auto list = Call("GET", "v1/application/demo/v1/versions");
    ASSERT_EQ(list.body.size(), 2u);
    // The list keeps creation order: v1 first, then v2.
    EXPECT_EQ(list.body[1]["name"], "v2");
    EXPECT_EQ(Call("DELETE", "v1/application/demo/v1/versions/v1").status, 200);
    EXPECT_EQ(Call("DELETE", "v1/application/demo/v1/versions/v1").status, 404);
    // versionsAll removes every version of the application at once.
    EXPECT_EQ(Call("DELETE", "v1/application/demo/v1/versionsAll").status, 200);
    EXPECT_EQ(Call("GET", "v1/application/demo/v1/versions").body, json::array());
    EXPECT_EQ(Call("DELETE", "v1/application/nope/v1/versionsAll").status, 404);
    EXPECT_EQ(Call("PUT", "v1/application/demo/v1/versions", "{}").status, 405);
}

TEST_F(SimHttp, NamesInPathsArePercentDecodedSegments) {
    Start();
    CreateApp("a/b");  // stored as a-b
    // "%2F" decodes inside one path segment, so the name "a/b" reaches the stored "a-b". The
    // unencoded "a/b" is two segments and finds nothing.
    EXPECT_EQ(Call("GET", "v1/application/a%2Fb").body["name"], "a-b");
    EXPECT_EQ(Call("GET", "v1/application/a%2Fb/activeVersion").status, 200);
    EXPECT_EQ(Call("GET", "v1/application/a/b").status, 404);
}

TEST_F(SimHttp, RequestBodiesAreBounded) {
    Start();
    // A JSON string of 5 MiB is over the size limit for a body, so the server answers 413.
    std::string huge = "\"" + std::string(5 * 1024 * 1024, 'x') + "\"";
    EXPECT_EQ(Call("POST", "v1/application", huge).status, 413);
    // Deeply nested documents are refused, not followed down.
    std::string deep = std::string(200000, '[') + std::string(200000, ']');
    EXPECT_EQ(Call("POST", "v1/application", deep).status, 400);
    EXPECT_EQ(Call("GET", "v1/healthz").status, 200);
}

class SimUpload : public SimHttp {
  protected:
    // Every upload test starts with the application "demo" and a blob version "latest" that is
    // waiting for its archive; step 0 makes each change immediate.
    void SetUp() override {
        Start(Settings(milliseconds(0)));
        CreateApp("demo");
        CreateVersion("demo", "latest", "blob", "");
    }
    const std::string path_ = "/api/v1/application/demo/v1/versions/latest";
};

TEST_F(SimUpload, RecordsSizeAndDigest) {
    const std::string data = RandomBytes(300000);
    auto c = Client();
    auto r = From(c.Post(path_, Form("file", "app.zip", data), kMultipartType));
    ASSERT_EQ(r.status, 200) << r.raw;
    // The size and digest cover only the part's data, not the form around it.
    EXPECT_EQ(r.body["archive"]["size"], data.size());
    EXPECT_EQ(r.body["archive"]["sha256"], Sha256Hex(data));
    EXPECT_EQ(r.body["archive"]["fileName"], "app.zip");
    EXPECT_EQ(Call("GET", "v1/application/demo/v1/versions/latest").body["status"], "Ready");
    // Only one archive per version.
    EXPECT_EQ(From(c.Post(path_, Form("file", "app.zip", data), kMultipartType)).status, 409);
}

TEST_F(SimUpload, ChunkedBodyInSmallPieces) {
    // The file name is written as the form quotes it, with backslash-escaped quotes. The answer
    // must show the quotes without the backslashes.
    const std::string body = Form("file", "my \\\"q\\\".zip", RandomBytes(100000));
    // The file data starts after the first blank line, which ends the part's headers, and runs for
    // 100000 bytes.
    const std::string data = body.substr(body.find("\r\n\r\n") + 4, 100000);
    auto c = Client();
    auto r = From(c.Post(
        path_,
        [&](std::size_t offset, httplib::DataSink& sink) {
            // Odd piece sizes, so that boundaries and CRLFs straddle chunks.
            std::size_t n = std::min<std::size_t>(997, body.size() - offset);
            sink.write(body.data() + offset, n);
            if (offset + n == body.size()) sink.done();
            return true;
        },
        kMultipartType));
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["archive"]["size"], 100000);
    EXPECT_EQ(r.body["archive"]["sha256"], Sha256Hex(data));
    EXPECT_EQ(r.body["archive"]["fileName"], "my \"q\".zip");
}

// The file name is stored as the form quotes it: backslash escapes undone, nothing decoded, so a
// name that holds "%25" or "%0A" keeps them.
TEST_F(SimUpload, FileNameIsKeptAsSent) {
    auto c = Client();
    auto r =
        From(c.Post(path_, Form("file", "new%0Aline %25 50% \\\"q\\\".zip", "x"), kMultipartType));
    ASSERT_EQ(r.status, 200) << r.raw;
    // Backslash escapes are undone, but the percent sequences stay as sent.
    EXPECT_EQ(r.body["archive"]["fileName"], "new%0Aline %25 50% \"q\".zip");
}

// Whatever follows the closing delimiter is read and dropped.
TEST_F(SimUpload, EpilogueIsIgnored) {
    const std::string data = RandomBytes(1000);
    // Three MiB of 'e' follow the closing delimiter.
    const std::string body = Form("file", "a.zip", data) + std::string(3 << 20, 'e');
    auto c = Client();
    c.set_keep_alive(true);
    auto r = From(c.Post(path_, body, kMultipartType));
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["archive"]["size"], data.size());
    EXPECT_EQ(r.body["archive"]["sha256"], Sha256Hex(data));
    // The health check goes over the same kept-alive connection. It is understood only if the
    // whole epilogue was read.
    EXPECT_EQ(Send(c, "GET", "v1/healthz").status, 200);
}

TEST_F(SimUpload, EmptyArchive) {
    auto c = Client();
    auto r = From(c.Post(path_, Form("file", "empty.zip", ""), kMultipartType));
    ASSERT_EQ(r.status, 200) << r.raw;
    EXPECT_EQ(r.body["archive"]["size"], 0);
    // The digest of an empty input.
    EXPECT_EQ(r.body["archive"]["sha256"], Sha256Hex(""));
}

TEST_F(SimUpload, RefusesBadBodies) {
    const std::string good = Form("file", "a.zip", "data");
    struct Case {
        const char* label;
        std::string body;
        std::string type;
    };
    // Cutting kBoundary.size() + 6 characters removes the closing line ("--", the boundary, "--"
    // and CRLF), which leaves the part unclosed. "two file parts" then appends a second whole
    // form.
    const Case cases[] = {
        {"no file part", Form("archive", "a.zip", "data"), kMultipartType},
        {"two file parts",
         good.substr(0, good.size() - kBoundary.size() - 6) + "\r\n" +
             Form("file", "b.zip", "more").substr(0),
         kMultipartType},
        {"no closing boundary", good.substr(0, good.size() - kBoundary.size() - 6), kMultipartType},
        {"garbage", "this is not a form", kMultipartType},
        {"empty body", "", kMultipartType},
        {"not multipart", good, "application/octet-stream"},
        {"line feed in the file name", Form("file", "a\nb.zip", "data"), kMultipartType},
        {"no boundary parameter", good, "multipart/form-data"},
    };
    for (const auto& c : cases) {
        auto client = Client();
        auto r = From(client.Post(path_, c.body, c.type));
        EXPECT_EQ(r.status, 400) << c.label << ": " << r.raw;
        EXPECT_TRUE(r.body.is_object()) << c.label;
    }
    // None of them counted as the upload.
    EXPECT_EQ(Call("GET", "v1/application/demo/v1/versions/latest").body["status"],
              "AwaitingUpload");
}

TEST_F(SimUpload, RefusalsKeepTheConnectionUsable) {
    auto c = Client();
    c.set_keep_alive(true);
    // The body of a refused upload is read and dropped, so the next request on the connection
    // is understood.
    auto missing = From(c.Post("/api/v1/application/demo/v1/versions/nope",
                               Form("file", "a.zip", RandomBytes(50000)), kMultipartType));
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(Send(c, "GET", "v1/healthz").status, 200);
    auto ok = From(c.Post(path_, Form("file", "a.zip", "x"), kMultipartType));
    EXPECT_EQ(ok.status, 200) << ok.raw;
}

TEST(SimConnection, RefusedRequestsHaveTheirBodiesReadSoThatTheNextRequestIsUnderstood) {
    // The fault rule makes every PUT of applications answer 503, which gives the "injected
    // failure" case.
    auto settings = Settings(milliseconds(0), {*sim::ParseFaultRule("PUT:v1/application:503")});
    std::ostringstream log;
    sim::Emulator emu(settings, &log);
    ASSERT_EQ(emu.Bind("127.0.0.1", 0), std::nullopt);
    ASSERT_EQ(emu.Start(), std::nullopt);
    const std::string good = Basic(std::string("admin:") + kKey);
    const std::string next =
        "GET /api/v1/healthz HTTP/1.1\r\nHost: x\r\nAuthorization: " + good + "\r\n\r\n";
    // Bodies larger than one read, so that what is left unread stays on the connection.
    const std::string form = Form("file", "a.zip", RandomBytes(100000));
    const std::string doc = R"({"name":")" + std::string(100000, 'x') + R"("})";
    // Builds a raw request with a Content-Length header, so the server knows exactly where the
    // body ends.
    auto request = [](const std::string& head, const std::string& auth, const std::string& type,
                      const std::string& body) {
        return head + " HTTP/1.1\r\nHost: x\r\nAuthorization: " + auth +
               "\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
               "\r\n\r\n" + body;
    };
    struct Case {
        const char* label;
        std::string first;
        const char* status;
    };
    const Case cases[] = {
        {"wrong key",
         request("POST /api/v1/application", Basic("admin:nope"), "application/json", doc), "401"},
        {"upload to a missing version",
         request("POST /api/v1/application/none/v1/versions/v1", good, kMultipartType, form),
         "404"},
        {"injected failure", request("PUT /api/v1/application", good, "application/json", doc),
         "503"},
        {"form where JSON belongs", request("POST /api/v1/application", good, kMultipartType, form),
         "400"},
        {"unknown endpoint", request("POST /api/v1/nothing", good, "application/json", doc), "404"},
    };
    for (const auto& c : cases) {
        // Each case gets a new connection. The second request, sent on the same connection, gets
        // "200 OK" only if the server read the whole first body.
        RawConnection conn(emu.Port());
        conn.Write(c.first);
        std::string first = conn.ReadResponse();
        EXPECT_EQ(first.rfind(std::string("HTTP/1.1 ") + c.status, 0), 0u) << c.label << first;
        conn.Write(next);
        std::string second = conn.ReadResponse();
        EXPECT_EQ(second.rfind("HTTP/1.1 200 OK", 0), 0u) << c.label << ": " << second;
    }
    emu.Stop();
}

// The tool's HTTP client sends the form with chunked coding and may wait for "100 Continue".
struct CurlUpload {
    long status = 0;
    std::string response;
    std::size_t bytesSent = 0;
};

CurlUpload CurlPost(const std::string& url, const std::string& userpwd, const std::string& body) {
    CurlUpload out;
    // Holds the read position and a counter of the bytes handed to curl, so a test can tell
    // whether any body was sent.
    struct Source {
        const std::string* body;
        std::size_t pos = 0;
        std::size_t* sent;
    } src{&body, 0, &out.bytesSent};
    CURL* curl = curl_easy_init();
    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, ("Content-Type: " + kMultipartType).c_str());
    // With no body size given and this header, curl sends the body in chunks. The Expect header
    // makes it wait for the server's answer first.
    headers = curl_slist_append(headers, "Transfer-Encoding: chunked");
    headers = curl_slist_append(headers, "Expect: 100-continue");
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_USERPWD, userpwd.c_str());
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // curl waits up to 20 s for "100 Continue" or a final answer before it starts sending the body
    // anyway.
    curl_easy_setopt(curl, CURLOPT_EXPECT_100_TIMEOUT_MS, 20000L);
    curl_easy_setopt(curl, CURLOPT_READDATA, &src);
    curl_easy_setopt(
        curl, CURLOPT_READFUNCTION,
        +[](char* buf, std::size_t size, std::size_t n, void* p) -> std::size_t {
            auto* s = static_cast<Source*>(p);
            std::size_t k =
                std::min(size * n, std::min<std::size_t>(32768, s->body->size() - s->pos));
            std::memcpy(buf, s->body->data() + s->pos, k);
            s->pos += k;
            *s->sent += k;
            return k;
        });
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.response);
    curl_easy_setopt(
        curl, CURLOPT_WRITEFUNCTION,
        +[](char* data, std::size_t size, std::size_t n, void* p) -> std::size_t {
            static_cast<std::string*>(p)->append(data, size * n);
            return size * n;
        });
    CURLcode rc = curl_easy_perform(curl);
    EXPECT_EQ(rc, CURLE_OK) << curl_easy_strerror(rc);
    // CURLINFO_RESPONSE_CODE writes a long, which is the type of out.status.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return out;
}

TEST_F(SimUpload, ChunkedWithExpectContinueAsTheToolSendsIt) {
    const std::string url = "http://127.0.0.1:" + std::to_string(emu_->Port()) + path_;
    // 2 MiB plus 17 bytes, so the file does not end on a 32 KiB piece.
    const std::string data = RandomBytes(2 * 1024 * 1024 + 17);
    const std::string body = Form("file", "big.zip", data);

    auto refused = CurlPost(url, "admin:wrong", body);
    EXPECT_EQ(refused.status, 401);
    // The 401 comes after the headers and before any body, so the read callback was never called.
    EXPECT_EQ(refused.bytesSent, 0u) << "wrong credentials are refused before the body is sent";

    auto r = CurlPost(url, std::string("admin:") + kKey, body);
    ASSERT_EQ(r.status, 200) << r.response;
    json reply = json::parse(r.response);
    EXPECT_EQ(reply["archive"]["size"], data.size());
    EXPECT_EQ(reply["archive"]["sha256"], Sha256Hex(data));
}

TEST_F(SimHttp, LifecycleWithAStep) {
    // With a step of 150 ms, each state lasts long enough for the 20 ms polling to see it.
    Start(Settings(milliseconds(150)));
    CreateApp("demo");
    CreateVersion("demo", "v1", "imageTag");
    ASSERT_EQ(Call("PATCH", "v1/application/demo",
                   R"([{"op":"replace","path":"/activeVersion","value":"v1"}])")
                  .status,
              200);
    std::vector<std::string> versionStates, appStates;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        std::string vs = Call("GET", "v1/application/demo/v1/versions/v1").body["status"];
        std::string as = Call("GET", "v1/application/demo").body["status"];
        // Only changes are recorded, so the vectors end up as the sequence of distinct states.
        if (versionStates.empty() || versionStates.back() != vs) versionStates.push_back(vs);
        if (appStates.empty() || appStates.back() != as) appStates.push_back(as);
        if (as == "Running") break;
        std::this_thread::sleep_for(milliseconds(20));
    }
    // The version goes from Pending through Building to Ready. The application waits for the
    // version, then deploys, then runs.
    EXPECT_EQ(versionStates, (std::vector<std::string>{"Pending", "Building", "Ready"}));
    EXPECT_EQ(appStates, (std::vector<std::string>{"WaitingForVersion", "Deploying", "Running"}));
    auto info = Call("GET", "v1/application/demo/activeVersion").body;
    // A running application reports one HTTP server URL and one signalling server URL.
    EXPECT_EQ(info["httpServer"]["urls"].size(), 1u);
    EXPECT_EQ(info["signallingServer"]["urls"].size(), 1u);
}

TEST_F(SimHttp, QuickDeployFlowWithoutDelay) {
    Start(Settings(milliseconds(0)));
    auto app = Call("GET", "v1/skeleton/application").body;
    app["name"] = "qd-0123456789";
    ASSERT_EQ(Call("POST", "v1/application", app.dump()).status, 201);
    auto ver = Call("GET", "v1/skeleton/version").body;
    ver["name"] = "latest";
    ver["buildOptions"]["input"]["type"] = "blob";
    ASSERT_EQ(Call("POST", "v1/application/qd-0123456789/v1/versions", ver.dump()).status, 201);
    // A blob version waits for its archive before it can become Ready.
    EXPECT_EQ(Call("GET", "v1/application/qd-0123456789/v1/versions/latest").body["status"],
              "AwaitingUpload");
    auto c = Client();
    ASSERT_EQ(From(c.Post("/api/v1/application/qd-0123456789/v1/versions/latest",
                          Form("file", "a.zip", "zip"), kMultipartType))
                  .status,
              200);
    EXPECT_EQ(Call("GET", "v1/application/qd-0123456789/v1/versions/latest").body["status"],
              "Ready");
    ASSERT_EQ(Call("PATCH", "v1/application/qd-0123456789",
                   R"([{"op": "replace", "path": "/activeVersion", "value": "latest"}])")
                  .status,
              200);
    // With step 0, setting the active version makes the application run at once.
    EXPECT_EQ(Call("GET", "v1/application/qd-0123456789").body["status"], "Running");
    auto info = Call("GET", "v1/application/qd-0123456789/activeVersion").body;
    EXPECT_EQ(info["name"], "qd-0123456789");
    EXPECT_EQ(info["status"], "Running");
    // The expected URL puts the application's name as the host name under vrx-sim.localhost.
    EXPECT_EQ(info["httpServer"]["urls"],
              json::array({"https://qd-0123456789.vrx-sim.localhost/"}));
}

TEST_F(SimHttp, FailureInjection) {
    // The first rule fails the first application create once. The second rule fails any method on
    // a version path every time.
    Start(
        Settings(milliseconds(0), {*sim::ParseFaultRule("POST:v1/application:503:1"),
                                   *sim::ParseFaultRule("*:v1/application/*/v1/versions/*:500")}));
    // Requests without the key are refused before the rules and use none up.
    auto anon = Client("");
    // The anonymous request gets 401, and the first rule's single use is still left for the next
    // create.
    EXPECT_EQ(From(anon.Post("/api/v1/application", R"({"name":"a"})", "application/json")).status,
              401);
    auto injected = Call("POST", "v1/application", R"({"name":"a"})");
    EXPECT_EQ(injected.status, 503);
    EXPECT_EQ(injected.body["code"], 503);
    EXPECT_FALSE(injected.body.contains("status"));
    // The injected 503 stored nothing, so the application does not exist yet.
    EXPECT_EQ(Call("GET", "v1/application/a").status, 404) << "an injected failure changes nothing";
    EXPECT_EQ(Call("POST", "v1/application", R"({"name":"a"})").status, 201);
    CreateVersion("a", "latest", "blob", "");
    auto c = Client();
    c.set_keep_alive(true);
    // All three uploads get the injected 500 on one kept-alive connection. The health check that
    // follows on that connection shows each body was read.
    for (int i = 0; i < 3; ++i) {
        auto r = From(c.Post("/api/v1/application/a/v1/versions/latest",
                             Form("file", "a.zip", RandomBytes(20000)), kMultipartType));
        EXPECT_EQ(r.status, 500);
    }
    EXPECT_EQ(Send(c, "GET", "v1/healthz").status, 200);
}

// A late answer comes only after the whole request was read (the archive is in the version the
// answer shows), and holds the answer at least that long; a stop sends it out at once.
TEST_F(SimHttp, LateAnswers) {
    sim::ServerSettings s = Settings(milliseconds(0));
    // The first rule holds one upload for 0.6 s. The second holds a GET of "never" for 86400 s, a
    // whole day.
    s.lateAnswers = {*sim::ParseLateRule("POST:v1/application/*/v1/versions/*:0.6:1"),
                     *sim::ParseLateRule("GET:v1/application/never:86400")};
    Start(std::move(s));
    ASSERT_EQ(Call("POST", "v1/application", R"({"name":"a"})").status, 201);
    CreateVersion("a", "latest", "blob", "");
    auto c = Client();
    const auto start = std::chrono::steady_clock::now();
    auto up = From(c.Post("/api/v1/application/a/v1/versions/latest",
                          Form("file", "a.zip", RandomBytes(20000)), kMultipartType));
    // The answer took at least 600 ms, the rule's delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(600));
    EXPECT_EQ(up.status, 200);
    // The archive's size is in the answer, so the whole body was read before the delay began.
    EXPECT_EQ(up.body["archive"]["size"], 20000);

    // A request that would be held for a day: the stop ends the wait, and Stop returns.
    std::thread held([&] {
        auto never = Client();
        (void)never.Get("/api/v1/application/never");
    });
    // The 200 ms pause gives the held request time to arrive before the stop.
    std::this_thread::sleep_for(milliseconds(200));
    emu_->Stop();
    held.join();
}

TEST(SimTls, ServesHttpsWithTheGivenCertificate) {
    testsupport::TempDir dir;
    const std::string cert = (dir / "cert.pem").string(), key = (dir / "key.pem").string();
    auto gen =
        testsupport::RunProcess({"/usr/bin/openssl", "req", "-x509", "-newkey", "rsa:2048",
                                 "-nodes", "-keyout", key, "-out", cert, "-days", "1", "-subj",
                                 "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    ASSERT_EQ(gen.status, 0) << gen.err;

    std::ostringstream log;
    auto settings = Settings();
    settings.tlsCert = cert;
    settings.tlsKey = key;
    sim::Emulator emu(settings, &log);
    ASSERT_EQ(emu.Bind("127.0.0.1", 0), std::nullopt);
    ASSERT_EQ(emu.Start(), std::nullopt);
    // With TLS configured, the URL uses the https scheme.
    EXPECT_EQ(emu.Url(), "https://127.0.0.1:" + std::to_string(emu.Port()));

    httplib::SSLClient verified("127.0.0.1", emu.Port());
    verified.set_ca_cert_path(cert);
    // The certificate is its own CA, so the client's check succeeds only if the server presents
    // this exact certificate.
    verified.enable_server_certificate_verification(true);
    verified.set_basic_auth("admin", kKey);
    auto r = verified.Get("/api/v1/healthz");
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);

    httplib::Client plain("127.0.0.1", emu.Port());
    plain.set_basic_auth("admin", kKey);
    auto p = plain.Get("/api/v1/healthz");
    // Plain HTTP on the TLS port must not get a 200: either no answer comes back or an error
    // status does.
    EXPECT_TRUE(!p || p->status != 200);
    emu.Stop();
}

TEST(SimTls, UnreadableFilesAreAnError) {
    auto settings = Settings();
    settings.tlsCert = "/nonexistent/c.pem";
    settings.tlsKey = "/nonexistent/k.pem";
    sim::Emulator emu(settings, nullptr);
    // Missing TLS files are reported by Bind, and the message names the certificate's path.
    auto err = emu.Bind("127.0.0.1", 0);
    ASSERT_TRUE(err);
    EXPECT_NE(err->message.find("/nonexistent/c.pem"), std::string::npos);
}

TEST(SimBind, BusyPortIsAnError) {
    sim::Emulator first(Settings(), nullptr);
    ASSERT_EQ(first.Bind("127.0.0.1", 0), std::nullopt);
    sim::Emulator second(Settings(), nullptr);
    // The first emulator keeps its port, so a second Bind to that port returns an error.
    EXPECT_TRUE(second.Bind("127.0.0.1", first.Port()));
}

}  // namespace
