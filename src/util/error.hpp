// Error values and the fatal path.
//
// Operations that can fail return `Status` (nothing or an Error) or `Result<T>` (a value or an
// Error; `Result<T, E>` for a failure of another type). A run ends early only by throwing
// `ExitRequest`, which unwinds to the entry point (or to an in-process runner in the tests);
// nothing below `main` calls exit().
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace util {

// A failure with its user-facing text.
struct Error {
    std::string message;
    // Set on the failure of a request that went out whole and got no answer in time: the peer
    // may have acted on it, and only a look at the peer tells whether it did.
    bool unanswered = false;
};

// Nothing on success, else the error. Marked [[nodiscard]]: an ignored failure is a bug unless
// the caller says so with a cast to void.
struct [[nodiscard]] Status : std::optional<Error> {
    using std::optional<Error>::optional;
    Status(const std::optional<Error>& o) : std::optional<Error>(o) {}  // NOLINT
};

// A value or an error (of type E, Error unless a caller needs a failure that says more).
template <class T, class E = Error>
class [[nodiscard]] Result {
  public:
    Result(T value) : v_(std::move(value)) {}  // NOLINT(google-explicit-constructor)
    Result(E error) : v_(std::move(error)) {}  // NOLINT(google-explicit-constructor)

    bool ok() const { return std::holds_alternative<T>(v_); }
    explicit operator bool() const { return ok(); }

    const T& value() const& { return std::get<T>(v_); }
    T& value() & { return std::get<T>(v_); }
    T&& value() && { return std::get<T>(std::move(v_)); }
    const T& operator*() const& { return value(); }
    T& operator*() & { return value(); }
    const T* operator->() const { return &value(); }
    T* operator->() { return &value(); }

    const E& error() const { return std::get<E>(v_); }

  private:
    std::variant<T, E> v_;
};

// Ends the run: unwinds to the entry point, which writes `stderrText` (if any) on standard error
// and returns `status` as the process's exit status.
struct ExitRequest {
    int status = 0;
    std::string stderrText;
};

// Ends the run with the given status and nothing more printed.
[[noreturn]] inline void Exit(int status) { throw ExitRequest{status, {}}; }

// The fatal check: "Error: " + text + "\n" on standard error, exit status 1.
[[noreturn]] inline void Fail(const std::string& text) {
    throw ExitRequest{1, "Error: " + text + "\n"};
}
[[noreturn]] inline void Fail(const Error& e) { Fail(e.message); }

// Does nothing when there is no error, else ends the run through the fatal check.
inline void FailOnError(const Status& s) {
    if (s) Fail(*s);
}

// Returns the value, or ends the run through the fatal check.
template <class T>
T ValueOrFail(Result<T> r) {
    if (!r.ok()) Fail(r.error());
    return std::move(r).value();
}

}  // namespace util
