// The emulated server's state: applications with their versions, in memory, and the lifecycle
// they go through.
//
// States are computed from timestamps when they are looked at; nothing runs in the background.
// With a step of S:
//   version      (image tag: from creation; archive: from its upload, "AwaitingUpload" before)
//                "Pending" for S, "Building" for S, then "Ready" (or "BuildFailed" when its name
//                or container tag contains "fail-build")
//   application  "Created" without an active version; "WaitingForVersion" until the active
//                version is ready ("VersionFailed" when its build failed); then "Deploying" for
//                S from the later of activation and readiness, then "Running" (or "DeployFailed"
//                when its name contains "fail-deploy"); "Deleting" for S after an unforced
//                delete, after which it is gone.
// Only a running application has endpoints.
//
// Every operation is safe to call from several threads at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "sim/reply.hpp"

namespace sim {

using Clock = std::chrono::steady_clock;

// Largest JSON document the server accepts in a request body.
inline constexpr std::size_t kMaxDocumentBytes = 4 * 1024 * 1024;

// Host below which running applications get their endpoints, unless they name a custom domain.
inline constexpr std::string_view kEndpointDomain = "vrx-sim.localhost";

struct ArchiveInfo {
    std::string fileName;
    std::uint64_t size = 0;
    std::string sha256;  // lower-case hexadecimal
};

class Store {
  public:
    explicit Store(std::chrono::milliseconds step,
                   std::function<Clock::time_point()> now = &Clock::now);

    // Applications. Names in paths are looked up by their normalised form.
    Reply CreateApplication(const Json& doc);
    Reply ReplaceApplication(const Json& doc);
    Reply PatchApplication(std::string_view name, const Json& patch);
    Reply GetApplication(std::string_view name);
    Reply ListApplications();
    Reply DeleteApplication(std::string_view name, bool force);
    Reply DeleteAllApplications(bool force);
    Reply ActiveVersionInfo(std::string_view name);

    // Versions of an application.
    Reply CreateVersion(std::string_view app, const Json& doc);
    Reply GetVersion(std::string_view app, std::string_view version);
    Reply ListVersions(std::string_view app);
    Reply DeleteVersion(std::string_view app, std::string_view version);
    Reply DeleteAllVersions(std::string_view app);

    // An archive upload comes in two steps around the streamed body: CheckUpload answers the
    // error that refuses it (nullopt: the version takes an archive), FinishUpload records it.
    std::optional<Reply> CheckUpload(std::string_view app, std::string_view version);
    Reply FinishUpload(std::string_view app, std::string_view version, const ArchiveInfo& archive);

  private:
    struct Version {
        std::string name;
        Json doc;
        bool blob = false;
        bool failBuild = false;
        Clock::time_point createdAt;
        std::optional<Clock::time_point> uploadedAt;
        std::optional<ArchiveInfo> archive;
    };
    struct Application {
        std::string name;
        Json doc;
        Clock::time_point activatedAt;
        std::optional<Clock::time_point> deletingSince;
        std::map<std::string, Version> versions;
    };

    // Build start and readiness time of a version; nullopt while it waits for its archive.
    std::optional<Clock::time_point> BuildStart(const Version& v) const;
    std::string VersionStatus(const Version& v, Clock::time_point now) const;
    std::string AppStatus(const Application& a, Clock::time_point now) const;
    Json AppView(const Application& a, Clock::time_point now) const;
    Json VersionView(const Version& v, Clock::time_point now) const;
    // Drops applications whose deletion has run its course; call with the lock held.
    void Purge(Clock::time_point now);
    Application* FindApp(std::string_view name);
    // Takes the lock, drops what has been deleted by now and runs `op` on the application
    // `name` names, with the time; the 404 answer when there is none.
    Reply WithApp(std::string_view name,
                  const std::function<Reply(Application&, Clock::time_point)>& op);
    static Version* FindVersion(Application& a, std::string_view version);
    // Makes `doc` the application's document, with its name and without a status; a change of
    // the active version to `active` starts its deployment at `now`.
    static void SetDocument(Application& a, Json doc, std::string_view active,
                            Clock::time_point now);
    std::optional<Reply> CheckUploadLocked(std::string_view app, std::string_view version);
    Reply RemoveOrMark(Application& a, bool force, Clock::time_point now);

    const std::chrono::milliseconds step_;
    const std::function<Clock::time_point()> now_;
    std::mutex mu_;
    std::map<std::string, Application> apps_;
};

}  // namespace sim
