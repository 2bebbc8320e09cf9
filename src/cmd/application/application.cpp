#include "rest/application.hpp"

#include "cmd/application/application_cmd.hpp"
#include "i18n/i18n.hpp"
#include "json/json.hpp"

namespace applicationcmd {

using i18n::T;

namespace {

// Prints the application template of the default server, whatever the status of the answer.
void printTemplate(cli::Command& cmd, const rest::Env& env) {
    rest::Request req = rest::NewApplicationSkeletonRequest(cmd.Flags());
    rest::Response resp = util::ValueOrFail(rest::Call(req, env, cmd.Out()));
    std::optional<json::Value> body =
        util::ValueOrFail(rest::ReadBody(resp.Http ? resp.Http->body : ""));
    cmd.Out() << json::Encode(body ? *body : json::Value(nullptr)) << "\n";
}

}  // namespace

std::unique_ptr<cli::Command> NewCmdApplication(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "application";
    cmd->shortDesc = T("Used to manage VRX applications");
    cmd->run = [env](cli::Command& self, const cli::Args& args) {
        if (self.Flags().Changed("skeleton")) {
            printTemplate(self, env);
        } else if (args.empty()) {
            self.Out() << self.HelpString();
        }
        // Words that name no subcommand: nothing to do.
    };
    cmd->Flags().Bool("skeleton", "s", false,
                      T("Output the application configuration JSON template"));

    cmd->AddCommand(NewCmdApplicationCreate(env));
    cmd->AddCommand(NewCmdApplicationDelete(env));
    cmd->AddCommand(NewCmdApplicationInfo(env));
    cmd->AddCommand(NewCmdApplicationList(env));
    cmd->AddCommand(NewCmdApplicationRead(env));
    cmd->AddCommand(NewCmdApplicationUpdate(env));
    return cmd;
}

}  // namespace applicationcmd
