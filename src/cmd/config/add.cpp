#include <string>

#include "cmd/config/config_cmd.hpp"
#include "config/config.hpp"
#include "i18n/i18n.hpp"

namespace configcmd {

using i18n::T;

std::unique_ptr<cli::Command> NewCmdConfigAdd(const rest::Env& env) {
    auto cmd = std::make_unique<cli::Command>();
    cmd->use = "add";
    cmd->shortDesc = T("Registers an VRX server");
    cmd->longDesc =
        T("Add an VRX server to the registered list.\nRequired flags: --name --address "
          "--access-key. For example: \nvrx-client config add --name <server-name> --address "
          "<address> --access-key <access-key>\n");
    cmd->preRun = [](cli::Command& self, const cli::Args&) -> util::Status {
        return CheckNewServer(self.Flags());
    };
    cmd->run = [env](cli::Command& self, const cli::Args&) {
        const auto& flags = self.Flags();
        config::Server server{
            util::ValueOrFail(flags.GetString("name")),
            util::ValueOrFail(flags.GetString("address")),
            util::ValueOrFail(flags.GetString("access-key")),
        };
        bool skipCheck = util::ValueOrFail(flags.GetBool("skip-health-check"));
        // "-" keeps the key out of the process list: it is read from standard input, without
        // echo when that is a terminal.
        if (server.Access_Key == "-") {
            server.Access_Key =
                util::ValueOrFail(ReadAccessKeyFrom(self.In(), self.Err(), self.Terminals().in));
        }
        // Every format must store the texts as typed; the error never shows the value.
        for (const auto& [flag, value] :
             {std::pair{"name", &server.Name}, std::pair{"address", &server.Address},
              std::pair{"access-key", &server.Access_Key}}) {
            if (!IsValidUtf8(*value)) util::Fail(T("the value of --%s is not valid UTF-8", flag));
        }

        // The server must answer before it is stored; nothing is written otherwise.
        if (!skipCheck)
            util::FailOnError(TestAddress(*env.client, server.GetAddress(), server.Access_Key));
        std::string before;
        util::FailOnError(Shown(RunConfig(env).AddServer(server, &before)));
        self.Out() << T("Server %s has been registered successfully", RegistryText(server.Name))
                   << "\n";
        // Every new server becomes the default: a person at a terminal is told, so that the
        // next command does not go to another server than meant. Scripts see nothing new.
        if (self.Terminals().err) {
            if (before.empty()) {
                self.Err() << T("Server %s is now the default server.", RegistryText(server.Name))
                           << "\n";
            } else {
                self.Err() << T("Server %s is now the default server (it was %s).",
                                RegistryText(server.Name), RegistryText(before))
                           << "\n";
            }
        }
    };
    assignAddFlags(*cmd);
    return cmd;
}

}  // namespace configcmd
