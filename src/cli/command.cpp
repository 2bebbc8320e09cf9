// The command tree: names and paths, persistent flags shared down the tree, and the walk that
// finds the command a command line names.
#include "cli/command.hpp"

#include <algorithm>
#include <cctype>
#include <iostream>

#include "cli/textconv.hpp"
#include "util/text.hpp"

namespace cli {
namespace {

bool StartsWith(const std::string& s, std::string_view prefix) {
    return s.compare(0, prefix.size(), prefix) == 0;
}

// Whether the word is a flag that takes the next word as its value: a long flag without "=" that
// is not a boolean (unknown flags included), or a lone shorthand that is not a boolean.
bool TakesNextWord(const std::string& s, const FlagSet& flags) {
    if (s.find('=') != std::string::npos) return false;
    if (StartsWith(s, "--")) {
        const Flag* f = flags.Lookup(s.substr(2));
        return !(f && f->IsBool());
    }
    if (s.size() == 2 && s[0] == '-') {
        const Flag* f = flags.LookupShorthand(s.substr(1));
        return !(f && f->IsBool());
    }
    return false;
}

// The words of `args` that are neither flags nor flag values, up to a lone "--".
std::vector<std::string> NonFlagWords(const Args& args, const FlagSet& flags) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < args.size();) {
        const std::string& s = args[i++];
        if (s == "--") break;
        if (StartsWith(s, "-") && TakesNextWord(s, flags)) {
            // Skip the value; when at most the value is left, nothing more can name a command.
            if (args.size() - i <= 1) break;
            ++i;
            continue;
        }
        if (!s.empty() && s[0] != '-') words.push_back(s);
    }
    return words;
}

// `args` without the first word equal to `name` that is neither a flag nor a flag value.
Args WithoutFirst(const Args& args, const std::string& name, const FlagSet& flags) {
    for (std::size_t pos = 0; pos < args.size(); ++pos) {
        const std::string& s = args[pos];
        if (s == "--") break;
        if (StartsWith(s, "-")) {
            if (TakesNextWord(s, flags)) ++pos;
            continue;
        }
        if (s == name) {
            Args rest(args.begin(), args.begin() + static_cast<long>(pos));
            rest.insert(rest.end(), args.begin() + static_cast<long>(pos) + 1, args.end());
            return rest;
        }
    }
    return args;
}

std::string Lower(const std::string& s) { return util::AsciiLower(s); }

std::size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            std::size_t above = row[j];
            std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + cost});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// "\n\nDid you mean this?\n\t<name>\n..." for the listed subcommands whose name is close to
// `typed` (edit distance of at most 2, or a prefix, ignoring letter case); empty if none.
std::string Suggestions(const Command& cmd, const std::string& typed) {
    const std::string lowered = Lower(typed);
    std::string out;
    for (const auto& child : cmd.Summaries()) {
        if (!child->IsListed()) continue;
        std::string name = Lower(child->Name());
        if (EditDistance(lowered, name) <= 2 || StartsWith(name, lowered)) {
            out += "\t" + child->Name() + "\n";
        }
    }
    return out.empty() ? out : "\n\nDid you mean this?\n" + out;
}

}  // namespace

Command& Command::AddCommand(std::unique_ptr<Command> child) {
    child->parent_ = this;
    children_.push_back(std::move(child));
    return *children_.back();
}

Command& Command::AddLazyCommand(std::unique_ptr<Command> summary,
                                 std::function<std::unique_ptr<Command>()> build) {
    summary->build_ = std::move(build);
    return AddCommand(std::move(summary));
}

const std::vector<std::unique_ptr<Command>>& Command::Commands() const {
    for (std::size_t i = 0; i < children_.size(); ++i) builtChild(i);
    return children_;
}

Command* Command::builtChild(std::size_t index) const {
    std::unique_ptr<Command>& slot = children_[index];
    if (!slot->build_) return slot.get();
    auto build = std::move(slot->build_);
    slot->build_ = nullptr;
    std::unique_ptr<Command> full = build();
    full->parent_ = slot->parent_;
    full->calledAs_ = slot->calledAs_;
    slot = std::move(full);
    const Command* root = this;
    while (root->parent_) root = root->parent_;
    if (root->helpPrepared_) slot->prepareHelpFlags();
    return slot.get();
}

void Command::prepareHelpFlags() {
    if (!parent_) helpPrepared_ = true;
    ensureHelpFlag();
    for (const auto& child : children_) {
        if (!child->build_) child->prepareHelpFlags();
    }
}

std::string Command::Name() const {
    std::size_t blank = use.find(' ');
    return blank == std::string::npos ? use : use.substr(0, blank);
}

std::string Command::CommandPath() const {
    return parent_ ? parent_->CommandPath() + " " + Name() : Name();
}

Command* Command::Root() {
    Command* c = this;
    while (c->parent_) c = c->parent_;
    return c;
}

