/*
 * Keeps applications and their versions in memory behind one mutex, and works out every status
 * from stored timestamps each time one is read. Each public operation checks any posted document
 * before locking, then takes the lock, reads the clock once and purges applications whose deletion
 * delay has passed. It then acts and answers a Reply with an HTTP status and a JSON body. Names
 * are normalised both when stored and when looked up, so a path finds a document's name however it
 * is spelled. An archive upload is checked before its body streams in and checked again when it is
 * recorded.
 */
#include "sim/store.hpp"

#include <algorithm>
#include <utility>

#include "sim/names.hpp"
#include "sim/patch.hpp"
#include "sim/templates.hpp"

namespace sim {
namespace {

Reply AppNotFound(std::string_view name) {
    return ErrorReply(404, "application \"" + std::string(name) + "\" not found");
}

Reply AppBeingDeleted(std::string_view name) {
    return ErrorReply(409, "application \"" + std::string(name) + "\" is being deleted");
}

Reply VersionNotFound(std::string_view version, std::string_view app) {
    return ErrorReply(404, "version \"" + std::string(version) + "\" of application \"" +
                               std::string(app) + "\" not found");
}

Reply BadActiveVersion() { return ErrorReply(400, "\"activeVersion\" must be a text"); }

// Takes the place of a non-empty registry password in every version view; the stored document
// keeps the real one.
constexpr std::string_view kMaskedSecret = "********";

// The normalised "name" of a posted document, or the error answer that refuses it.
std::optional<Reply> TakeName(const Json& doc, std::string_view kind, std::string& name) {
    // The checks run in order: the document must be an object, then hold a text "name". The empty
    // and length limits apply to the normalised form, so a name that normalises to nothing is
    // refused.
    if (!doc.is_object()) {
        return ErrorReply(400, "an " + std::string(kind) + " document must be a JSON object");
    }
    auto it = doc.find("name");
    if (it == doc.end() || !it->is_string()) {
        return ErrorReply(400, "the " + std::string(kind) + " document needs a \"name\" text");
    }
    name = NormalizeName(it->get<std::string>());
    if (name.empty()) return ErrorReply(400, "the " + std::string(kind) + " name is empty");
    if (name.size() > kMaxNameLength) {
        return ErrorReply(400, "the " + std::string(kind) + " name is longer than " +
                                   std::to_string(kMaxNameLength) + " characters");
    }
    return std::nullopt;
}

// The active version named by an application document ("" for none), or nullopt when the member
// is neither a text nor null.
std::optional<std::string> ActiveVersionOf(const Json& doc) {
    // A missing member and an explicit null both mean no active version. A text is normalised so
    // it compares equal to the version map's keys.
    auto it = doc.find("activeVersion");
    if (it == doc.end() || it->is_null()) return std::string();
    if (!it->is_string()) return std::nullopt;
    return NormalizeName(it->get<std::string>());
}

// The normalised name and active version ("" for none) of a posted application document, or the
// error answer that refuses it.
std::optional<Reply> TakeApplication(const Json& doc, std::string& name, std::string& active) {
    // The name is checked first, so a document with both a bad name and a bad activeVersion gets
    // the name error.
    if (auto err = TakeName(doc, "application", name)) return err;
    auto named = ActiveVersionOf(doc);
    if (!named) return BadActiveVersion();
    active = std::move(*named);
    return std::nullopt;
}

// A member reached through a chain of objects; nullptr when a link is missing.
const Json* Member(const Json& doc, std::initializer_list<std::string_view> path) {
    // The root counts as a link too. With path {"httpServer","enable"} on {"httpServer":true}, the
    // second step finds a non-object and the walk gives nullptr.
    const Json* node = &doc;
    for (std::string_view key : path) {
        if (!node->is_object()) return nullptr;
        auto it = node->find(key);
        if (it == node->end()) return nullptr;
        node = &*it;
    }
    return node;
}

std::string TextMember(const Json& doc, std::initializer_list<std::string_view> path) {
    const Json* v = Member(doc, path);
    // A missing member, a non-text and an empty text all give "", so callers cannot tell them
    // apart.
    return v && v->is_string() ? v->get<std::string>() : std::string();
}

bool Contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

Json NameStatus(const std::string& name, std::string_view status) {
    return Json{{"name", name}, {"status", std::string(status)}};
}

}  // namespace

// A negative step is clamped to zero. With zero, every timed state lasts no time and unforced
// deletes remove at once.
Store::Store(std::chrono::milliseconds step, std::function<Clock::time_point()> now)
    : step_(std::max(step, std::chrono::milliseconds(0))), now_(std::move(now)) {}

// ---- lifecycle ----

std::optional<Clock::time_point> Store::BuildStart(const Version& v) const {
    // An archive version starts building at its upload and gives nullopt until then. An image-tag
    // version starts at creation.
    if (v.blob) return v.uploadedAt;
    return v.createdAt;
}

std::string Store::VersionStatus(const Version& v, Clock::time_point now) const {
    auto start = BuildStart(v);
    if (!start) return "AwaitingUpload";
    // With a 3000 ms step and a start at 0: 2 s is Pending, exactly 3 s is Building, and 6 s is
    // Ready or BuildFailed.
    if (now < *start + step_) return "Pending";
    if (now < *start + 2 * step_) return "Building";
    return v.failBuild ? "BuildFailed" : "Ready";
}

std::string Store::AppStatus(const Application& a, Clock::time_point now) const {
    // Deleting outranks every other state, whatever the versions are doing.
    if (a.deletingSince) return "Deleting";
    std::string active = ActiveVersionOf(a.doc).value_or("");
    if (active.empty()) return "Created";
    auto it = a.versions.find(active);
    // The active name may point at a version that was never created or has been deleted.
    if (it == a.versions.end()) return "WaitingForVersion";
    std::string vs = VersionStatus(it->second, now);
    // Of the texts VersionStatus returns, only "BuildFailed" contains "Failed".
    if (Contains(vs, "Failed")) return "VersionFailed";
    if (vs != "Ready") return "WaitingForVersion";
    // BuildStart has a value here because a Ready version has one.
    Clock::time_point ready = *BuildStart(it->second) + 2 * step_;
    // Step 3 s, version ready at 6 s: if activated at 10 s it is Deploying until 13 s; if
    // activated at 2 s, from 6 s to 9 s.
    Clock::time_point deployStart = std::max(a.activatedAt, ready);
    if (now < deployStart + step_) return "Deploying";
    // The fail-deploy check looks at the application's name, not the version's.
    return Contains(a.name, "fail-deploy") ? "DeployFailed" : "Running";
}

Json Store::AppView(const Application& a, Clock::time_point now) const {
    // A copy of the stored document; the status is added only here, since SetDocument removes any
    // stored one.
    Json view = a.doc;
    view["status"] = AppStatus(a, now);
    return view;
}

Json Store::VersionView(const Version& v, Clock::time_point now) const {
    Json view = v.doc;
    // Registry passwords are write-only: they are kept for the build but never handed back.
    if (view.contains("buildOptions") && view["buildOptions"].is_object()) {
        Json& build = view["buildOptions"];
        if (build.contains("credentials") && build["credentials"].is_object()) {
            Json& creds = build["credentials"];
            auto pw = creds.find("password");
            if (pw != creds.end() && pw->is_string() && !pw->get<std::string>().empty()) {
                *pw = std::string(kMaskedSecret);
            }
        }
    }
    view["status"] = VersionStatus(v, now);
    // CreateVersion strips any posted "archive", so this member only ever shows a recorded upload.
    if (v.archive) {
        view["archive"] = Json{{"fileName", v.archive->fileName},
                               {"size", v.archive->size},
                               {"sha256", v.archive->sha256}};
    }
    return view;
}

void Store::Purge(Clock::time_point now) {
    // Called at the start of each locked operation, so expired deletions disappear lazily on the
    // next request.
    std::erase_if(apps_, [&](const auto& kv) {
        return kv.second.deletingSince && now >= *kv.second.deletingSince + step_;
    });
}

Store::Application* Store::FindApp(std::string_view name) {
    auto it = apps_.find(NormalizeName(name));
    return it == apps_.end() ? nullptr : &it->second;
}

// All of op runs under mu_ with a single clock reading, so every status in one answer agrees. op
// must not call public methods, because std::mutex is not recursive.
Reply Store::WithApp(std::string_view name,
                     const std::function<Reply(Application&, Clock::time_point)>& op) {
    std::lock_guard lock(mu_);
    auto now = now_();
    Purge(now);
    Application* a = FindApp(name);
    if (!a) return AppNotFound(name);
    return op(*a, now);
}

Store::Version* Store::FindVersion(Application& a, std::string_view version) {
    auto it = a.versions.find(NormalizeName(version));
    return it == a.versions.end() ? nullptr : &it->second;
}

void Store::SetDocument(Application& a, Json doc, std::string_view active, Clock::time_point now) {
    // This comparison must run before a.doc is replaced. A replace or patch that keeps the same
    // active version does not restart Deploying.
    if (ActiveVersionOf(a.doc).value_or("") != active) a.activatedAt = now;
    // A posted status is dropped, and the name is forced to the stored normalised name.
    doc.erase("status");
    doc["name"] = a.name;
    a.doc = std::move(doc);
}

Reply Store::RemoveOrMark(Application& a, bool force, Clock::time_point now) {
    // The name is copied because erasing it from apps_ destroys `a`.
    std::string name = a.name;
    if (force || step_.count() == 0) {
        apps_.erase(name);
        return Reply{200, NameStatus(name, "Deleted")};
    }
    // A repeated unforced delete keeps the first timestamp, so the Deleting period is not
    // extended.
    if (!a.deletingSince) a.deletingSince = now;
    return Reply{200, NameStatus(name, "Deleting")};
}

// ---- applications ----

Reply Store::CreateApplication(const Json& doc) {
    std::string name, active;
    // The document is checked before locking, so a malformed post never waits for the mutex.
    if (auto err = TakeApplication(doc, name, active)) return *err;

    std::lock_guard lock(mu_);
    auto now = now_();
    Purge(now);
    // A name stays taken while its application is being deleted, until Purge drops it.
    if (auto* existing = FindApp(name)) {
        return existing->deletingSince
                   ? AppBeingDeleted(name)
                   : ErrorReply(409, "application \"" + name + "\" already exists");
    }
    Application a;
    a.name = name;
    // This is set before SetDocument, so an application created without an active version still
    // has a defined activation time.
    a.activatedAt = now;
    // Members the document leaves out take the template's defaults, so that a later patch of
    // any member the template holds applies.
    SetDocument(a, WithDefaults(doc, ApplicationTemplate()), active, now);
    auto& stored = apps_.emplace(name, std::move(a)).first->second;
    return Reply{201, AppView(stored, now)};
}

Reply Store::ReplaceApplication(const Json& doc) {
    std::string name, active;
    if (auto err = TakeApplication(doc, name, active)) return *err;

    // The name inside the document picks the application; the whole document is replaced, with
    // template defaults for missing members.
    return WithApp(name, [&](Application& a, Clock::time_point now) {
        if (a.deletingSince) return AppBeingDeleted(name);
        SetDocument(a, WithDefaults(doc, ApplicationTemplate()), active, now);
        return Reply{200, AppView(a, now)};
    });
}

Reply Store::PatchApplication(std::string_view name, const Json& patch) {
    return WithApp(name, [&](Application& a, Clock::time_point now) {
        if (a.deletingSince) return AppBeingDeleted(a.name);
        // The patch is applied to a copy, so a patch that fails or breaks a rule leaves the stored
        // document untouched.
        Json doc = a.doc;
        if (auto err = ApplyReplacePatch(doc, patch)) return ErrorReply(400, *err);
        std::string newName;
        if (auto err = TakeName(doc, "application", newName)) return *err;
        // Both names are normalised, so a patch that only changes a name's spelling to an equal
        // normal form passes.
        if (newName != a.name) {
            return ErrorReply(400, "the name of an application cannot be changed");
        }
        // The active version is read again from the patched document, so a patch can set, change
        // or clear it.
        auto active = ActiveVersionOf(doc);
        if (!active) return BadActiveVersion();
        SetDocument(a, std::move(doc), *active, now);
        return Reply{200, AppView(a, now)};
    });
}

Reply Store::GetApplication(std::string_view name) {
    return WithApp(name, [&](Application& a, Clock::time_point now) {
        return Reply{200, AppView(a, now)};
    });
}

Reply Store::ListApplications() {
    std::lock_guard lock(mu_);
    auto now = now_();
    Purge(now);
    Json list = Json::array();
    // apps_ is an ordered map, so the list comes out sorted by normalised name.
    for (const auto& [_, a] : apps_) list.push_back(AppView(a, now));
    return Reply{200, std::move(list)};
}

Reply Store::DeleteApplication(std::string_view name, bool force) {
    return WithApp(
        name, [&](Application& a, Clock::time_point now) { return RemoveOrMark(a, force, now); });
}

Reply Store::DeleteAllApplications(bool force) {
    std::lock_guard lock(mu_);
    auto now = now_();
    Purge(now);
    std::vector<std::string> names;
    // The names are collected first because RemoveOrMark may erase from apps_, which would break a
    // live iteration.
    for (const auto& [name, _] : apps_) names.push_back(name);
    Json results = Json::array();
    for (const auto& name : names) results.push_back(RemoveOrMark(apps_.at(name), force, now).body);
    return Reply{200, std::move(results)};
}

Reply Store::ActiveVersionInfo(std::string_view name) {
    return WithApp(name, [&](Application& a, Clock::time_point now) {
        std::string status = AppStatus(a, now);
        std::string active = ActiveVersionOf(a.doc).value_or("");
        Json httpUrls = Json::array();
        Json signallingUrls = Json::array();
        // HTTP stays enabled unless the active version's document holds an explicit boolean
        // httpServer.enable.
        bool httpEnabled = true;
        if (auto it = a.versions.find(active); it != a.versions.end()) {
            const Json* enable = Member(it->second.doc, {"httpServer", "enable"});
            if (enable && enable->is_boolean()) httpEnabled = enable->get<bool>();
        }
        if (status == "Running") {
            std::string domain = TextMember(a.doc, {"signallingServer", "customDomainName"});
            if (domain.empty()) domain = kEndpointDomain;
            std::string host = a.name + "." + domain;
            if (httpEnabled) httpUrls.push_back("https://" + host + "/");
            signallingUrls.push_back("wss://" + host + "/signalling");
        }
        return Reply{200, Json{{"name", a.name},
                               {"activeVersion", active},
                               {"status", status},
                               {"httpServer", {{"enabled", httpEnabled}, {"urls", httpUrls}}},
                               {"signallingServer", {{"urls", signallingUrls}}}}};
    });
}

// ---- versions ----

Reply Store::CreateVersion(std::string_view app, const Json& doc) {
    std::string name;
    if (auto err = TakeName(doc, "version", name)) return *err;
    // The type and tag are checked before the lock. An empty text from TextMember fails the type
    // check just like a missing member.
    std::string type = TextMember(doc, {"buildOptions", "input", "type"});
    if (type != "imageTag" && type != "blob") {
        return ErrorReply(400, "\"buildOptions.input.type\" must be \"imageTag\" or \"blob\"");
    }
    std::string tag = TextMember(doc, {"buildOptions", "input", "containerTag"});
    if (type == "imageTag" && tag.empty()) {
        return ErrorReply(400,
                          "a version of input type \"imageTag\" needs "
                          "\"buildOptions.input.containerTag\"");
    }

    return WithApp(app, [&](Application& a, Clock::time_point now) {
        if (a.deletingSince) return AppBeingDeleted(a.name);
        // Keys are normalised names, so "A" and its normalised spelling count as one version.
        if (a.versions.count(name)) {
            return ErrorReply(
                409, "version \"" + name + "\" of application \"" + a.name + "\" already exists");
        }
        Version v;
        v.name = name;
        v.doc = doc;
        // A client cannot preset the computed status or the upload record.
        v.doc.erase("status");
        v.doc.erase("archive");
        v.doc["name"] = name;
        v.blob = type == "blob";
        // A build failure is fixed at creation from the version name or its container tag, and
        // never changes afterwards.
        v.failBuild = Contains(name, "fail-build") || Contains(tag, "fail-build");
        v.createdAt = now;
        auto& stored = a.versions.emplace(name, std::move(v)).first->second;
        return Reply{201, VersionView(stored, now)};
    });
}

Reply Store::GetVersion(std::string_view app, std::string_view version) {
    return WithApp(app, [&](Application& a, Clock::time_point now) {
        const Version* v = FindVersion(a, version);
        if (!v) return VersionNotFound(version, a.name);
        return Reply{200, VersionView(*v, now)};
    });
}

Reply Store::ListVersions(std::string_view app) {
    return WithApp(app, [&](Application& a, Clock::time_point now) {
        Json list = Json::array();
        for (const auto& [_, v] : a.versions) list.push_back(VersionView(v, now));
        return Reply{200, std::move(list)};
    });
}

Reply Store::DeleteVersion(std::string_view app, std::string_view version) {
    // The active version may be deleted too; the application then reports WaitingForVersion.
    return WithApp(app, [&](Application& a, Clock::time_point) {
        const Version* v = FindVersion(a, version);
        if (!v) return VersionNotFound(version, a.name);
        std::string name = v->name;
        a.versions.erase(name);
        return Reply{200, NameStatus(name, "Deleted")};
    });
}

Reply Store::DeleteAllVersions(std::string_view app) {
    return WithApp(app, [&](Application& a, Clock::time_point) {
        Json results = Json::array();
        // The names are reported before the map is cleared.
        for (const auto& [name, _] : a.versions) results.push_back(NameStatus(name, "Deleted"));
        a.versions.clear();
        return Reply{200, std::move(results)};
    });
}

std::optional<Reply> Store::CheckUpload(std::string_view app, std::string_view version) {
    std::lock_guard lock(mu_);
    // The lock is released on return, so the upload body streams in without holding mu_.
    Purge(now_());
    return CheckUploadLocked(app, version);
}

// The order of the checks decides which refusal answers when several apply.
std::optional<Reply> Store::CheckUploadLocked(std::string_view app, std::string_view version) {
    Application* a = FindApp(app);
    if (!a) return AppNotFound(app);
    if (a->deletingSince) return AppBeingDeleted(a->name);
    const Version* v = FindVersion(*a, version);
    if (!v) return VersionNotFound(version, a->name);
    if (!v->blob) {
        return ErrorReply(
            409, "version \"" + v->name + "\" builds from an image tag and takes no archive");
    }
    // Each version takes at most one archive.
    if (v->uploadedAt) {
        return ErrorReply(409, "an archive was already uploaded for version \"" + v->name + "\"");
    }
    return std::nullopt;
}

Reply Store::FinishUpload(std::string_view app, std::string_view version,
                          const ArchiveInfo& archive) {
    std::lock_guard lock(mu_);
    auto now = now_();
    Purge(now);
    // The state may have changed while the body streamed in: check again.
    if (auto refusal = CheckUploadLocked(app, version)) return *refusal;
    // The recheck just passed, so the application and version exist and neither the dereference
    // nor at() can fail.
    Version& v = FindApp(app)->versions.at(NormalizeName(version));
    v.archive = archive;
    // Recording the upload time starts the build: Pending for one step from now, then Building for
    // one more.
    v.uploadedAt = now;
    return Reply{200, VersionView(v, now)};
}

}  // namespace sim
