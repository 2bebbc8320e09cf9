/*
 * Implements the built-in flag value types and the FlagSet that registers, parses and reads flags.
 * Each typed registration wraps a value in a Flag through Var, and add checks it and records the
 * text of its default. Parse walks the arguments and hands every flag value to Set, which stores
 * it through the flag's Value and sets the changed mark. The Get methods first compare the Value's
 * Type() text. They then read a built-in type directly, or re-parse a custom type's String()
 * output.
 */
#include "cli/flags.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "cli/csv.hpp"
#include "cli/textconv.hpp"

namespace cli {
namespace {

// A text value held inside the flag itself; Set takes any text and never fails.
class StringValue : public Value {
  public:
    explicit StringValue(std::string v) : v_(std::move(v)) {}
    std::string String() const override { return v_; }
    util::Status Set(const std::string& text) override {
        v_ = text;
        return {};
    }
    std::string Type() const override { return "string"; }

  private:
    std::string v_;
};

// A text value kept in a variable owned by the caller.
class BoundStringValue : public Value {
  public:
    // The default is written into *target at once, so the caller's variable holds it even if the
    // flag is never given; target is dereferenced and so must not be null.
    BoundStringValue(std::string* target, const std::string& def) : target_(target) {
        *target_ = def;
    }
    std::string String() const override { return *target_; }
    util::Status Set(const std::string& text) override {
        *target_ = text;
        return {};
    }
    std::string Type() const override { return "string"; }

  private:
    std::string* target_;
};

class BoolValue : public Value {
  public:
    explicit BoolValue(bool v) : v_(v) {}
    std::string String() const override { return FormatBool(v_); }
    // On a parse failure v_ keeps its old value and the parser's error is returned, which
    // FlagSet::Set wraps in its invalid-argument message.
    util::Status Set(const std::string& text) override {
        auto r = ParseBool(text);
        if (!r) return r.error();
        v_ = *r;
        return {};
    }
    std::string Type() const override { return "bool"; }
    bool Get() const { return v_; }

  private:
    bool v_;
};

class Int64Value : public Value {
  public:
    explicit Int64Value(std::int64_t v) : v_(v) {}
    std::string String() const override { return std::to_string(v_); }
    // As with BoolValue, a refused text leaves the stored number unchanged.
    util::Status Set(const std::string& text) override {
        auto r = ParseInt64(text);
        if (!r) return r.error();
        v_ = *r;
        return {};
    }
    std::string Type() const override { return "int64"; }
    std::int64_t Get() const { return v_; }

  private:
    std::int64_t v_;
};

// The first value given replaces the default; later ones are appended.
class StringSliceValue : public Value {
  public:
    explicit StringSliceValue(std::vector<std::string> v) : v_(std::move(v)) {}
    // The brackets around the CSV text are what GetStringSlice strips from custom list types, and
    // an empty list prints as "[]", the text DefaultIsZero in help treats as no default.
    std::string String() const override { return "[" + WriteCsvRecord(v_) + "]"; }
    // Example: default [a]; Set("b,c") gives [b,c] because set_ is still false and the default is
    // dropped; Set("d") then gives [b,c,d]. An empty text adds nothing but still clears the
    // default on first use.
    util::Status Set(const std::string& text) override {
        std::vector<std::string> record;
        if (!text.empty()) {
            auto r = ReadCsvRecord(text);
            if (!r) return r.error();
            record = std::move(r).value();
        }
        if (!set_) v_.clear();
        v_.insert(v_.end(), record.begin(), record.end());
        set_ = true;
        return {};
    }
    std::string Type() const override { return "stringSlice"; }
    const std::vector<std::string>& Get() const { return v_; }

