#include "cli/manpage.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace cli {
namespace {

// Text made safe for the man macros: backslashes and dashes escaped, and a line that would begin
// with a control character ("." or "'") protected.
std::string Escape(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && (c == '.' || c == '\'')) out += "\\&";
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-') {
            out += "\\-";
        } else {
            out += c;
        }
        lineStart = c == '\n';
    }
    return out;
}

std::string PageName(const Command& cmd) {
    std::string name = cmd.CommandPath();
    std::replace(name.begin(), name.end(), ' ', '-');
    return name;
}

std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' ? std::string("\\(dq") : std::string(1, c);
    return out + "\"";
}

// Whether the command gets a page: not hidden (unless it asks for a page all the same), not
// below a hidden command, and runnable or with subcommands (a command that is neither does
// nothing a user can call).
bool HasPage(const Command& cmd) {
    if (cmd.hidden && !cmd.pageWhenHidden) return false;
    for (const Command* c = cmd.Parent(); c; c = c->Parent()) {
        if (c->hidden) return false;
    }
    return cmd.Runnable() || cmd.HasSubCommands();
}

bool EndsWithParagraph(const std::string& out) { return out.ends_with(".PP\n"); }

// The widest example line that fits an 80-column terminal: the page's indent (7) and the
// example's (4) leave 69 columns of man's 78-column line, of which a folded line needs two for
// its " \" continuation mark.
constexpr std::size_t kExampleWidth = 67;

bool IsBlank(std::string_view line) { return line.find_first_not_of(" \t\r") == line.npos; }

std::string_view TrimRight(std::string_view line) {
    std::size_t end = line.find_last_not_of(" \t\r");
    return end == line.npos ? std::string_view() : line.substr(0, end + 1);
}

std::string_view LeadingBlanks(std::string_view line) {
    std::size_t first = line.find_first_not_of(" \t");
    return line.substr(0, first == line.npos ? line.size() : first);
}

// Whether a line of a description is an example to keep as it stands: indented by a tab or two
// blanks, or a command line of this tool written flush left ("vrx-client config add ..."), which
// the help shows on a line of its own.
bool IsExample(std::string_view line, const std::vector<std::string>& commandLines) {
    if (line.starts_with('\t') || line.starts_with("  ")) return true;
    for (const std::string& prefix : commandLines) {
        if (line.starts_with(prefix) &&
            (line.size() == prefix.size() || line[prefix.size()] == ' ')) {
            return true;
        }
    }
    return false;
}

// An example line wider than kExampleWidth, split into shell continuation lines: each piece but
// the last ends with " \", and the pieces after the first are indented by four more blanks. A
// line is broken at a blank outside quotes, before an option or a redirection where there is
// one (so that an option stays with its value). Comments, and lines with no such blank, stay
// whole.
std::vector<std::string> FoldExample(std::string line) {
    std::vector<std::string> pieces;
    const std::string indent(LeadingBlanks(line));
    if (line.compare(indent.size(), 1, "#") == 0) return {line};
    std::size_t keep = indent.size();  // never break inside the line's own indent
    while (line.size() > kExampleWidth) {
        std::size_t anyBlank = std::string::npos, beforeOption = std::string::npos;
        char quote = 0;
        for (std::size_t i = keep; i < line.size() && i + 2 <= kExampleWidth; ++i) {
            const char c = line[i];
            if (quote != 0) {
                if (c == quote) quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == ' ' && i > keep && line[i - 1] != ' ' && i + 1 < line.size() &&
                       line[i + 1] != ' ') {
                anyBlank = i;
                if (std::string_view("->|").find(line[i + 1]) != std::string_view::npos) {
                    beforeOption = i;
                }
            }
        }
        const std::size_t cut = beforeOption != std::string::npos ? beforeOption : anyBlank;
        if (cut == std::string::npos) break;
        pieces.push_back(line.substr(0, cut) + " \\");
        line = indent + "    " + line.substr(cut + 1);
        keep = indent.size() + 4;
    }
    pieces.push_back(line);
    return pieces;
}

// The width of a line's indent on a terminal: a tab moves to the next multiple of 8.
std::size_t IndentWidth(std::string_view line) {
    std::size_t width = 0;
    for (char c : LeadingBlanks(line)) width = c == '\t' ? (width / 8 + 1) * 8 : width + 1;
    return width;
}

