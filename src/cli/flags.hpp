// Typed command-line flags and flag sets.
//
// A flag has a name, an optional one-letter shorthand, a value of some type, the text of its
// default, a help text, hidden and required marks, and a changed mark that is set when the user
// gave the flag on the command line or the program set it through FlagSet::Set.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "util/error.hpp"

namespace cli {

// The value held by a flag. Custom value types implement this interface; a custom type whose
// Type() is "string" is treated as a text flag everywhere (help, parsing, FlagSet getters).
class Value {
  public:
    virtual ~Value() = default;
    // The current value as text ("true", "42", "[a,b]" for lists).
    virtual std::string String() const = 0;
    // Parses and stores `text`; returns the parser's error text on refusal.
    virtual util::Status Set(const std::string& text) = 0;
    // "string", "bool", "int64", "stringSlice", or a custom type name.
    virtual std::string Type() const = 0;
};

struct Flag {
    // Whether the flag is a boolean, which takes no value unless written with "=".
    bool IsBool() const { return value && value->Type() == "bool"; }

    std::string name;
    std::string shorthand;  // empty, or one character
    std::string usage;
    std::unique_ptr<Value> value;
    std::string defValue;  // text of the default, as String() gave it at registration
    // What help says of the default in place of "default <value>", for a flag whose declared
    // default is not what the command uses (a limit that each step of a command sets itself);
    // empty: the declared default, when it is not the zero value of the flag's type.
    std::string defaultText;
    bool hidden = false;
    bool required = false;
    bool changed = false;
};

class FlagSet {
  public:
    FlagSet() = default;
    FlagSet(const FlagSet&) = delete;
    FlagSet& operator=(const FlagSet&) = delete;

    // Registration. Each returns the new flag so that callers can mark it hidden or required.
    // Registering a name (or shorthand) twice is a programming error and aborts.
    Flag& String(const std::string& name, const std::string& shorthand, const std::string& def,
                 const std::string& usage);
    Flag& Bool(const std::string& name, const std::string& shorthand, bool def,
               const std::string& usage);
    Flag& Int64(const std::string& name, const std::string& shorthand, std::int64_t def,
                const std::string& usage);
    // A list of texts: each occurrence is read as one CSV record and appended.
    Flag& StringSlice(const std::string& name, const std::string& shorthand,
                      const std::vector<std::string>& def, const std::string& usage);
    // A text flag that stores its value in `*target` (which must outlive the flag set); `*target`
    // is set to `def` now.
    Flag& StringVar(std::string* target, const std::string& name, const std::string& shorthand,
                    const std::string& def, const std::string& usage);
    // A flag holding a value of a custom type.
    Flag& Var(std::unique_ptr<Value> value, const std::string& name, const std::string& shorthand,
              const std::string& usage);
    // Adds a flag owned elsewhere (used to share persistent flags with descendants). Nothing
    // happens when a flag of that name is already present (a local flag shadows a shared one).
    void AddShared(std::shared_ptr<Flag> flag);
    // The shared handle of a flag of this set (for AddShared), or null.
    std::shared_ptr<Flag> Shared(const std::string& name) const;

    Flag* Lookup(const std::string& name) const;
    Flag* LookupShorthand(const std::string& shorthand) const;
    bool Has(const std::string& name) const { return Lookup(name) != nullptr; }
    // True when the flag exists and carries the changed mark.
    bool Changed(const std::string& name) const;

    // Sets a flag from text as if given on the command line (sets the changed mark).
    // Errors: "no such flag -<name>", or the refusal of the value as the command line reports
    // it: "invalid argument \"<text>\" for \"<flag>\" flag: <parser's error text>".
    util::Status Set(const std::string& name, const std::string& text);

    // Parses a command line: flags (--name=value, --name value, -n value, -nvalue, -n=value,
    // combined short booleans "-ab"; a boolean takes a value only in the "=" form) mixed with
    // positional arguments; a lone "--" ends the flags. Returns the positional arguments, or the
    // first error ("unknown flag: --x", "flag needs an argument: --x", "bad flag syntax: ---x",
    // "unknown shorthand flag: 'x' in -xy", the invalid-argument text of Set ...).
    util::Result<std::vector<std::string>> Parse(const std::vector<std::string>& args);

    // Typed reads. Errors: "flag accessed but not defined: <name>", or
    // "trying to get <type> value of flag of type <actual type>".
    util::Result<std::string> GetString(const std::string& name) const;
    util::Result<bool> GetBool(const std::string& name) const;
    util::Result<std::int64_t> GetInt64(const std::string& name) const;
    util::Result<std::vector<std::string>> GetStringSlice(const std::string& name) const;

    // All flags in ascending order of name.
    std::vector<Flag*> Sorted() const;
    // Calls `fn` for each flag with the changed mark, in ascending order of name.
    void VisitChanged(const std::function<void(const Flag&)>& fn) const;
    bool Empty() const { return flags_.empty(); }

  private:
    Flag& add(std::shared_ptr<Flag> flag);
    std::vector<std::shared_ptr<Flag>> flags_;  // in order of registration
};

}  // namespace cli
