// The patch writer and the patch applier of the application commands. The first input byte
// chooses how the patch is made: from flag values through a flag table (patchJSON), or taken as
// raw text. Whatever the patch and the base document, applying must not crash; when it succeeds
// the result is JSON and equals the base document with every operation replaced in turn; a patch
// from flag values is JSON whose operations name the table's fields.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

#include "check.hpp"
#include "json/json.hpp"
#include "json/patch_apply.hpp"
#include "rest/payload.hpp"

namespace {

// A value of the kind flags give, drawn from the input.
rest::PayloadValue DrawValue(FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return in.ConsumeBool();
        case 1:
            return in.ConsumeIntegral<std::int64_t>();
        case 2:
            return in.ConsumeRandomLengthString(256);
        default: {
            std::vector<std::string> list(in.ConsumeIntegralInRange(0, 4));
            for (auto& s : list) s = in.ConsumeRandomLengthString(64);
            return list;
        }
    }
}

// The flag values of a command line, for a table chosen by the input.
std::string PatchFromFlags(FuzzedDataProvider& in) {
    const rest::FlagTable& table =
        in.ConsumeBool() ? rest::ApplicationFlagTable() : rest::VersionFlagTable();
    const auto rows = table.Rows();
    rest::PayloadValues values;
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        const auto& row = rows[in.ConsumeIntegralInRange<std::size_t>(0, rows.size() - 1)];
        values[std::string(row.flag)] = DrawValue(in);
    }
    if (in.ConsumeBool()) values[in.ConsumeRandomLengthString(32)] = DrawValue(in);  // no row

    const std::string patch = rest::patchJSON(values, table, {});
    auto ops = json::Decode(patch);
    if (!ops || !ops->is_array()) fuzz::Fail("a written patch is not a JSON array", patch);
    std::size_t withRow = 0;
    for (const auto& [name, value] : values) withRow += table.Find(name) != nullptr;
    fuzz::Check(ops->size() == withRow, "a written patch has one operation per flag with a row",
                patch);
    for (const auto& op : *ops) {
        fuzz::Check(op.is_object() && op.value("op", "") == "replace" && op.contains("value") &&
                        op.contains("path") && op["path"].is_string(),
                    "a written operation is not a replace with path and value", patch);
        bool known = false;
        for (const auto& row : rows) known = known || op["path"] == std::string(row.pointer);
        fuzz::Check(known, "a written operation names no field of the table", patch);
    }
    return patch;
}

// The base document with the operations of `patch` replaced in turn, as decoded values; false
// when the patch is not a list of replace operations that this simple model can follow.
bool Expected(const std::string& patch, json::Value& doc) {
    auto ops = json::Decode(patch);
    if (!ops || !ops->is_array()) return false;
    try {
        for (const auto& op : *ops) {
            if (!op.is_object() || op.value("op", "") != "replace" || !op.contains("value") ||
                !op.contains("path") || !op["path"].is_string()) {
                return false;
            }
            doc[json::Value::json_pointer(op["path"].get<std::string>())] = op["value"];
        }
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool fromFlags = in.ConsumeBool();
    const std::string patch = fromFlags ? PatchFromFlags(in) : in.ConsumeRandomLengthString(4096);
    const std::string base = in.ConsumeRemainingBytesAsString();

    auto result = json::ApplyPatch(patch, base);
    if (!result) return 0;
    auto got = json::Decode(*result);
    if (!got) fuzz::Fail("a patched document is not JSON", got.error().message + "\n" + *result);

    auto doc = json::Decode(base);
    if (!doc) return 0;
    json::Value want = *doc;
    if (!Expected(patch, want)) return 0;
    fuzz::Check(*got == want, "the patched document is not the base with the operations applied",
                "--- patch:\n" + patch + "\n--- base:\n" + base + "\n--- result:\n" + *result);
    return 0;
}