  private:
    std::vector<std::string> v_;
    bool set_ = false;
};

// Used only for mistakes in registering flags, not for user input; it prints and aborts the
// process.
[[noreturn]] void ProgrammingError(const std::string& text) {
    std::cerr << "internal error: " << text << "\n";
    std::abort();
}

util::Error TypeMismatch(const std::string& wanted, const Flag& f) {
    return util::Error{"trying to get " + wanted + " value of flag of type " + f.value->Type()};
}

util::Error NotDefined(const std::string& name) {
    return util::Error{"flag accessed but not defined: " + name};
}

}  // namespace

// Every registration ends here; a duplicate name, a shorthand longer than one character or a
// reused shorthand aborts. The returned reference stays valid as flags_ grows, because each Flag
// lives behind its own shared_ptr.
Flag& FlagSet::add(std::shared_ptr<Flag> flag) {
    if (Lookup(flag->name)) ProgrammingError("flag redefined: " + flag->name);
    if (flag->shorthand.size() > 1) {
        ProgrammingError("shorthand of " + flag->name + " is more than one character");
    }
    if (!flag->shorthand.empty()) {
        if (Flag* other = LookupShorthand(flag->shorthand)) {
            ProgrammingError("shorthand -" + flag->shorthand + " of " + flag->name +
                             " is already used by " + other->name);
        }
    }
    // Captured before any Set, so defValue keeps the registration default for help even after
    // parsing changes the value.
    flag->defValue = flag->value->String();
    flags_.push_back(std::move(flag));
    return *flags_.back();
}

Flag& FlagSet::String(const std::string& name, const std::string& shorthand, const std::string& def,
                      const std::string& usage) {
    return Var(std::make_unique<StringValue>(def), name, shorthand, usage);
}

Flag& FlagSet::StringVar(std::string* target, const std::string& name, const std::string& shorthand,
                         const std::string& def, const std::string& usage) {
    return Var(std::make_unique<BoundStringValue>(target, def), name, shorthand, usage);
}

Flag& FlagSet::Bool(const std::string& name, const std::string& shorthand, bool def,
                    const std::string& usage) {
    return Var(std::make_unique<BoolValue>(def), name, shorthand, usage);
}

Flag& FlagSet::Int64(const std::string& name, const std::string& shorthand, std::int64_t def,
                     const std::string& usage) {
    return Var(std::make_unique<Int64Value>(def), name, shorthand, usage);
}

Flag& FlagSet::StringSlice(const std::string& name, const std::string& shorthand,
                           const std::vector<std::string>& def, const std::string& usage) {
    return Var(std::make_unique<StringSliceValue>(def), name, shorthand, usage);
}

Flag& FlagSet::Var(std::unique_ptr<Value> value, const std::string& name,
                   const std::string& shorthand, const std::string& usage) {
    auto flag = std::make_shared<Flag>();
    flag->name = name;
    flag->shorthand = shorthand;
    flag->usage = usage;
    flag->value = std::move(value);
    return add(std::move(flag));
}

// The same Flag object is kept, not copied, so a value set through one set is seen by every set
// holding it; defValue is not recomputed here. A null flag or a name already present is skipped
// silently, but a shorthand clash still aborts.
void FlagSet::AddShared(std::shared_ptr<Flag> flag) {
    if (!flag || Lookup(flag->name)) return;
    if (!flag->shorthand.empty()) {
        if (Flag* other = LookupShorthand(flag->shorthand)) {
            ProgrammingError("shorthand -" + flag->shorthand + " of " + flag->name +
                             " is already used by " + other->name);
        }
    }
    flags_.push_back(std::move(flag));
}

std::shared_ptr<Flag> FlagSet::Shared(const std::string& name) const {
    for (const auto& f : flags_) {
        if (f->name == name) return f;
    }
    return nullptr;
}

// A linear scan by name; the raw pointer stays valid while this set holds the flag.
Flag* FlagSet::Lookup(const std::string& name) const { return Shared(name).get(); }

Flag* FlagSet::LookupShorthand(const std::string& shorthand) const {
    // An empty shorthand must not match the many flags that have none.
    if (shorthand.empty()) return nullptr;
    for (const auto& f : flags_) {
        if (f->shorthand == shorthand) return f.get();
    }
    return nullptr;
}

bool FlagSet::Changed(const std::string& name) const {
    const Flag* f = Lookup(name);
    return f && f->changed;
}

// The flag is spelled as on the command line: for "count" with shorthand "c" and text "x" the
// error names "-c, --count". The changed mark is set only when the value accepts the text.
util::Status FlagSet::Set(const std::string& name, const std::string& text) {
    Flag* f = Lookup(name);
    if (!f) return util::Error{"no such flag -" + name};
    if (auto err = f->value->Set(text)) {
        std::string spelled =
            f->shorthand.empty() ? "--" + f->name : "-" + f->shorthand + ", --" + f->name;
        return util::Error{"invalid argument " + Quote(text) + " for " + Quote(spelled) +
                           " flag: " + err->message};
    }
    f->changed = true;
    return {};
}

util::Result<std::string> FlagSet::GetString(const std::string& name) const {
    const Flag* f = Lookup(name);
    if (!f) return NotDefined(name);
    // Only the Type() text is compared, so a custom Value reporting "string" passes and its
    // String() is returned.
    if (f->value->Type() != "string") return TypeMismatch("string", *f);
    return f->value->String();
}

util::Result<bool> FlagSet::GetBool(const std::string& name) const {
    const Flag* f = Lookup(name);
    if (!f) return NotDefined(name);
    if (f->value->Type() != "bool") return TypeMismatch("bool", *f);
    // The built-in BoolValue is read directly; a custom value reporting "bool" is re-parsed from
    // its text, which may fail.
    if (auto* v = dynamic_cast<const BoolValue*>(f->value.get())) return v->Get();
    return ParseBool(f->value->String());
}

util::Result<std::int64_t> FlagSet::GetInt64(const std::string& name) const {
    const Flag* f = Lookup(name);
    if (!f) return NotDefined(name);
    if (f->value->Type() != "int64") return TypeMismatch("int64", *f);
    if (auto* v = dynamic_cast<const Int64Value*>(f->value.get())) return v->Get();
    return ParseInt64(f->value->String());
}

util::Result<std::vector<std::string>> FlagSet::GetStringSlice(const std::string& name) const {
    const Flag* f = Lookup(name);
    if (!f) return NotDefined(name);
    if (f->value->Type() != "stringSlice") return TypeMismatch("stringSlice", *f);
    if (auto* v = dynamic_cast<const StringSliceValue*>(f->value.get())) return v->Get();
    // A custom list type: read back its "[a,b]" text.
    std::string text = f->value->String();
    // Example: "[a,b]" becomes "a,b" and is read as a CSV record; "[]" becomes empty and returns
    // an empty list without reading.
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
        text = text.substr(1, text.size() - 2);
    }
    if (text.empty()) return std::vector<std::string>{};
    return ReadCsvRecord(text);
}

