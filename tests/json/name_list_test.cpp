// Picking names out of a list as its text arrives: the names a decoded list would give, however
// the text is cut into pieces, and nothing for a text Decode would not take as a list.
#include "json/name_list.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/json.hpp"

namespace {

// The names as one line each: "name" or "name|status".
std::string Show(const std::vector<json::ListedName>& names) {
    std::string out;
    for (const auto& n : names) out += n.name + (n.status ? "|" + *n.status : "") + "\n";
    return out;
}

// What the names of `text` are by the decoded list: the model the reader must follow.
std::optional<std::string> FromDecoded(const std::string& text) {
    auto doc = json::Decode(text);
    if (!doc || !doc->is_array()) return std::nullopt;
    std::vector<json::ListedName> names;
    for (const auto& item : *doc) {
        const json::Value* name = &item;
        if (item.is_object()) {
            auto it = item.find("name");
            if (it == item.end()) continue;
            name = &*it;
        }
        if (!name->is_string()) continue;
        json::ListedName n{name->get<std::string>(), std::nullopt};
        if (item.is_object()) {
            auto status = item.find("status");
            if (status != item.end() && status->is_string()) n.status = status->get<std::string>();
        }
        names.push_back(std::move(n));
    }
    return Show(names);
}

// The reader fed `text` in pieces of `piece` bytes (0: at once).
std::optional<std::string> Read(const std::string& text, std::size_t piece = 0,
                                std::size_t maxBytes = 1 << 20) {
    json::NameListReader reader(maxBytes);
    const std::size_t step = piece == 0 ? std::max<std::size_t>(text.size(), 1) : piece;
    for (std::size_t at = 0; at < text.size(); at += step) {
        if (!reader.Feed(std::string_view(text).substr(at, step))) return std::nullopt;
    }
    auto names = reader.Finish();
    if (!names) return std::nullopt;
    return Show(*names);
}

// 2^1024 - 2^970, the least number that reads as an infinite double, and a number just below it.
const std::string kOverflow =
    "17976931348623158079372897140530341507993413271003782693617377898044496829276475094664901797"
    "75872070963302864166928879109465555478519404026306574886715058206819089020007083836762738548"
    "45817711531764475730270069855571366959622842914819860834936475292719074168444365510704342711"
    "559699508093042880177904174497792";
const std::string kBelowOverflow = kOverflow.substr(0, kOverflow.size() - 1) + "1.9";

TEST(NameList, NamesAsTheDecodedListGivesThem) {
    struct Case {
        std::string name, text;
        std::optional<std::string> want;
    } cases[] = {
        {"objects, strings and other elements",
         R"([{"name":"shop","status":"Running"},{"name":"blog"},7,"plain",null,[{"name":"x"}]])",
         "shop|Running\nblog\nplain\n"},
        {"empty list", " [ ] ", ""},
        {"blanks everywhere", " \t\r\n[ { \"name\" : \"a\" , \"status\" : \"s\" } , \"b\" ]\n",
         "a|s\nb\n"},
        {"a name that is no text gives nothing", R"([{"name":5,"status":"s"},{"status":"t"}])", ""},
        {"a status that is no text is left out", R"([{"name":"a","status":{"phase":"x"}}])", "a\n"},
        {"a repeated key: the last one counts",
         R"([{"name":"a","name":"b"},{"name":"c","name":null},{"name":1,"name":"d"}])", "b\nd\n"},
        {"members of nested objects are not the element's",
         R"([{"spec":{"name":"inner","status":"x"},"name":"outer"}])", "outer\n"},
        {"keys and texts are decoded",
         R"([{"n\u0061me":"a\"b\\c\/d\u00e9\ud83d\ude00","st\u0061tus":"\t"}])",
         "a\"b\\c/d\xC3\xA9\xF0\x9F\x98\x80|\t\n"},
        {"a lone surrogate and bytes that are not UTF-8 become U+FFFD",
         "[\"\\ud800x\", \"a\xFF\", {\"name\": \"\xC3\"}]",
         "\xEF\xBF\xBDx\na\xEF\xBF\xBD\n\xEF\xBF\xBD\n"},
        {"a key that only looks like name", R"([{"Name":"a","names":"b","name ":"c"}])", ""},
        {"a long key is none of the keys looked for",
         "[{\"" + std::string(100, 'n') + "\":\"a\",\"name\":\"b\"}]", "b\n"},
        {"numbers of every form", R"([0,-0,12,-3.25,1e5,2E+3,4e-2,{"n":-0.5e-7,"name":"a"}])",
         "a\n"},
        {"literals", R"([true,false,null,{"name":"a","x":[true,null]}])", "a\n"},
        {"numbers as large as a double holds, and numbers too small for one",
         "[\"a\",1.7976931348623158e308,-" + kBelowOverflow + "," +
             "1e-400,0e99999999999999999999]",
         "a\n"},
        {"a number too large for a double", R"(["a",1e309])", std::nullopt},
        {"a negative number too large for a double", R"(["a",{"n":-1e400}])", std::nullopt},
        {"a number that rounds to infinity", R"(["a",1.797693134862315808e308])", std::nullopt},
        {"an integer too large for a double", "[\"a\"," + kOverflow + "]", std::nullopt},
        {"a byte order mark before the list", "\xEF\xBB\xBF[\"a\"]", "a\n"},
        // Not a list, or not JSON: nothing.
        {"an object", R"({"name":"a"})", std::nullopt},
        {"null", "null", std::nullopt},
        {"a text", R"("a")", std::nullopt},
        {"empty", "", std::nullopt},
        {"cut short", R"(["a","b")", std::nullopt},
        {"cut inside a text", R"(["a)", std::nullopt},
        {"a trailing comma", R"(["a",])", std::nullopt},
        {"a missing comma", R"(["a" "b"])", std::nullopt},
        {"a comma first", R"([,"a"])", std::nullopt},
        {"a trailing comma in an object", R"([{"name":"a",}])", std::nullopt},
        {"a key without value", R"([{"name"}])", std::nullopt},
        {"a key that is no text", R"([{name:"a"}])", std::nullopt},
        {"brackets that do not match", R"(["a"})", std::nullopt},
        {"something after the list", R"(["a"] x)", std::nullopt},
        {"a second document", R"(["a"]["b"])", std::nullopt},
        {"a leading zero", "[01]", std::nullopt},
        {"a bare minus", "[-]", std::nullopt},
        {"a dot without digits", "[1.]", std::nullopt},
        {"an exponent without digits", "[1e+]", std::nullopt},
        {"a misspelt literal", "[nul]", std::nullopt},
        {"a literal run on", "[truex]", std::nullopt},
        {"a control character in a text", "[\"a\nb\"]", std::nullopt},
        {"an unknown escape", R"(["\x41"])", std::nullopt},
        {"a short unicode escape", R"(["\u12"])", std::nullopt},
        {"a NUL byte after the list", std::string("[\"a\"]\0", 6), std::nullopt},
        {"two byte order marks", "\xEF\xBB\xBF\xEF\xBB\xBF[]", std::nullopt},
        {"a broken byte order mark", "\xEF\xBB[]", std::nullopt},
        {"a byte order mark after a blank", " \xEF\xBB\xBF[]", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FromDecoded(c.text), c.want) << c.name << " (the model disagrees)";
        EXPECT_EQ(Read(c.text), c.want) << c.name;
        // However the text arrives, the result is the same.
        for (std::size_t piece : {1, 2, 3, 7}) {
            EXPECT_EQ(Read(c.text, piece), c.want) << c.name << ", pieces of " << piece;
        }
    }
}

