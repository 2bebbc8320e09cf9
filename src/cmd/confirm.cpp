#include "cmd/confirm.hpp"

#include <string>

#include "i18n/i18n.hpp"

namespace cmdcommon {

namespace {

// Longer answers cannot be "yes"; reading stops there instead of buffering any amount of input.
constexpr std::size_t kMaxAnswerBytes = 4096;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

}  // namespace

bool ConfirmDelete(bool skip, std::istream& in, std::ostream& out) {
    if (skip) return true;
    out << i18n::T("Are you sure you want to delete all? y/n") << "\n";
    out.flush();
    std::string line;
    char c;
    while (line.size() <= kMaxAnswerBytes && in.get(c) && c != '\n') line += c;
    if (line.size() > kMaxAnswerBytes) return false;

    std::size_t begin = 0;
    while (begin < line.size() && isBlank(line[begin])) ++begin;
    std::size_t end = begin;
    while (end < line.size() && !isBlank(line[end])) ++end;
    std::size_t rest = end;
    while (rest < line.size() && isBlank(line[rest])) ++rest;
    if (begin == end || rest != line.size()) return false;  // no word, or a second one

    std::string word = line.substr(begin, end - begin);
    for (char& ch : word) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return word == "y" || word == "yes";
}

}  // namespace cmdcommon
