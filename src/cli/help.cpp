// Help and usage texts. Users and scripts read them, so their layout is fixed to the byte:
// section titles, column alignment, default values and trimming.
#include <algorithm>

#include "cli/command.hpp"
#include "cli/textconv.hpp"

namespace cli {
namespace {

// Command names are padded to at least this width, or to the longest child name if wider, so that
// short descriptions line up.
constexpr std::size_t kMinNamePadding = 11;

std::string TrimRightSpace(std::string s) {
    while (!s.empty() && std::string_view(" \t\n\v\f\r").find(s.back()) != std::string_view::npos) {
        s.pop_back();
    }
    return s;
}

// A default equal to its type's zero value gets no "(default ...)" note; for a custom type, an
// empty text, "false", "0" or "<nil>" all count as zero.
bool DefaultIsZero(const Flag& f) {
    std::string type = f.value->Type();
    if (type == "bool") return f.defValue == "false";
    if (type == "int64") return f.defValue == "0";
    if (type == "string") return f.defValue.empty();
    if (type == "stringSlice") return f.defValue == "[]";
    return f.defValue.empty() || f.defValue == "false" || f.defValue == "0" ||
           f.defValue == "<nil>";
}

// One line per visible flag: the flag and its type word, then its help text, all help texts
// starting three columns after the longest flag-and-type part.
std::string FlagUsages(const std::vector<Flag*>& flags) {
    // Lines are gathered first because the help column depends on the widest left part of all
    // visible flags.
    std::vector<std::pair<std::string, std::string>> lines;
    std::size_t width = 0;
    for (const Flag* f : flags) {
        if (f->hidden) continue;
        // A flag without a shorthand is indented by six blanks, the length of "  -o, ", so every
        // "--" starts in the same column.
        std::string left =
            f->shorthand.empty() ? "      --" + f->name : "  -" + f->shorthand + ", --" + f->name;
        if (std::string word = FlagTypeWord(*f); !word.empty()) left += " " + word;
        std::string help = f->usage + FlagDefaultNote(*f);
        width = std::max(width, left.size());
        lines.emplace_back(std::move(left), std::move(help));
    }
    // Example: "  -o, --output string" is 21 characters, so if it is the widest, every help text
    // starts at column 24.
    const std::size_t column = width + 3;
    const std::string indent = "\n" + std::string(column, ' ');
    std::string out;
    for (auto& [left, help] : lines) {
        std::string continued;
        for (char c : help) {
            // A newline in a help text is followed by the indent, so continuation lines sit under
            // the help column.
            if (c == '\n') {
                continued += indent;
            } else {
                continued += c;
            }
        }
        out += left + std::string(column - left.size(), ' ') + continued + "\n";
    }
    // Drops the last newline and any blanks a final help text ended with.
    return TrimRightSpace(out);
}

bool AnyVisible(const std::vector<Flag*>& flags) {
    return std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return !f->hidden; });
}

}  // namespace

// A boolean shows no type word since it takes no value; int64 reads "int", stringSlice "strings",
// and a custom type shows its own Type().
std::string FlagTypeWord(const Flag& f) {
    std::string type = f.value->Type();
    if (type == "bool") return "";
    if (type == "int64") return "int";
    if (type == "stringSlice") return "strings";
    return type;
}

std::string FlagDefaultNote(const Flag& f) {
    // An explicit defaultText replaces the note entirely, even when the declared default is zero.
    if (!f.defaultText.empty()) return " (" + f.defaultText + ")";
    if (DefaultIsZero(f)) return "";
    return " (default " + (f.value->Type() == "string" ? Quote(f.defValue) : f.defValue) + ")";
}

std::string Command::UseLine() {
    // Persistent flags are merged first, so inherited flags also count when deciding whether to
    // append " [flags]".
    mergePersistentFlags();
    std::string line = parent_ ? parent_->CommandPath() + " " + use : use;
    if (line.find("[flags]") == std::string::npos) {
        auto all = flags_.Sorted();
        if (AnyVisible(all)) line += " [flags]";
    }
    return line;
}

std::string Command::UsageString() {
    ensureHelpFlag();
    const bool listsCommands = HasListedSubCommands();
    std::string out = "Usage:";
    if (Runnable()) out += "\n  " + UseLine();
    if (listsCommands) out += "\n  " + CommandPath() + " [command]";

    if (listsCommands) {
        std::size_t padding = kMinNamePadding;
        std::vector<Command*> sorted;
        // The padding counts every child, including hidden and unlisted ones that are not printed.
        for (const auto& child : children_) {
            padding = std::max(padding, child->Name().size());
            sorted.push_back(child.get());
        }
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](Command* a, Command* b) { return a->Name() < b->Name(); });
        out += "\n\nAvailable Commands:";
        for (Command* child : sorted) {
            // An unlisted child is skipped, except one named "help".
            if (!child->IsListed() && child->Name() != "help") continue;
            std::string name = child->Name();
            out += "\n  " + name + std::string(padding - name.size(), ' ') + " " + child->shortDesc;
        }
    }

    if (std::vector<Flag*> local = LocalFlags(); AnyVisible(local)) {
        out += "\n\nFlags:\n" + FlagUsages(local);
    }
    if (std::vector<Flag*> inherited = InheritedFlags(); AnyVisible(inherited)) {
        out += "\n\nGlobal Flags:\n" + FlagUsages(inherited);
    }
    if (listsCommands) {
        out += "\n\nUse \"" + CommandPath() +
               " [command] --help\" for more information about a command.";
    }
    return out + "\n";
}

std::string Command::HelpString() {
    std::string out;
    // The long description is preferred; its trailing whitespace is trimmed before the blank line,
    // and the usage part is added only for commands that run or have subcommands.
    const std::string& desc = longDesc.empty() ? shortDesc : longDesc;
    if (!desc.empty()) out += TrimRightSpace(desc) + "\n\n";
    if (Runnable() || HasSubCommands()) out += UsageString();
    return out;
}

}  // namespace cli