bool Command::IsListed() const {
    if (hidden || isHelpCommand()) return false;
    if (build_) return true;
    return Runnable() || HasListedSubCommands();
}

bool Command::HasListedSubCommands() const {
    return std::any_of(children_.begin(), children_.end(),
                       [](const auto& c) { return c->IsListed(); });
}

void Command::OnInitialize(std::function<void()> hook) { hooks_.push_back(std::move(hook)); }

void Command::RegisterFlagCompletion(const std::string& flagName, CompletionFn fn) {
    flagCompletions_[flagName] = std::move(fn);
}

const CompletionFn* Command::FlagCompletion(const std::string& flagName) const {
    for (const Command* c = this; c; c = c->parent_) {
        auto it = c->flagCompletions_.find(flagName);
        if (it != c->flagCompletions_.end() && it->second) return &it->second;
    }
    return nullptr;
}

std::istream& Command::In() {
    Command* root = Root();
    return root->streams_ ? root->streams_->in : std::cin;
}

std::ostream& Command::Out() {
    Command* root = Root();
    return root->streams_ ? root->streams_->out : std::cout;
}

std::ostream& Command::Err() {
    Command* root = Root();
    return root->streams_ ? root->streams_->err : std::cerr;
}

util::Terminals Command::Terminals() {
    Command* root = Root();
    return root->streams_ ? root->streams_->terminals : util::Terminals{};
}

void Command::mergePersistentFlags() {
    for (const Flag* f : persistent_.Sorted()) flags_.AddShared(persistent_.Shared(f->name));
    for (Command* p = parent_; p; p = p->parent_) {
        for (const Flag* f : p->persistent_.Sorted()) {
            flags_.AddShared(p->persistent_.Shared(f->name));
        }
    }
}

void Command::ensureHelpFlag() {
    mergePersistentFlags();
    if (flags_.Has("help")) return;
    std::string shorthand = flags_.LookupShorthand("h") ? "" : "h";
    std::string name = Name();
    flags_.Bool("help", shorthand, false, "help for " + (name.empty() ? "this command" : name));
}

std::vector<Flag*> Command::LocalFlags() {
    mergePersistentFlags();
    std::vector<Flag*> inherited = InheritedFlags();
    std::vector<Flag*> local;
    for (Flag* f : flags_.Sorted()) {
        if (std::find(inherited.begin(), inherited.end(), f) == inherited.end()) {
            local.push_back(f);
        }
    }
    return local;
}

std::vector<Flag*> Command::InheritedFlags() {
    mergePersistentFlags();
    // The nearest ancestor's flag wins when two ancestors share a name; a flag of this command's
    // own with that name shadows both.
    std::vector<Flag*> out;
    for (Command* p = parent_; p; p = p->parent_) {
        for (Flag* f : p->persistent_.Sorted()) {
            bool seen = std::any_of(out.begin(), out.end(),
                                    [&](const Flag* o) { return o->name == f->name; });
            if (!seen && flags_.Lookup(f->name) == f) out.push_back(f);
        }
    }
    std::sort(out.begin(), out.end(),
              [](const Flag* a, const Flag* b) { return a->name < b->name; });
    return out;
}

Command* Command::findChild(const std::string& name) const {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        const Command& child = *children_[i];
        if (child.Name() == name ||
            std::find(child.aliases.begin(), child.aliases.end(), name) != child.aliases.end()) {
            return builtChild(i);
        }
    }
    return nullptr;
}

Command::FindResult Command::Find(const Args& args) {
    Command* cmd = this;
    Args rest = args;
    for (;;) {
        cmd->ensureHelpFlag();
        std::vector<std::string> words = NonFlagWords(rest, cmd->flags_);
        if (words.empty()) break;
        Command* next = cmd->findChild(words[0]);
        if (!next) break;
        rest = WithoutFirst(rest, words[0], cmd->flags_);
        next->calledAs_ = words[0];
        cmd = next;
    }
    FindResult result{cmd, rest, {}};
    // Where a command name may stand, a word that names no subcommand is a mistyped command, at
    // every level (unless the command declares what arguments it takes).
    if (!cmd->args && cmd->HasSubCommands()) {
        std::vector<std::string> words = NonFlagWords(rest, cmd->flags_);
        if (!words.empty()) {
            result.error = util::Error{"unknown command " + Quote(words[0]) + " for " +
                                       Quote(cmd->CommandPath()) + Suggestions(*cmd, words[0])};
        }
    }
    return result;
}

util::Status NoArgs(Command& cmd, const Args& args) {
    if (args.empty()) return {};
    return util::Error{"unknown command " + Quote(args[0]) + " for " + Quote(cmd.CommandPath())};
}

util::Status ArbitraryArgs(Command&, const Args&) { return {}; }

}  // namespace cli