std::vector<Flag*> FlagSet::Sorted() const {
    std::vector<Flag*> out;
    out.reserve(flags_.size());
    for (const auto& f : flags_) out.push_back(f.get());
    // std::sort is not stable, but names are unique here because add rejects duplicates and
    // AddShared skips them.
    std::sort(out.begin(), out.end(),
              [](const Flag* a, const Flag* b) { return a->name < b->name; });
    return out;
}

void FlagSet::VisitChanged(const std::function<void(const Flag&)>& fn) const {
    for (const Flag* f : Sorted()) {
        if (f->changed) fn(*f);
    }
}

// Flags and positional arguments may interleave; positional ones keep their order, and the first
// error ends parsing with nothing returned but that error.
util::Result<std::vector<std::string>> FlagSet::Parse(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& s = args[i];
        // A lone "-" and any text not starting with '-' are positional.
        if (s.size() < 2 || s[0] != '-') {
            positional.push_back(s);
            continue;
        }
        // Everything after "--" is positional as it stands, even texts that begin with '-'.
        if (s == "--") {
            positional.insert(positional.end(), args.begin() + static_cast<long>(i) + 1,
                              args.end());
            break;
        }
        if (s[1] == '-') {
            // --name, --name=value, --name value
            std::string name = s.substr(2);
            // name is not empty here, since s has at least two characters and "--" itself was
            // handled above; "---x" and "--=v" are refused.
            if (name[0] == '-' || name[0] == '=') return util::Error{"bad flag syntax: " + s};
            std::size_t eq = name.find('=');
            std::optional<std::string> value;
            if (eq != std::string::npos) {
                value = name.substr(eq + 1);
                name.resize(eq);
            }
            Flag* f = Lookup(name);
            if (!f) return util::Error{"unknown flag: --" + name};
            // Without "=", a boolean becomes "true" and consumes nothing, while any other flag
            // takes the next argument even if it starts with '-': "--out -x" sets out to "-x".
            if (!value) {
                if (f->IsBool()) {
                    value = "true";
                } else if (i + 1 < args.size()) {
                    value = args[++i];
                } else {
                    return util::Error{"flag needs an argument: " + s};
                }
            }
            if (auto err = Set(f->name, *value)) return *err;
            continue;
        }
        // A group of shorthands: -abc, -nvalue, -n=value, -n value.
        const std::string group = s.substr(1);
        for (std::size_t k = 0; k < group.size(); ++k) {
            Flag* f = LookupShorthand(group.substr(k, 1));
            if (!f) {
                return util::Error{
                    "unknown shorthand flag: " + QuoteChar(static_cast<unsigned char>(group[k])) +
                    " in -" + group};
            }
            std::string value;
            bool last = false;
            // The "=" form is checked before IsBool, so "-v=false" gives a boolean its value; ab
            // being booleans, "-abn5" sets a and b to true and n to "5".
            if (group.size() - k > 2 && group[k + 1] == '=') {
                value = group.substr(k + 2);
                last = true;
            } else if (f->IsBool()) {
                value = "true";
            } else if (k + 1 < group.size()) {
                value = group.substr(k + 1);
                last = true;
            } else if (i + 1 < args.size()) {
                value = args[++i];
                last = true;
            } else {
                return util::Error{
                    "flag needs an argument: " + QuoteChar(static_cast<unsigned char>(group[k])) +
                    " in -" + group};
            }
            if (auto err = Set(f->name, value)) return *err;
            // The rest of the group, or the next argument, became the value, so no further
            // characters of the group are shorthands.
            if (last) break;
        }
    }
    return positional;
}

}  // namespace cli
