// The ranges of HTTP statuses the tool reads answers by, written once.
#pragma once

namespace http {

// A request succeeded: 200 to 300, both included. A failed request is printed as a failure and
// ends a command with exit status 1; an upload answered with success must have been read whole.
constexpr bool IsSuccessStatus(int code) { return code >= 200 && code <= 300; }

// The answer's body is the document asked for (a template, a list of names): 200 to 299.
constexpr bool IsDocumentStatus(int code) { return code >= 200 && code <= 299; }

}  // namespace http
