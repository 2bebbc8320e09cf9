#include "rest/upload.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <ostream>
#include <utility>

#include "http/http.hpp"
#include "http/multipart.hpp"
#include "i18n/i18n.hpp"
#include "json/json.hpp"
#include "rest/rest.hpp"
#include "util/clock.hpp"
#include "util/os_error.hpp"
#include "util/printable.hpp"
#include "util/progress_bar.hpp"
#include "util/text.hpp"

namespace rest {

namespace {

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// The state of one upload body as the HTTP client pulls it: the multipart head, then exactly the
// archive's size in bytes read from disk chunk by chunk (each chunk counted on the bar), then the
// tail.
class UploadBody {
  public:
    UploadBody(std::shared_ptr<const ArchiveFile> archive, std::string head, std::string tail,
               std::unique_ptr<util::ProgressBar> bar, bool ticks)
        : archive_(std::move(archive)),
          path_(archive_->Path()),
          left_(archive_->Size()),
          head_(std::move(head)),
          tail_(std::move(tail)),
          bar_(std::move(bar)) {
        // On a terminal the bar is redrawn once a second even while no byte moves, so that a
        // stalled upload shows its elapsed time running and its rate falling.
        if (ticks) ticker_ = std::make_unique<util::ProgressTicker>(*bar_);
    }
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
                    if (left_ == 0) {
                        if (util::Status changed = checkUnchanged()) return *changed;
                        archive_.reset();  // read to its end: let it go now
                        phase_ = Phase::Tail;
                        break;
                    }
                    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(
                        left_, static_cast<std::int64_t>(std::min(size, kUploadChunkSize))));
                    // Read at this body's own offset: the bodies of a fan-out stream one open file
                    // in turn, each from its start.
                    ssize_t n = ::pread(archive_->Fd(), buf, want, static_cast<off_t>(read_));
                    if (n < 0) {
                        if (errno == EINTR) continue;
                        return util::OsError("read", path_, errno);
                    }
                    if (n == 0) return changedError();  // it ends before its size
                    left_ -= n;
                    read_ += n;
                    bar_->Add(n);
                    if (bar_->Finished()) ticker_.reset();
                    return static_cast<std::size_t>(n);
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

    util::Error changedError() const {
        return util::Error{
            i18n::T("read %s: the archive changed while it was being uploaded", path_)};
    }

    // Once the archive's size has been read: the file must end here, and must not have been
    // written to since it was opened (a rewrite of the same length would mix two archives).
    util::Status checkUnchanged() {
        char probe;
        ssize_t n;
        do {
            n = ::pread(archive_->Fd(), &probe, 1, static_cast<off_t>(read_));
        } while (n < 0 && errno == EINTR);
        if (n < 0) return util::OsError("read", path_, errno);
        if (n > 0) return changedError();  // it has grown
        struct stat st {};
        if (::fstat(archive_->Fd(), &st) != 0) return util::OsError("stat", path_, errno);
        if (st.st_size != archive_->Size() || !sameTime(st.st_mtim, archive_->Modified())) {
            return changedError();
        }
        return std::nullopt;
    }

    std::shared_ptr<const ArchiveFile> archive_;
    std::string path_;
    std::int64_t left_;      // archive bytes still to send
    std::int64_t read_ = 0;  // archive bytes sent
    std::string head_;
    std::string tail_;
    std::unique_ptr<util::ProgressBar> bar_;
    std::unique_ptr<util::ProgressTicker> ticker_;  // stops before the bar goes
    Phase phase_ = Phase::Head;
    std::size_t offset_ = 0;
};

}  // namespace

util::Result<ArchiveFile> OpenArchive(const std::string& path) {
    ArchiveFile archive;
    // Without blocking: opening a FIFO for reading would wait for a writer.
    archive.fd_.reset(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!archive.fd_.valid()) return util::OsError("open", path, errno);
    archive.path_ = path;
    struct stat st {};
    if (::fstat(archive.fd_.get(), &st) != 0) return util::OsError("stat", path, errno);
    if (S_ISDIR(st.st_mode)) return util::OsError("read", path, EISDIR);
    // A device or a FIFO has no size to send and may never end.
    if (!S_ISREG(st.st_mode))
        return util::Error{i18n::T("read %s: not a regular file", util::Printable(path, 512))};
    // A regular file never blocks; reads go back to the ordinary mode all the same.
    const int flags = ::fcntl(archive.fd_.get(), F_GETFL);
    if (flags < 0 || ::fcntl(archive.fd_.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
        return util::OsError("open", path, errno);
    }
    archive.size_ = st.st_size;
    archive.modified_ = st.st_mtim;
    return archive;
}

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

util::Status AttachArchive(Request& req, std::shared_ptr<const ArchiveFile> archive,
                           std::ostream& err, util::Clock& clock, util::BarOutput output) {
    if (!archive || !archive->IsOpen()) return util::Error{"the archive is not open"};
    util::Result<std::string> boundary = http::NewBoundary();
    if (!boundary.ok()) return boundary.error();

    std::string name = PathBase(archive->Path());
    const bool ticks = output.ticks;
    auto bar =
        std::make_unique<util::ProgressBar>(archive->Size(), name, err, clock, std::move(output));
    std::string head = http::MultipartHead(*boundary, name);
    auto body = std::make_shared<UploadBody>(std::move(archive), std::move(head),
                                             http::MultipartTail(*boundary), std::move(bar), ticks);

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

util::Status AttachArchive(Request& req, ArchiveFile archive, std::ostream& err, util::Clock& clock,
                           util::BarOutput output) {
    return AttachArchive(req, std::make_shared<const ArchiveFile>(std::move(archive)), err, clock,
                         std::move(output));
}

util::Status AttachArchive(Request& req, ArchiveFile archive, std::ostream& err, util::Clock& clock,
                           int termWidth) {
    return AttachArchive(req, std::move(archive), err, clock,
                         util::BarOutput{[termWidth] { return termWidth; }, true, false});
}

util::Status AttachArchive(Request& req, const std::string& archivePath, std::ostream& err,
                           util::Clock& clock, util::BarOutput output) {
    util::Result<ArchiveFile> archive = OpenArchive(archivePath);
    if (!archive.ok()) return archive.error();
    return AttachArchive(req, std::move(archive).value(), err, clock, std::move(output));
}

util::Status AttachArchive(Request& req, const std::string& archivePath, std::ostream& err,
                           util::Clock& clock, int termWidth) {
    return AttachArchive(req, archivePath, err, clock,
                         util::BarOutput{[termWidth] { return termWidth; }, true, false});
}

}  // namespace rest