TEST(NameList, NestingIsBoundedAsDecodeBoundsIt) {
    const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(Read(nested(json::kMaxDepth), 4096, 1 << 20), "");
    EXPECT_EQ(Read(nested(json::kMaxDepth + 1), 4096, 1 << 20), std::nullopt);
    EXPECT_FALSE(json::Decode(nested(json::kMaxDepth + 1)).ok());
}

TEST(NameList, ATextLongerThanTheLimitGivesNothing) {
    const std::string text = R"(["a","b"])";
    EXPECT_EQ(Read(text, 0, text.size()), "a\nb\n");
    EXPECT_EQ(Read(text, 0, text.size() - 1), std::nullopt);
    EXPECT_EQ(Read(text, 1, text.size() - 1), std::nullopt);
    // Blanks after the list count too.
    EXPECT_EQ(Read(text + "  ", 3, text.size() + 1), std::nullopt);

    // Once refused, the reader takes nothing more.
    json::NameListReader reader(4);
    EXPECT_FALSE(reader.Feed(text));
    EXPECT_FALSE(reader.Feed("]"));
    EXPECT_FALSE(reader.Finish());
}

TEST(NameList, KeepsOnlyTheNamesAsked) {
    std::vector<std::string> asked;
    json::NameListReader reader(1 << 10, [&](std::string_view name) {
        asked.emplace_back(name);
        return name.starts_with("s");
    });
    ASSERT_TRUE(
        reader.Feed(R"(["shop",{"name":"blog","status":"x"},{"name":"site","status":"y"}])"));
    auto names = reader.Finish();
    ASSERT_TRUE(names);
    EXPECT_EQ(Show(*names), "shop\nsite|y\n");
    EXPECT_EQ(asked, (std::vector<std::string>{"shop", "blog", "site"}));
}

}  // namespace
