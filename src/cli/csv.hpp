// One record of comma-separated values, as list flags read and show their values.
//
// Reading follows RFC 4180 with the strict quote rules users of list flags meet: a field may be
// enclosed in double quotes (then it may hold commas, line breaks and doubled quotes); a quote
// inside an unquoted field, or text after a closing quote, is an error that names its line and
// column. The whole text is one record: a line break outside quotes is an error too, so that no
// part of a value is dropped unseen.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "util/error.hpp"

namespace cli {

// Reads `text` as one record (a carriage return at its very end is dropped); an empty text gives
// the error "EOF". Errors otherwise read "parse error on line L, column C: <reason>", preceded by
// "record on line 1; " when L is a later line (inside a quoted field that holds a line break).
util::Result<std::vector<std::string>> ReadCsvRecord(std::string_view text);

// Writes `fields` as one record without a line break; a field is quoted when it holds a comma,
// a double quote or a line break, or begins with a blank.
std::string WriteCsvRecord(const std::vector<std::string>& fields);

}  // namespace cli
