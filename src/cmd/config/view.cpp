#include <algorithm>

#include "cmd/config/config_cmd.hpp"
#include "config/config.hpp"
#include "config/file_io.hpp"
#include "config/formats.hpp"
#include "json/json.hpp"
#include "util/text.hpp"

namespace configcmd {

std::string MaskKeysInText(std::string text, const std::vector<std::string>& keys) {
    // Longest keys first, so that a key containing another is masked whole.
    std::vector<std::string> sorted = keys;
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const auto& key : sorted) {
        if (key.empty()) continue;
        std::string masked = MaskKey(key);
        // A key may stand in the file as typed, escaped as a JSON string, or escaped the way the
        // writer of any file format escapes it.
        std::string quoted = json::Quote(key);
        std::vector<std::string> forms{key, quoted.substr(1, quoted.size() - 2)};
        for (config::Format format : config::kAllFormats) {
            forms.push_back(config::WrittenText(format, key));
        }
        // Longer spellings first, so that none is cut apart by masking a shorter one inside it.
        std::sort(forms.begin(), forms.end(), [](const std::string& a, const std::string& b) {
            return a.size() != b.size() ? a.size() > b.size() : a < b;
        });
        forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
        for (const auto& form : forms) text = util::ReplaceAll(std::move(text), form, masked);
    }
    return text;
}

std::string RedactAddressesInText(std::string text, const std::vector<std::string>& addresses) {
    std::vector<std::pair<std::string, std::string>> forms;  // written form, redacted address
    for (const auto& address : addresses) {
        const std::string redacted = RedactAddress(address);
        if (redacted == address) continue;
        const std::string quoted = json::Quote(address);
        forms.emplace_back(address, redacted);
        forms.emplace_back(quoted.substr(1, quoted.size() - 2), redacted);
        for (config::Format format : config::kAllFormats) {
            forms.emplace_back(config::WrittenText(format, address), redacted);
        }
    }
    // Longer spellings first, so that none is cut apart by replacing a shorter one inside it.
    std::sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
        return a.first.size() != b.first.size() ? a.first.size() > b.first.size() : a < b;
    });
    for (const auto& [form, redacted] : forms) {
        text = util::ReplaceAll(std::move(text), form, redacted);
    }
    return text;
}

std::unique_ptr<cli::Command> NewCmdConfigView() {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "view";
    // The descriptions of this command are fixed texts.
    cmd->shortDesc = "View details of registered VRX servers";
    cmd->longDesc =
        "View the details of registered VRX servers.\nTo view the details of the default server, "
        "run the command without any additional flags:\n\tvrx-client config view";
    cmd->run = [](cli::Command& self, const cli::Args&) {
        const auto& cfg = config::Current();
        std::string content = util::ValueOrFail(config::ReadWholeFile(cfg.FilePath()));
        std::vector<std::string> keys, addresses;
        for (const auto& s : cfg.Servers) {
            keys.push_back(s.Access_Key);
            addresses.push_back(s.Address);
        }
        content = RedactAddressesInText(std::move(content), addresses);
        self.Out() << MaskKeysInText(std::move(content), keys) << "\n";
    };
    return cmd;
}

}  // namespace configcmd
