// Flag sets: parsing command lines, the exact error texts, typed reads and changed marks.
#include "cli/flags.hpp"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

// A set with one flag of each kind, as commands declare them.
struct Fixture {
    // Each test and each table case builds a fresh Fixture, so changed marks and values never
    // carry over between lines.
    cli::FlagSet set;
    Fixture() {
        set.String("name", "n", "", "Name");
        set.String("mode", "", "fast", "Mode");
        set.Bool("skip", "s", false, "Skip");
        set.Bool("dry-run", "d", false, "Dry run");
        set.Int64("count", "c", 3, "Count");
        set.Int64("retries", "", 0, "Retries");
        set.StringSlice("tags", "", {"default"}, "Tags");
    }
    // Dereferences the typed read without checking it, so callers must name a defined flag whose
    // type reads as string.
    std::string Str(const std::string& n) { return *set.GetString(n); }
    bool Bool(const std::string& n) { return *set.GetBool(n); }
};

// Every form, including a repeated flag where the last value wins, must set name to "v" and mark
// only name as changed.
TEST(FlagParse, EveryWayOfGivingAValue) {
    for (const Args& line : std::vector<Args>{{"--name=v"},
                                              {"--name", "v"},
                                              {"-n", "v"},
                                              {"-nv"},
                                              {"-n=v"},
                                              {"--name", "x", "--name", "v"}}) {
        Fixture f;
        auto r = f.set.Parse(line);
        ASSERT_TRUE(r.ok()) << line[0] << ": " << r.error().message;
        // Parse returns the words that were not consumed as flags or flag values; none remain
        // here.
        EXPECT_TRUE(r->empty());
        EXPECT_EQ(f.Str("name"), "v") << line[0];
        EXPECT_TRUE(f.set.Changed("name"));
        EXPECT_FALSE(f.set.Changed("mode"));
    }
}

// A bare boolean never consumes the next word: "false" stays a positional and --skip becomes true.
// Only the `=` form can give a boolean a value.
TEST(FlagParse, BooleansTakeAValueOnlyWithEquals) {
    Fixture f;
    auto r = f.set.Parse({"--skip", "false", "-d=false"});
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_TRUE(f.Bool("skip"));
    EXPECT_EQ(*r, Args{"false"});
    // Given with false: the value is false, but the flag still counts as given.
    EXPECT_FALSE(f.Bool("dry-run"));
    EXPECT_TRUE(f.set.Changed("dry-run"));
}

