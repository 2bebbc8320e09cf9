#include "cli/manpage.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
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

// Whether the command gets a page: not hidden, not below a hidden command, and runnable or with
// subcommands (a command that is neither does nothing a user can call).
bool HasPage(const Command& cmd) {
    for (const Command* c = &cmd; c; c = c->Parent()) {
        if (c->hidden) return false;
    }
    return cmd.Runnable() || cmd.HasSubCommands();
}

bool EndsWithParagraph(const std::string& out) { return out.ends_with(".PP\n"); }

// A description as man text: paragraphs stay paragraphs, indented lines (examples) are kept as
// they stand.
std::string Paragraphs(const std::string& text) {
    std::string out;
    bool inExample = false;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        const bool example = !line.empty() && (line[0] == '\t' || line[0] == ' ');
        if (example != inExample) {
            if (example && !EndsWithParagraph(out)) out += ".PP\n";
            out += example ? ".RS 4\n.nf\n" : ".fi\n.RE\n";
            inExample = example;
        }
        if (example) {
            // A line of blanks alone stays an empty line of the example.
            std::size_t first = line.find_first_not_of(" \t");
            out += first == std::string::npos ? "\n" : Escape(line.substr(first)) + "\n";
        } else if (line.empty()) {
            if (!out.empty() && !EndsWithParagraph(out)) out += ".PP\n";
        } else {
            out += Escape(line) + "\n";
        }
        if (end == text.size()) break;
    }
    if (inExample) out += ".fi\n.RE\n";
    while (EndsWithParagraph(out)) out.resize(out.size() - 4);
    return out;
}

std::string Options(const std::vector<Flag*>& flags) {
    std::string out;
    for (const Flag* f : flags) {
        if (f->hidden) continue;
        out += ".TP\n";
        if (!f->shorthand.empty()) out += "\\fB\\-" + Escape(f->shorthand) + "\\fR, ";
        out += "\\fB\\-\\-" + Escape(f->name) + "\\fR";
        if (std::string type = FlagTypeWord(*f); !type.empty()) {
            out += " \\fI" + Escape(type) + "\\fR";
        }
        out += "\n" + Paragraphs(f->usage + FlagDefaultNote(*f));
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

}  // namespace

std::string ManPage(Command& cmd, const ManHeader& header) {
    const std::string page = PageName(cmd);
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
    if (!desc.empty()) out += ".SH DESCRIPTION\n" + Paragraphs(desc);

    if (listsCommands) {
        out += ".SH COMMANDS\n";
        for (const auto& child : cmd.Commands()) {
            if (!HasPage(*child)) continue;
            out += ".TP\n\\fB" + Escape(child->Name()) + "\\fR\n" + Escape(child->shortDesc) + "\n";
        }
    }
    if (std::vector<Flag*> local = cmd.LocalFlags(); AnyVisible(local)) {
        out += ".SH OPTIONS\n" + Options(local);
    }
    if (std::vector<Flag*> inherited = cmd.InheritedFlags(); AnyVisible(inherited)) {
        out += ".SH GLOBAL OPTIONS\n" + Options(inherited);
    }

    std::vector<std::string> related;
    if (cmd.Parent()) related.push_back(PageName(*cmd.Parent()));
    for (const auto& child : cmd.Commands()) {
        if (HasPage(*child)) related.push_back(PageName(*child));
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