// An example block: its lines without the indent they share (tabs counted as a terminal shows
// them), folded to the page's width, in an indented block of unfilled text.
std::string ExampleBlock(const std::vector<std::string_view>& lines) {
    std::size_t shared = std::string::npos;
    for (std::string_view line : lines) {
        if (!IsBlank(line)) shared = std::min(shared, IndentWidth(line));
    }
    std::string out = ".RS 4\n.nf\n";
    for (std::string_view line : lines) {
        if (IsBlank(line)) {
            out += "\n";
            continue;
        }
        std::string text(IndentWidth(line) - shared, ' ');
        text += line.substr(LeadingBlanks(line).size());
        for (const std::string& piece : FoldExample(text)) out += Escape(piece) + "\n";
    }
    return out + ".fi\n.RE\n";
}

// A description as man text. Paragraphs (separated by blank lines) are filled; a line that ends
// in a colon introduces what follows and ends its output line. Examples (see IsExample) become
// indented blocks set as they stand, with a blank line before and after; a line of blanks
// between two example lines stays an empty line of the block.
std::string Paragraphs(const std::string& text, const std::vector<std::string>& commandLines) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(TrimRight(std::string_view(text).substr(start, end - start)));
        start = end + 1;
    }

    std::string out;
    auto newParagraph = [&out] {
        if (!out.empty() && !EndsWithParagraph(out)) out += ".PP\n";
    };
    bool breakBefore = false;  // the previous text line ended in a colon
    for (std::size_t i = 0; i < lines.size();) {
        if (lines[i].empty()) {
            newParagraph();
            breakBefore = false;
            ++i;
            continue;
        }
        if (IsExample(lines[i], commandLines)) {
            // The block runs over example lines and blank lines followed by more examples.
            std::size_t end = i;
            for (std::size_t j = i; j < lines.size(); ++j) {
                if (IsBlank(lines[j])) continue;
                if (!IsExample(lines[j], commandLines)) break;
                end = j + 1;
            }
            newParagraph();
            out += ExampleBlock({lines.begin() + static_cast<std::ptrdiff_t>(i),
                                 lines.begin() + static_cast<std::ptrdiff_t>(end)});
            out += ".PP\n";
            breakBefore = false;
            i = end;
            continue;
        }
        if (breakBefore) out += ".br\n";
        out += Escape(std::string(lines[i])) + "\n";
        breakBefore = lines[i].ends_with(':');
        ++i;
    }
    while (EndsWithParagraph(out)) out.resize(out.size() - 4);
    return out;
}

// The beginnings of command lines of the tree's tool: its name and one of its commands.
std::vector<std::string> CommandLinePrefixes(Command& cmd) {
    Command* root = cmd.Root();
    std::vector<std::string> prefixes;
    for (const auto& child : root->Summaries())
        prefixes.push_back(root->Name() + " " + child->Name());
    return prefixes;
}

std::string Options(const std::vector<Flag*>& flags, const std::vector<std::string>& commandLines) {
    std::string out;
    for (const Flag* f : flags) {
        if (f->hidden) continue;
        out += ".TP\n";
        if (!f->shorthand.empty()) out += "\\fB\\-" + Escape(f->shorthand) + "\\fR, ";
        out += "\\fB\\-\\-" + Escape(f->name) + "\\fR";
        if (std::string type = FlagTypeWord(*f); !type.empty()) {
            out += " \\fI" + Escape(type) + "\\fR";
        }
        out += "\n" + Paragraphs(f->usage + FlagDefaultNote(*f), commandLines);
    }
    return out;
}

bool AnyVisible(const std::vector<Flag*>& flags) {
    return std::any_of(flags.begin(), flags.end(), [](const Flag* f) { return !f->hidden; });
}

void CollectPages(Command& cmd, std::vector<Command*>& out) {
    if (HasPage(cmd)) out.push_back(&cmd);
    for (const auto& child : cmd.Commands()) CollectPages(*child, out);
}

// The pages that no list of commands leads to: those of hidden commands below the root's own
// subcommands. The root's page names them, so that a user pointed to such a command finds it.
std::vector<Command*> HiddenPagesBelowGroups(Command& root) {
    std::vector<Command*> all, hidden;
    CollectPages(root, all);
    for (Command* cmd : all) {
        if (cmd->hidden && cmd->Parent() && cmd->Parent() != &root) hidden.push_back(cmd);
    }
    return hidden;
}

}  // namespace

