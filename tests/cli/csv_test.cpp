// The comma-separated records that list flags read and show.
#include "cli/csv.hpp"

#include <gtest/gtest.h>

namespace {

using Fields = std::vector<std::string>;

TEST(ReadCsvRecord, Fields) {
    struct Case {
        std::string in;
        Fields want;
    };
    const Case cases[] = {
        {"a", {"a"}},
        {"a,b,c", {"a", "b", "c"}},
        {"a,,b,", {"a", "", "b", ""}},
        {" a , b", {" a ", " b"}},
        {R"("x,y",z)", {"x,y", "z"}},
        {R"("say ""hi""")", {"say \"hi\""}},
        {R"("")", {""}},
        {"a\r", {"a"}},             // a carriage return that ends the text
        {"a\rb,c", {"a\rb", "c"}},  // one inside a field is no line break
        {"\"two\nlines\",x", {"two\nlines", "x"}},
        {"\"two\r\nlines\"", {"two\nlines"}},
        {"\"x\ny\",\"a,\nb\"", {"x\ny", "a,\nb"}},
    };
    for (const auto& c : cases) {
        auto r = cli::ReadCsvRecord(c.in);
        ASSERT_TRUE(r.ok()) << c.in << ": " << r.error().message;
        EXPECT_EQ(*r, c.want) << c.in;
    }
}

TEST(ReadCsvRecord, ErrorsNameLineAndColumn) {
    struct Case {
        std::string in, want;
    };
    const Case cases[] = {
        {R"(a"b)", R"(parse error on line 1, column 2: bare " in non-quoted-field)"},
        {R"(ab,c"d)", R"(parse error on line 1, column 5: bare " in non-quoted-field)"},
        {R"("ab"c)", R"(parse error on line 1, column 4: extraneous or missing " in quoted-field)"},
        {R"("abc)", R"(parse error on line 1, column 5: extraneous or missing " in quoted-field)"},
        {"\"a\nbc",
         R"(record on line 1; parse error on line 2, column 3: extraneous or missing " in quoted-field)"},
        {"", "EOF"},
    };
    for (const auto& c : cases) {
        auto r = cli::ReadCsvRecord(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error().message, c.want) << c.in;
    }
}

// The whole text is one record: a line break outside quotes would drop what follows it.
TEST(ReadCsvRecord, LineBreakOutsideQuotesIsAnError) {
    struct Case {
        std::string in, want;
    };
    const std::string reason = ": line break outside a quoted field";
    const Case cases[] = {
        {"-a,-b\n-c,-d", "parse error on line 1, column 6" + reason},
        {"a\r\nb", "parse error on line 1, column 2" + reason},
        {"a,b\n", "parse error on line 1, column 4" + reason},
        {"\n", "parse error on line 1, column 1" + reason},
        {"\n\na,b", "parse error on line 1, column 1" + reason},
        {"\"a\"\nb", "parse error on line 1, column 4" + reason},
        {"\"two\nlines\",x\ny", "record on line 1; parse error on line 2, column 9" + reason},
    };
    for (const auto& c : cases) {
        auto r = cli::ReadCsvRecord(c.in);
        ASSERT_FALSE(r.ok()) << c.in;
        EXPECT_EQ(r.error().message, c.want) << c.in;
    }
}

TEST(WriteCsvRecord, QuotesOnlyWhereNeeded) {
    EXPECT_EQ(cli::WriteCsvRecord({}), "");
    EXPECT_EQ(cli::WriteCsvRecord({"a", "b"}), "a,b");
    EXPECT_EQ(cli::WriteCsvRecord({"x,y", "say \"hi\"", " lead", "", "in ner"}),
              R"("x,y","say ""hi"""," lead",,in ner)");
    // What is written reads back the same.
    Fields tricky = {"x,y", "q\"", "two\nlines", "plain"};
    auto back = cli::ReadCsvRecord(cli::WriteCsvRecord(tricky));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, tricky);
}

}  // namespace
