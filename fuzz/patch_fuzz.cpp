// The patch writer and the patch applier of the application commands. The first input byte
// chooses how the patch is made: written from (pointer, value) operations (patchJSON), or taken
// as raw text. Whatever the patch and the base document, applying must not crash; when it succeeds
// the result is JSON and equals the base document with every operation replaced in turn; a
// written patch is JSON with one replace per operation, in order.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>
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

// Pointers of the fields that commands set (the request layer receives only such pointers).
constexpr const char* kPointers[] = {
    "/name",
    "/activeVersion",
    "/resources/cpu",
    "/signallingServer/minReplicas",
    "/signallingServer/builtinPlugins/instanceManager/customEndpoints",
    "/runtimeOptions/args",
    "/buildOptions/input/external",
};

// Operations of fields and values drawn from the input, written as a patch.
std::string PatchFromOps(FuzzedDataProvider& in) {
    rest::PayloadPatch ops;
    for (int n = in.ConsumeIntegralInRange(0, 6); n > 0; --n) {
        const std::size_t i = in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPointers) - 1);
        ops.push_back({kPointers[i], DrawValue(in)});
    }
    const std::string patch = rest::patchJSON(ops);
    auto written = json::Decode(patch);
    if (!written || !written->is_array()) fuzz::Fail("a written patch is not a JSON array", patch);
    fuzz::Check(written->size() == ops.size(), "a written patch has one operation per operation",
                patch);
    for (std::size_t i = 0; i < ops.size() && i < written->size(); ++i) {
        const auto& op = (*written)[i];
        fuzz::Check(op.is_object() && op.value("op", "") == "replace" && op.contains("value") &&
                        op.contains("path") && op["path"] == ops[i].pointer,
                    "a written operation is not the replace of its pointer, in order", patch);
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
    const bool written = in.ConsumeBool();
    const std::string patch = written ? PatchFromOps(in) : in.ConsumeRandomLengthString(4096);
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
