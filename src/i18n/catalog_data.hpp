// The built-in catalog tables, generated from the T(...) keys of the sources by
// tools/gen_catalog.py into catalog_data.cpp.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace i18n::catalog_data {

// All keys in ascending byte order, and the message number of each.
extern const std::span<const std::string_view> keys;
extern const std::span<const std::uint16_t> numbers;

// The en-AU dictionary: one offset per message plus one, and the encoded messages.
extern const std::span<const std::uint32_t> enAUIndex;
extern const std::string_view enAUData;

}  // namespace i18n::catalog_data