// In a shorthand group, booleans are set one letter at a time until a letter that takes a value;
// that flag takes the rest of the group or, when nothing is left, the next word.
TEST(FlagParse, CombinedShorthands) {
    Fixture f;
    ASSERT_TRUE(f.set.Parse({"-sd"}).ok());
    EXPECT_TRUE(f.Bool("skip"));
    EXPECT_TRUE(f.Bool("dry-run"));

    Fixture g;  // booleans, then a flag that takes the rest of the group as its value
    ASSERT_TRUE(g.set.Parse({"-sdnvalue"}).ok());
    EXPECT_TRUE(g.Bool("skip"));
    EXPECT_EQ(g.Str("name"), "value");

    Fixture h;  // ... or the next word
    auto r = h.set.Parse({"-sn", "value", "pos"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(h.Str("name"), "value");
    EXPECT_EQ(*r, Args{"pos"});
}

// An empty word and a lone "-" count as positionals; "--" itself is dropped, and every word after
// it, flag-like or not, is passed through as a positional.
TEST(FlagParse, PositionalsMixAndDoubleDashEndsFlags) {
    Fixture f;
    auto r = f.set.Parse({"a", "--skip", "", "-", "b", "--", "--name", "x", "-s"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(*r, (Args{"a", "", "-", "b", "--name", "x", "-s"}));
    EXPECT_FALSE(f.set.Changed("name"));
}

// Once a flag needs a value, the next word is taken as that value without being checked for a
// leading dash.
TEST(FlagParse, AValueIsTakenAsWrittenEvenIfItLooksLikeAFlag) {
    Fixture f;
    ASSERT_TRUE(f.set.Parse({"--name", "--skip"}).ok());
    EXPECT_EQ(f.Str("name"), "--skip");
    EXPECT_FALSE(f.set.Changed("skip"));
}

// Trace: the first --tags replaces the default with [a b]. The second value is read as a CSV
// record, where the quoted field "c,d" stays whole and e follows. The empty third value adds
// nothing. String() re-quotes fields that contain a comma.
TEST(FlagParse, ListsReplaceTheDefaultThenAppendCsvRecords) {
    Fixture f;
    ASSERT_TRUE(f.set.Parse({"--tags", "a,b", "--tags=\"c,d\",e", "--tags", ""}).ok());
    EXPECT_EQ(*f.set.GetStringSlice("tags"), (Args{"a", "b", "c,d", "e"}));
    EXPECT_EQ(f.set.Lookup("tags")->value->String(), R"([a,b,"c,d",e])");

    Fixture untouched;
    EXPECT_EQ(*untouched.set.GetStringSlice("tags"), Args{"default"});
}

TEST(FlagParse, IntegersAcceptPrefixedForms) {
    Fixture f;
    // "0x10" parses as 16 through the prefix; "-2" is given with = so it cannot be mistaken for a
    // shorthand word.
    ASSERT_TRUE(f.set.Parse({"-c", "0x10", "--retries=-2"}).ok());
    EXPECT_EQ(*f.set.GetInt64("count"), 16);
    EXPECT_EQ(*f.set.GetInt64("retries"), -2);
}

// Long-form errors name the flag as "-c, --count" when it has a shorthand; shorthand errors name
// the letter and quote the whole word it came from ("-sx", "-sn").
TEST(FlagParse, ErrorTexts) {
    struct Case {
        Args line;
        std::string want;
    };
    const Case cases[] = {
        {{"--bogus"}, "unknown flag: --bogus"},
        {{"--bogus=1"}, "unknown flag: --bogus"},
        {{"-x"}, "unknown shorthand flag: 'x' in -x"},
        {{"-sx"}, "unknown shorthand flag: 'x' in -sx"},
        {{"--name"}, "flag needs an argument: --name"},
        {{"a", "-n"}, "flag needs an argument: 'n' in -n"},
        {{"-sn"}, "flag needs an argument: 'n' in -sn"},
        {{"---x"}, "bad flag syntax: ---x"},
        {{"--=x"}, "bad flag syntax: --=x"},
        {{"--count", "x"}, R"(invalid argument "x" for "-c, --count" flag: not a whole number)"},
        {{"--retries=9223372036854775808"},
         R"(invalid argument "9223372036854775808" for "--retries" flag: out of range: the number must lie between -9223372036854775808 and 9223372036854775807)"},
        {{"--skip=maybe"},
         R"(invalid argument "maybe" for "-s, --skip" flag: not a boolean: use true or false)"},
        {{"-s=2"},
         R"(invalid argument "2" for "-s, --skip" flag: not a boolean: use true or false)"},
        {{"--tags", "a\"b"},
         R"(invalid argument "a\"b" for "--tags" flag: parse error on line 1, column 2: bare " in non-quoted-field)"},
    };
    for (const auto& c : cases) {
        Fixture f;
        auto r = f.set.Parse(c.line);
        ASSERT_FALSE(r.ok()) << c.line[0];
        EXPECT_EQ(r.error().message, c.want);
    }
}

// Set returns an optional-like error that is empty on success. A failed conversion leaves the flag
// unchanged and unmarked, and an unknown name is never reported as changed.
TEST(FlagSet, SetByTheProgramMarksChanged) {
    Fixture f;
    EXPECT_FALSE(f.set.Set("name", "prog"));
    EXPECT_TRUE(f.set.Changed("name"));
    EXPECT_EQ(f.Str("name"), "prog");
    EXPECT_EQ(f.set.Set("nope", "x")->message, "no such flag -nope");
    auto bad = f.set.Set("count", "many");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->message,
              R"(invalid argument "many" for "-c, --count" flag: not a whole number)");
    EXPECT_FALSE(f.set.Changed("count"));
    EXPECT_FALSE(f.set.Changed("nope"));
}

// Each typed getter fails, with texts naming the requested and the actual type, when the flag is
// undefined or of another type; a string read of a stringSlice fails too.
TEST(FlagSet, TypedReadsCheckTheType) {
    Fixture f;
    EXPECT_EQ(f.set.GetString("nope").error().message, "flag accessed but not defined: nope");
    EXPECT_EQ(f.set.GetBool("name").error().message,
              "trying to get bool value of flag of type string");
    EXPECT_EQ(f.set.GetInt64("skip").error().message,
              "trying to get int64 value of flag of type bool");
    EXPECT_EQ(f.set.GetStringSlice("count").error().message,
              "trying to get stringSlice value of flag of type int64");
    EXPECT_EQ(f.set.GetString("tags").error().message,
              "trying to get string value of flag of type stringSlice");
}

// A text type of the program's own, as added at run time.
class TextValue : public cli::Value {
  public:
    explicit TextValue(std::string v) : v_(std::move(v)) {}
    std::string String() const override { return v_; }
    util::Status Set(const std::string& t) override {
        v_ = t;
        return {};
    }
    std::string Type() const override { return "string"; }

  private:
    std::string v_;
};

TEST(FlagSet, CustomTextTypesReadAsText) {
    Fixture f;
    ASSERT_TRUE(f.set.Parse({"--name", "n"}).ok());
    // Added after a parse: defValue is taken from the value's String() at registration, and the
    // flag starts unchanged.
    cli::Flag& added = f.set.Var(std::make_unique<TextValue>("imageTag"), "type", "", "");
    EXPECT_EQ(added.defValue, "imageTag");
    EXPECT_FALSE(f.set.Changed("type"));
    EXPECT_EQ(f.Str("type"), "imageTag");
    EXPECT_FALSE(f.set.Set("type", "blob"));
    EXPECT_EQ(f.Str("type"), "blob");

    std::vector<std::string> visited;
    f.set.VisitChanged([&](const cli::Flag& fl) { visited.push_back(fl.name); });
    // Only the two flags given so far (--name by Parse, type by Set) are visited.
    EXPECT_EQ(visited, (Args{"name", "type"}));
}

// Declaring the bound flag overwrites the target with the declared default right away, before any
// parse, which is why "stale" is gone.
TEST(FlagSet, BoundTextFlagWritesItsVariable) {
    std::string target = "stale";
    cli::FlagSet set;
    set.StringVar(&target, "config", "", "", "Config");
    EXPECT_EQ(target, "");
    ASSERT_TRUE(set.Parse({"--config", "/tmp/x.yaml"}).ok());
    EXPECT_EQ(target, "/tmp/x.yaml");
    EXPECT_EQ(*set.GetString("config"), "/tmp/x.yaml");
}

// Shared hands the same flag object to another set, so parsing through `user` marks and sets the
// flag that `owner` holds; adding it twice still leaves user with two flags.
TEST(FlagSet, SharedFlagsAreOneFlag) {
    cli::FlagSet owner, user;
    owner.String("config", "", "", "Config");
    user.String("name", "", "", "Name");
    user.AddShared(owner.Shared("config"));
    user.AddShared(owner.Shared("config"));  // a second time: nothing happens
    ASSERT_TRUE(user.Parse({"--config", "c"}).ok());
    EXPECT_TRUE(owner.Changed("config"));
    EXPECT_EQ(*owner.GetString("config"), "c");
    EXPECT_EQ(user.Sorted().size(), 2u);
}

// Both a repeated long name and a repeated shorthand end the process; the expected text fragments
// must appear in the abort message.
TEST(FlagSetDeathTest, RedefiningANameOrShorthandAborts) {
    EXPECT_DEATH(
        {
            cli::FlagSet s;
            s.String("a", "", "", "");
            s.Bool("a", "", false, "");
        },
        "flag redefined: a");
    EXPECT_DEATH(
        {
            cli::FlagSet s;
            s.String("a", "x", "", "");
            s.Bool("b", "x", false, "");
        },
        "shorthand -x");
}

}  // namespace
