// The emulator's request handlers: plain functions, one file in this folder per resource. The
// routing table (sim/routes) says which handler answers a method on a path; the server
// (sim/server) checks credentials and injected failures, reads the body and sends the reply.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "sim/reply.hpp"
#include "sim/store.hpp"

namespace sim {

// What the handlers answer from.
struct Context {
    Store& store;
    std::chrono::milliseconds step;  // duration of one lifecycle step, as configured
};

// The values of the "{...}" segments of the route's pattern in their order, percent-decoded.
using PathParams = std::vector<std::string>;

// Takes the next piece of a request body; false stops the reading.
using BodyPiece = std::function<bool(const char*, std::size_t)>;

// A request body that has not been read yet.
struct BodyStream {
    std::string contentType;  // the Content-Type header ("" without one)
    // Hands the body (chunked coding undone) to the receiver as it arrives; false when it could
    // not be read to its end. Empty for a request without a body.
    std::function<bool(const BodyPiece&)> read;
};

// Reads and drops whatever the body holds, so that the connection stays in step with the
// client; false when it could not be read to its end.
inline bool Drain(const BodyStream& body) {
    return !body.read || body.read([](const char*, std::size_t) { return true; });
}

// A reply and whether the connection must close after it.
struct Answer {
    Reply reply;
    // A body that was not read to its end cannot be told apart from a next request.
    bool closeConnection = false;
};

// A handler of a JSON request, given the body read whole (at most kMaxDocumentBytes).
using DocumentHandler = Reply (*)(const Context&, const PathParams&, std::string_view body);
// A handler that reads the body itself as it streams in.
using StreamHandler = Answer (*)(const Context&, const PathParams&, const BodyStream&);

// service.cpp: the server itself.
Reply GetHealth(const Context&, const PathParams&, std::string_view);
Reply GetCapabilities(const Context&, const PathParams&, std::string_view);

// templates.cpp: the documents a client starts a new application or version from.
Reply GetApplicationTemplate(const Context&, const PathParams&, std::string_view);
Reply GetVersionTemplate(const Context&, const PathParams&, std::string_view);

// applications.cpp: {app} is the first parameter where the path has one.
Reply ListApplications(const Context&, const PathParams&, std::string_view);
Reply CreateApplication(const Context&, const PathParams&, std::string_view body);
Reply ReplaceApplication(const Context&, const PathParams&, std::string_view body);
Reply DeleteAllApplications(const Context&, const PathParams&, std::string_view body);
Reply GetApplication(const Context&, const PathParams&, std::string_view);
Reply PatchApplication(const Context&, const PathParams&, std::string_view body);
Reply DeleteApplication(const Context&, const PathParams&, std::string_view body);
Reply GetActiveVersion(const Context&, const PathParams&, std::string_view);

// versions.cpp: parameters {app}, then {version}.
Reply ListVersions(const Context&, const PathParams&, std::string_view);
Reply CreateVersion(const Context&, const PathParams&, std::string_view body);
Reply DeleteAllVersions(const Context&, const PathParams&, std::string_view);
Reply GetVersion(const Context&, const PathParams&, std::string_view);
Reply DeleteVersion(const Context&, const PathParams&, std::string_view);

// upload.cpp: a version's archive, parameters {app}, then {version}.
Answer UploadArchive(const Context&, const PathParams&, const BodyStream& body);

}  // namespace sim