std::string ManPage(Command& cmd, const ManHeader& header) {
    const std::string page = PageName(cmd);
    const std::vector<std::string> commandLines = CommandLinePrefixes(cmd);
    std::string out = ".TH " + Quoted(Upper(page)) + " \"1\" " + Quoted(header.date) + " " +
                      Quoted(header.source) + " " + Quoted(header.manual) + "\n";
    out += ".nh\n.ad l\n";
    out += ".SH NAME\n" + Escape(page) + " \\- " + Escape(cmd.shortDesc) + "\n";

    out += ".SH SYNOPSIS\n";
    const bool listsCommands = cmd.HasListedSubCommands();
    if (cmd.Runnable()) out += "\\fB" + Escape(cmd.UseLine()) + "\\fR\n";
    if (cmd.Runnable() && listsCommands) out += ".br\n";
    if (listsCommands) out += "\\fB" + Escape(cmd.CommandPath()) + "\\fR [command]\n";
    if (!cmd.Runnable() && !listsCommands) out += "\\fB" + Escape(cmd.CommandPath()) + "\\fR\n";

    const std::string& desc = cmd.longDesc.empty() ? cmd.shortDesc : cmd.longDesc;
    if (!desc.empty()) out += ".SH DESCRIPTION\n" + Paragraphs(desc, commandLines);

    if (listsCommands) {
        out += ".SH COMMANDS\n";
        for (const auto& child : cmd.Commands()) {
            if (child->hidden || !HasPage(*child)) continue;
            out += ".TP\n\\fB" + Escape(child->Name()) + "\\fR\n" + Escape(child->shortDesc) + "\n";
        }
    }
    if (std::vector<Flag*> local = cmd.LocalFlags(); AnyVisible(local)) {
        out += ".SH OPTIONS\n" + Options(local, commandLines);
    }
    if (std::vector<Flag*> inherited = cmd.InheritedFlags(); AnyVisible(inherited)) {
        out += ".SH GLOBAL OPTIONS\n" + Options(inherited, commandLines);
    }

    std::vector<std::string> related;
    if (cmd.Parent()) related.push_back(PageName(*cmd.Parent()));
    for (const auto& child : cmd.Commands()) {
        if (HasPage(*child)) related.push_back(PageName(*child));
    }
    if (!cmd.Parent()) {
        for (const Command* hidden : HiddenPagesBelowGroups(cmd)) {
            related.push_back(PageName(*hidden));
        }
    }
    if (!related.empty()) {
        out += ".SH SEE ALSO\n";
        for (std::size_t i = 0; i < related.size(); ++i) {
            out +=
                "\\fB" + Escape(related[i]) + "\\fR(1)" + (i + 1 < related.size() ? ",\n" : "\n");
        }
    }
    return out;
}

util::Status WriteManPages(Command& root, const std::string& dir, const ManHeader& header) {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) return util::Error{"cannot create " + dir + ": " + ec.message()};
    std::vector<Command*> pages;
    CollectPages(root, pages);
    for (Command* cmd : pages) {
        const std::string path = dir + "/" + PageName(*cmd) + ".1";
        std::ofstream file(path, std::ios::trunc);
        file << ManPage(*cmd, header);
        file.close();
        if (!file) return util::Error{"cannot write " + path};
    }
    return {};
}

std::unique_ptr<Command> NewManPagesCommand(ManHeader header) {
    auto cmd = std::make_unique<Command>();
    cmd->use = "__manpages DIR";
    cmd->hidden = true;
    cmd->shortDesc = "Write a manual page for every command into DIR";
    cmd->skipInitHooks = true;
    cmd->args = [](Command& self, const Args& args) -> util::Status {
        if (args.size() == 1 && !args[0].empty()) return {};
        return util::Error{"accepts 1 arg(s), received " + std::to_string(args.size()) + " for " +
                           self.CommandPath()};
    };
    cmd->run = [header](Command& self, const Args& args) {
        util::FailOnError(WriteManPages(*self.Root(), args[0], header));
    };
    return cmd;
}

}  // namespace cli
