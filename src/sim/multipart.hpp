// The emulator's reader of multipart/form-data bodies (RFC 7578 on RFC 2046), fed the body as
// it arrives. It holds back no more than one part's header lines and the few bytes that may begin
// a delimiter, whatever the body's size: the preamble before the first delimiter and everything
// after the closing one (the epilogue) are dropped as they come.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sim {

// The longest header block of one part that is accepted.
inline constexpr std::size_t kMaxPartHeaderBytes = 16 * 1024;

// The boundary parameter of a "multipart/form-data" content type (quoted or not; 1 to 70
// characters as RFC 2046 allows); nullopt for another type or a missing or unusable boundary.
std::optional<std::string> FormBoundary(std::string_view contentType);

// A part's form field name and file name from its Content-Disposition value
// ("form-data; name=\"file\"; filename=\"a.zip\""). Quoted values have their backslash escapes
// undone and nothing else: a file name is kept as the client spelled it, so "50%25off.zip" stays
// "50%25off.zip" (a client percent-encodes only the control characters it cannot send).
struct PartNames {
    std::string name;
    std::string fileName;
};
PartNames ParseDisposition(std::string_view value);

class MultipartReader {
  public:
    // Called when a part's headers are complete, then with its content in pieces. Returning
    // false stops the reading (Feed returns false).
    using PartStart = std::function<bool(const PartNames&)>;
    using PartData = std::function<bool(const char*, std::size_t)>;

    MultipartReader(std::string boundary, PartStart onPart, PartData onData);

    // Takes the next bytes of the body; false when the body is not a well-formed form (a broken
    // delimiter line, a header line with control characters or too long a header block) or a
    // callback stopped it. Bytes after the closing delimiter are dropped.
    bool Feed(const char* data, std::size_t size);

    // True once the closing delimiter has been read.
    bool Complete() const { return state_ == State::Epilogue; }

    // How many bytes are held back now.
    std::size_t Held() const { return held_.size(); }

  private:
    enum class State { Preamble, AfterDelimiter, Headers, Content, Epilogue, Failed };

    bool step(bool& progressed);
    bool headerLine(std::string_view line);

    // "\r\n--" boundary: the body is read as if it began with CRLF, so that a delimiter at its
    // very start looks like any other.
    const std::string delimiter_;
    PartStart onPart_;
    PartData onData_;
    State state_ = State::Preamble;
    std::string held_ = "\r\n";
    std::size_t headerBytes_ = 0;  // of the current part
    PartNames part_;
};

}  // namespace sim
