// The request constructors fed as the commands feed them: typed inputs read from a flag set with
// the command layer's readers, the target looked up in the registry of `env` (its `config`). The
// tables of cases below then stay command lines.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "cli/flags.hpp"
#include "cmd/request_inputs.hpp"
#include "rest/application.hpp"
#include "rest/capabilities.hpp"
#include "rest/upload.hpp"
#include "rest/version.hpp"

namespace fromflags {

using cmdcommon::GivenText;
using cmdcommon::NamesOf;
using cmdcommon::TargetOf;

// The error's text, or "" when there is none.
template <class T>
std::string ErrorOf(const util::Result<T>& r) {
    return r.ok() ? "" : r.error().message;
}
// The error's text of a failure without reply; "reply" when the failure is a reply.
template <class T>
std::string ErrorOf(const util::Result<T, rest::Failure>& r) {
    if (r.ok()) return "";
    // A Failure carries either a reply or an error; the tables compare the word "reply" in place
    // of a reply's content.
    return r.error().reply ? "reply" : r.error().error.message;
}

// The payload flags are read first, so a bad flag fails before any base document is read; the base
// document's error is already a Failure and passes through as is, while the other errors are
// wrapped.
inline util::Result<rest::Request, rest::Failure> ApplicationCreate(cli::FlagSet& f,
                                                                    const rest::Env& env) {
    auto values =
        cmdcommon::PayloadOf(f, cmdcommon::ApplicationFields(), cmdcommon::ApplicationShortcuts());
    if (!values) return rest::Failure(values.error());
    auto base = rest::ApplicationBaseDocument(TargetOf(f, env), GivenText(f, "filepath"), env);
    if (!base) return base.error();
    auto req = rest::NewApplicationCreateRequest(
        TargetOf(f, env), *base, cmdcommon::PatchOf(*values, cmdcommon::ApplicationFields()));
    if (!req) return rest::Failure(req.error());
    return std::move(req).value();
}

// Update reads and patches AllApplicationFields, not the narrower set used for create; a missing
// name or filepath flag ends the build before any request exists.
inline util::Result<rest::Request> ApplicationUpdate(cli::FlagSet& f, const rest::Env& env) {
    auto values = cmdcommon::PayloadOf(f, cmdcommon::AllApplicationFields(),
                                       cmdcommon::ApplicationShortcuts());
    if (!values) return values.error();
    auto name = f.GetString("name");
    if (!name) return name.error();
    auto file = f.GetString("filepath");
    if (!file) return file.error();
    return rest::NewApplicationUpdateRequest(
        TargetOf(f, env), *name, *file,
        cmdcommon::PatchOf(*values, cmdcommon::AllApplicationFields()));
}

inline util::Result<rest::Request> ApplicationDelete(const cli::FlagSet& f, const rest::Env& env) {
    // --force must be registered, since its error is returned; --delete-all may be absent, and a
    // missing or unreadable flag counts as false.
    auto force = f.GetBool("force");
    if (!force) return force.error();
    auto all = f.GetBool("delete-all");
    return rest::NewApplicationDeleteRequest(TargetOf(f, env), NamesOf(f), *force,
                                             all.ok() && *all);
}

inline util::Result<rest::Request> ApplicationInfo(const cli::FlagSet& f, const rest::Env& env) {
    return rest::NewApplicationInfoRequest(TargetOf(f, env), NamesOf(f));
}
inline util::Result<rest::Request> ApplicationRead(const cli::FlagSet& f, const rest::Env& env) {
    return rest::NewApplicationReadRequest(TargetOf(f, env), NamesOf(f));
}
inline util::Result<rest::Request> ApplicationList(const cli::FlagSet& f, const rest::Env& env) {
    return rest::NewApplicationListRequest(TargetOf(f, env), NamesOf(f));
}

// An unregistered or unreadable --application gives "", leaving it to the request constructors to
// refuse an empty name; the version and upload builders all read it through here.
inline std::string Application(const cli::FlagSet& f) {
    auto app = f.GetString("application");
    return app.ok() ? *app : "";
}

// Mirrors ApplicationCreate with the version fields and no shortcuts; Application(f) is read again
// at each use, so both calls see the same flag.
inline util::Result<rest::Request, rest::Failure> VersionCreate(cli::FlagSet& f,
                                                                const rest::Env& env) {
    auto values = cmdcommon::PayloadOf(f, cmdcommon::VersionFields());
    if (!values) return rest::Failure(values.error());
    auto base =
        rest::VersionBaseDocument(TargetOf(f, env), Application(f), GivenText(f, "filepath"), env);
    if (!base) return base.error();
    auto req =
        rest::NewVersionCreateRequest(TargetOf(f, env), Application(f), *base,
                                      cmdcommon::PatchOf(*values, cmdcommon::VersionFields()));
    if (!req) return rest::Failure(req.error());
    return std::move(req).value();
}

inline util::Result<rest::Request> VersionDelete(const cli::FlagSet& f, const rest::Env& env) {
    auto all = f.GetBool("delete-all");
    // --delete-all is optional here too, and anything but a readable true counts as false.
    return rest::NewVersionDeleteRequest(TargetOf(f, env), Application(f), NamesOf(f),
                                         all.ok() && *all);
}
inline util::Result<rest::Request> VersionRead(const cli::FlagSet& f, const rest::Env& env) {
    return rest::NewVersionReadRequest(TargetOf(f, env), Application(f), NamesOf(f));
}
inline util::Result<rest::Request> VersionList(const cli::FlagSet& f, const rest::Env& env) {
    return rest::NewVersionListRequest(TargetOf(f, env), Application(f), NamesOf(f));
}
inline util::Result<rest::Request> FileUpload(const cli::FlagSet& f, const rest::Env& env,
                                              std::ostream& err) {
    auto archive = f.GetString("archive");
    const std::string path = archive.ok() ? *archive : "";
    const rest::Target target = TargetOf(f, env);
    std::shared_ptr<const rest::ArchiveFile> opened;
    // The archive is opened only when the request will really be sent, so a dry run needs no file
    // on disk and passes a null archive with the path alone.
    if (!target.dryRun) {
        auto file = rest::OpenArchive(path);
        if (!file) return file.error();
        // The opened archive is moved into a shared pointer to const, so the request can hold it
        // without copying or changing it.
        opened = std::make_shared<const rest::ArchiveFile>(std::move(file).value());
    }
    return rest::NewFileUploadRequest(target, Application(f), NamesOf(f), path, opened, env, err);
}

}  // namespace fromflags
