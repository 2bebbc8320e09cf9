#include "rest/upload.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "config/file_io.hpp"
#include "json/json.hpp"
#include "util/progress_bar.hpp"
#include "util/text.hpp"

namespace rest {

namespace {

// The state of one upload body as the HTTP client pulls it: the multipart head, then the
// archive read from disk chunk by chunk (each chunk counted on the bar), then the tail.
class UploadBody {
  public:
    UploadBody(int fd, std::string path, std::string head, std::string tail,
               std::unique_ptr<util::ProgressBar> bar)
        : fd_(fd),
          path_(std::move(path)),
          head_(std::move(head)),
          tail_(std::move(tail)),
          bar_(std::move(bar)) {}
    ~UploadBody() { closeFile(); }
    UploadBody(const UploadBody&) = delete;
    UploadBody& operator=(const UploadBody&) = delete;

    util::Result<std::size_t> Read(char* buf, std::size_t size) {
        while (size > 0) {
            switch (phase_) {
                case Phase::Head:
                    if (offset_ < head_.size()) return copyOut(head_, buf, size);
                    phase_ = Phase::Archive;
                    offset_ = 0;
                    break;
                case Phase::Archive: {
                    ssize_t n = ::read(fd_, buf, std::min(size, kUploadChunkSize));
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        return config::OsError("read", path_, errno);
                    }
                    if (n > 0) {
                        bar_->Add(n);
                        return static_cast<std::size_t>(n);
                    }
                    closeFile();
                    phase_ = Phase::Tail;
                    break;
                }
                case Phase::Tail:
                    if (offset_ < tail_.size()) return copyOut(tail_, buf, size);
                    phase_ = Phase::Done;
                    break;
                case Phase::Done:
                    return std::size_t{0};
            }
        }
        return std::size_t{0};
    }

  private:
    enum class Phase { Head, Archive, Tail, Done };

    std::size_t copyOut(const std::string& from, char* buf, std::size_t size) {
        std::size_t n = std::min(size, from.size() - offset_);
        std::memcpy(buf, from.data() + offset_, n);
        offset_ += n;
        return n;
    }

    void closeFile() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    int fd_;
    std::string path_;
    std::string head_;
    std::string tail_;
    std::unique_ptr<util::ProgressBar> bar_;
    Phase phase_ = Phase::Head;
    std::size_t offset_ = 0;
};

// Quotes a file name for the Content-Disposition header: a backslash before every backslash
// and double quote.
std::string EscapeFileName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::string UploadPayload(const std::string& archivePath) {
    return "{\"file\":" + json::Quote(archivePath) + "}";
}

std::string PathBase(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.empty()) return ".";
    if (path == "/") return "/";
    std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

util::Result<std::string> NewBoundary() {
    unsigned char bytes[30];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            std::string reason = std::strerror(errno);
            return util::Error{"getrandom: " + reason};
        }
        got += static_cast<std::size_t>(n);
    }
    std::string out;
    out.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        util::AppendHexByte(out, static_cast<unsigned char>(b));
    }
    return out;
}

std::string MultipartHead(std::string_view boundary, std::string_view fileName) {
    std::string out = "--";
    out += boundary;
    out += "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
    out += EscapeFileName(fileName);
    out += "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    return out;
}

std::string MultipartTail(std::string_view boundary) {
    std::string out = "\r\n--";
    out += boundary;
    out += "--\r\n";
    return out;
}

util::Status AttachArchive(Request& req, const std::string& archivePath, std::ostream& err,
                           util::Clock& clock, int termWidth) {
    int fd = ::open(archivePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return config::OsError("open", archivePath, errno);
    struct FdGuard {
        int fd;
        ~FdGuard() {
            if (fd >= 0) ::close(fd);
        }
    } guard{fd};

    struct stat st {};
    if (::fstat(fd, &st) != 0) return config::OsError("stat", archivePath, errno);
    if (S_ISDIR(st.st_mode)) return config::OsError("read", archivePath, EISDIR);

    util::Result<std::string> boundary = NewBoundary();
    if (!boundary.ok()) return boundary.error();

    std::string name = PathBase(archivePath);
    auto bar = std::make_unique<util::ProgressBar>(static_cast<std::int64_t>(st.st_size), name, err,
                                                   clock, termWidth);
    auto body = std::make_shared<UploadBody>(fd, archivePath, MultipartHead(*boundary, name),
                                             MultipartTail(*boundary), std::move(bar));
    guard.fd = -1;  // the body owns the file now

    req.Http.SetHeader("Content-Type", "multipart/form-data; boundary=" + *boundary);
    req.Http.body.clear();
    req.Http.stream = [body](char* buf, std::size_t size) -> util::Result<std::size_t> {
        // Runs inside the network library's read callback: nothing may escape.
        try {
            return body->Read(buf, size);
        } catch (const std::exception& e) {
            return util::Error{std::string("reading the archive failed: ") + e.what()};
        } catch (...) {
            return util::Error{"reading the archive failed"};
        }
    };
    return std::nullopt;
}

}  // namespace rest
