#include "cli/csv.hpp"

namespace cli {
namespace {

util::Error ParseError(int line, std::size_t column, std::string_view reason) {
    std::string text;
    if (line != 1) text = "record on line 1; ";
    text += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) +
            ": " + std::string(reason);
    return util::Error{text};
}

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";
constexpr std::string_view kLineBreak = "line break outside a quoted field";

// Walks the text of one record, counting lines (which only quoted fields may hold) so that an
// error can name its line and column.
class RecordReader {
  public:
    explicit RecordReader(std::string_view text) : t_(text) {}

    util::Result<std::vector<std::string>> Read() {
        std::vector<std::string> fields;
        for (;;) {
            std::string field;
            if (util::Status bad = i_ < t_.size() && t_[i_] == '"' ? Quoted(field) : Plain(field)) {
                return *bad;
            }
            fields.push_back(std::move(field));
            if (i_ >= t_.size()) return fields;
            ++i_;  // the comma
        }
    }

  private:
    std::size_t Column(std::size_t at) const { return at - lineStart_ + 1; }

    // A line break at t_[at]: "\n", or "\r\n" (at the "\r").
    bool LineBreakAt(std::size_t at) const {
        return at < t_.size() &&
               (t_[at] == '\n' || (t_[at] == '\r' && at + 1 < t_.size() && t_[at + 1] == '\n'));
    }

    // An unquoted field: up to the next comma or the end of the text.
    util::Status Plain(std::string& field) {
        const std::size_t start = i_;
        while (i_ < t_.size() && t_[i_] != ',') {
            if (t_[i_] == '"') return ParseError(line_, Column(i_), kBareQuote);
            if (LineBreakAt(i_)) return ParseError(line_, Column(i_), kLineBreak);
            ++i_;
        }
        field.assign(t_.substr(start, i_ - start));
        return {};
    }

    // A quoted field, which may hold commas, line breaks ("\r\n" reads as "\n") and doubled
    // quotes; after its closing quote comes a comma or the end of the text.
    util::Status Quoted(std::string& field) {
        ++i_;
        for (;;) {
            if (i_ >= t_.size()) return ParseError(line_, Column(i_), kQuote);
            const char c = t_[i_];
            if (c == '"') {
                if (i_ + 1 < t_.size() && t_[i_ + 1] == '"') {
                    field += '"';
                    i_ += 2;
                    continue;
                }
                ++i_;
                break;
            }
            if (LineBreakAt(i_)) {
                field += '\n';
                i_ += t_[i_] == '\r' ? 2 : 1;
                ++line_;
                lineStart_ = i_;
                continue;
            }
            field += c;
            ++i_;
        }
        if (i_ >= t_.size() || t_[i_] == ',') return {};
        if (LineBreakAt(i_)) return ParseError(line_, Column(i_), kLineBreak);
        return ParseError(line_, Column(i_ - 1), kQuote);
    }

    std::string_view t_;
    std::size_t i_ = 0;
    int line_ = 1;
    std::size_t lineStart_ = 0;
};

}  // namespace

util::Result<std::vector<std::string>> ReadCsvRecord(std::string_view text) {
    if (text.empty()) return util::Error{"EOF"};
    // A carriage return that ends the text is no part of the last field.
    if (text.back() == '\r') text.remove_suffix(1);
    return RecordReader(text).Read();
}

std::string WriteCsvRecord(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const std::string& f = fields[i];
        bool quote = !f.empty() && (f == "\\." || f.find_first_of(",\"\r\n") != std::string::npos ||
                                    f[0] == ' ' || f[0] == '\t' || f[0] == '\v' || f[0] == '\f');
        if (!quote) {
            out += f;
            continue;
        }
        out += '"';
        for (char c : f) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return out;
}

}  // namespace cli
