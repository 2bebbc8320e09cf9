#include "cli/csv.hpp"

namespace cli {
namespace {

// Hands out the input line by line. A line keeps its final line break ("\r\n" becomes "\n"); the
// last line may have none (a final "\r" before the end is dropped).
class LineReader {
  public:
    explicit LineReader(std::string_view text) : rest_(text) {}

    // The next line, empty at the end of the input.
    std::string readLine() {
        std::size_t nl = rest_.find('\n');
        std::string line(rest_.substr(0, nl == std::string_view::npos ? rest_.size() : nl + 1));
        rest_.remove_prefix(line.size());
        ++lineNumber_;
        if (nl == std::string_view::npos && !line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n') {
            line.erase(line.size() - 2, 1);
        }
        return line;
    }
    bool atEnd() const { return rest_.empty(); }
    int lineNumber() const { return lineNumber_; }

  private:
    std::string_view rest_;
    int lineNumber_ = 0;
};

std::size_t LengthNL(std::string_view s) { return !s.empty() && s.back() == '\n' ? 1 : 0; }

util::Error ParseError(int startLine, int line, std::size_t column, std::string_view reason) {
    std::string text;
    if (startLine != line) text = "record on line " + std::to_string(startLine) + "; ";
    text += "parse error on line " + std::to_string(line) + ", column " + std::to_string(column) +
            ": " + std::string(reason);
    return util::Error{text};
}

constexpr std::string_view kBareQuote = "bare \" in non-quoted-field";
constexpr std::string_view kQuote = "extraneous or missing \" in quoted-field";

}  // namespace

util::Result<std::vector<std::string>> ReadCsvRecord(std::string_view text) {
    LineReader reader(text);
    std::string buffer;
    std::string_view line;
    bool eof = false;
    // Skip empty lines.
    for (;;) {
        bool wasAtEnd = reader.atEnd();
        buffer = reader.readLine();
        if (wasAtEnd) {
            eof = true;
            break;
        }
        if (buffer.size() == LengthNL(buffer)) continue;
        break;
    }
    if (eof) return util::Error{"EOF"};
    line = buffer;

    std::vector<std::string> fields;
    const int recordLine = reader.lineNumber();
    int posLine = recordLine;
    std::size_t col = 1;
    for (;;) {
        if (line.empty() || line[0] != '"') {
            // Unquoted field: up to the next comma or the end of the line.
            std::size_t comma = line.find(',');
            std::string_view field = comma == std::string_view::npos
                                         ? line.substr(0, line.size() - LengthNL(line))
                                         : line.substr(0, comma);
            if (std::size_t q = field.find('"'); q != std::string_view::npos) {
                return ParseError(recordLine, reader.lineNumber(), col + q, kBareQuote);
            }
            fields.emplace_back(field);
            if (comma == std::string_view::npos) break;
            line.remove_prefix(comma + 1);
            col += comma + 1;
            continue;
        }
        // Quoted field: may run over several lines.
        std::string field;
        line.remove_prefix(1);
        col += 1;
        bool fieldDone = false;
        while (!fieldDone) {
            std::size_t q = line.find('"');
            if (q != std::string_view::npos) {
                field.append(line.substr(0, q));
                line.remove_prefix(q + 1);
                col += q + 1;
                if (!line.empty() && line[0] == '"') {  // "" stands for one quote
                    field += '"';
                    line.remove_prefix(1);
                    col += 1;
                } else if (!line.empty() && line[0] == ',') {  // end of field
                    line.remove_prefix(1);
                    col += 1;
                    fields.push_back(std::move(field));
                    fieldDone = true;
                } else if (LengthNL(line) == line.size()) {  // end of record
                    fields.push_back(std::move(field));
                    return fields;
                } else {
                    return ParseError(recordLine, reader.lineNumber(), col - 1, kQuote);
                }
            } else if (!line.empty()) {
                // The field goes on past this line.
                field.append(line);
                col += line.size();
                bool wasAtEnd = reader.atEnd();
                buffer = reader.readLine();
                line = buffer;
                if (wasAtEnd) continue;  // nothing more: reported below
                if (!line.empty()) {
                    ++posLine;
                    col = 1;
                }
            } else {
                // The input ended inside the quotes.
                return ParseError(recordLine, posLine, col, kQuote);
            }
        }
    }
    return fields;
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
