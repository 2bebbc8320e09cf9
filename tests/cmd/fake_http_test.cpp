// The fake HTTP client of the command tests: a rule answers once unless it repeats, so that a
// duplicated request fails the test.
#include "fake_http.hpp"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <string>

namespace {

util::Result<http::Response> get(testsupport::FakeHttp& http, const std::string& url) {
    http::Request req;
    req.method = "GET";
    req.url = url;
    return http.Send(req);
}

TEST(FakeHttp, ARuleAnswersOnceUnlessItRepeats) {
    testsupport::FakeHttp http;
    http.Answer("GET", "/once", 200, "first");
    http.AnswerEach("GET", "/poll", 202, "again");
    EXPECT_EQ(get(http, "http://h/once")->body, "first");
    EXPECT_NONFATAL_FAILURE((void)get(http, "http://h/once"),
                            "duplicated request: GET http://h/once");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get(http, "http://h/poll")->code, 202);
}

TEST(FakeHttp, RulesOfOneRequestAnswerInTurnNewestFirst) {
    testsupport::FakeHttp http;
    http.Answer("GET", "/x", 503, "busy");
    http.Answer("GET", "/x", 200, "ready");
    EXPECT_EQ(get(http, "http://h/x")->code, 200);
    EXPECT_EQ(get(http, "http://h/x")->code, 503);
    EXPECT_NONFATAL_FAILURE((void)get(http, "http://h/x"), "duplicated request");
}

TEST(FakeHttp, AnAllowedRuleMayGoUnusedButStillAnswersOnce) {
    testsupport::FakeHttp http;
    http.Allow("GET", "/template", 200, "{}");
    http.Allow("GET", "/unused", 200, "{}");
    EXPECT_EQ(get(http, "http://h/template")->code, 200);
    EXPECT_NONFATAL_FAILURE((void)get(http, "http://h/template"), "duplicated request");
}

}  // namespace
