// Compares the quick printing path (json::Document) with decoding into a Value and encoding it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "json/json.hpp"

namespace jsontest {

// Checks that the quick path either refuses `text` or writes exactly what Decode and EncodeTo
// write, in the tab-indented and the compact layout, at nesting levels 0 and 2, whole and handed
// out in blocks. Returns whether the quick path took the text.
inline bool QuickPathMatches(std::string_view text, const std::string& name) {
    const auto doc = json::Document::Read(text);
    const auto value = json::Decode(text);
    if (!value.ok()) {
        EXPECT_FALSE(doc.has_value()) << name << ": the quick path took a text that is not JSON ("
                                      << value.error().message << ")";
        return false;
    }
    if (!doc) return false;
    EXPECT_EQ(doc->IsNull(), value->is_null()) << name;
    for (const json::EncodeOptions& opts : {json::EncodeOptions{}, json::EncodeOptions{""}}) {
        for (int depth : {0, 2}) {
            std::string slow = "prefix";
            json::EncodeTo(slow, *value, depth, opts);
            std::string quick = "prefix";
            doc->EncodeTo(quick, depth, opts);
            EXPECT_EQ(quick, slow)
                << name << " (depth " << depth << ", indent \"" << opts.indent << "\")";
            // Handed out in blocks, the pieces add up to the same text.
            std::string pieces, block;
            doc->EncodeTo(block, depth, opts, [&](std::string& out) {
                pieces += out;
                out.clear();
            });
            EXPECT_EQ(pieces + block, slow.substr(6)) << name << " (in blocks)";
        }
    }
    return true;
}

}  // namespace jsontest
