#include "platform/local_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace vantorel {

namespace {

constexpr std::size_t kMaxLine = 64 * 1024;

// Closes the descriptor when the owner goes.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// A folder only this user can add names to: this user's (root's for root), and writable by
// nobody else. Anywhere else another user could take the socket's name first.
bool PrivateFolder(const std::string& folder) {
    struct stat info {};
    return lstat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
           (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Where this user's panels put their sockets. Every copy of one user finds the same folder:
// root's is fixed, a user's the session's runtime folder (by the variable or by its usual
// place), else one of the user's own in /tmp (made by the listener). A copy of another user never
// connects anyway: both ends check the peer's user, and the socket is 0600.
std::string SocketFolder() {
    const uid_t uid = geteuid();
    if (uid == 0) return "/run/vantorel";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/' && PrivateFolder(runtime)) return runtime;
    const std::string session = "/run/user/" + std::to_string(uid);
    if (PrivateFolder(session)) return session;
    return "/tmp/vantorel-" + std::to_string(uid);
}

// A name from the root folder's hash keeps panels of different roots apart.
std::string SocketName(const std::string& servicePrefix) {
    return servicePrefix + "vantorel.sock";
}

// Older panels, and runs ended by a kill, left their sockets in /tmp under the same name; one of
// our own is removed, anything else there is no longer in the way.
void RemoveOldSocket(const std::string& servicePrefix) {
    const std::string old = "/tmp/" + SocketName(servicePrefix);
    struct stat info {};
    if (lstat(old.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == geteuid())
        unlink(old.c_str());
}

bool FillAddress(const std::string& path, sockaddr_un& address) {
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return true;
}

// The other end may command us, or answer us: it runs as our own user or as root.
bool TrustedPeer(int fd, std::uint32_t* pid) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0) return false;
    if (pid) *pid = static_cast<std::uint32_t>(credentials.pid);
    return credentials.uid == geteuid() || credentials.uid == 0;
}

class SocketConnection : public ChannelConnection {
  public:
    SocketConnection(int fd, std::uint32_t pid) : fd_(fd), pid_(pid) {}

    bool WriteLine(const std::string& line) override {
        const std::string data = line + "\n";
        std::size_t done = 0;
        while (done < data.size()) {
            ssize_t n = send(fd_.get(), data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    std::optional<std::string> ReadLine(int timeoutMs) override {
        for (;;) {
            if (auto end = buffer_.find('\n'); end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            if (buffer_.size() > kMaxLine) {
                closed_ = true;
                return std::nullopt;
            }
            pollfd wait{fd_.get(), POLLIN, 0};
            int ready = poll(&wait, 1, timeoutMs);
            if (ready < 0 && errno == EINTR) continue;
            if (ready == 0) return std::nullopt;
            char chunk[4096];
            ssize_t n = ready < 0 ? -1 : recv(fd_.get(), chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            if (n <= 0) {
                closed_ = true;
                return std::nullopt;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

    bool Closed() const override { return closed_; }
    std::uint32_t PeerPid() const override { return pid_; }

  private:
    Fd fd_;
    std::uint32_t pid_;
    bool closed_ = false;
    std::string buffer_;
};

class SocketListener : public ChannelListener {
  public:
    SocketListener(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    ~SocketListener() override { unlink(path_.c_str()); }

    NativeHandle Handle() const override { return fd_.get(); }

    std::unique_ptr<ChannelConnection> Accept() override {
        for (;;) {
            int client = accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0 && errno == EINTR) continue;
            if (client < 0) return nullptr;
            // A client that stops reading must not hold the panel up for longer than this.
            timeval limit{5, 0};
            setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
            std::uint32_t pid = 0;
            const bool trusted = TrustedPeer(client, &pid);
            auto connection = std::make_unique<SocketConnection>(client, pid);
            if (trusted) return connection;
            connection->WriteLine(
                "done 4 refused: this panel takes commands only from its own "
                "user and root");
        }
    }

    const std::string& Address() const override { return path_; }

  private:
    Fd fd_;
    std::string path_;
};

class FileLock : public PanelLock {
  public:
    explicit FileLock(int fd) : fd_(fd) {}
    void Describe(const std::string& text) override {
        if (ftruncate(fd_.get(), 0) != 0) return;
        const std::string line = text + "\n";
        [[maybe_unused]] ssize_t n = pwrite(fd_.get(), line.data(), line.size(), 0);
    }

  private:
    Fd fd_;
};

}  // namespace

std::unique_ptr<PanelLock> TryLockPanel(const std::string& path, std::string& error) {
    error.clear();
    Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (fd.get() < 0) {
        error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) error = path + ": " + std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<FileLock>(fd.release());
}

std::string PanelLockHolder(const std::string& path) {
    Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0) return "";
    // A shared lock we can take means nobody holds the exclusive one.
    if (flock(fd.get(), LOCK_SH | LOCK_NB) == 0) return "";
    char text[512];
    ssize_t n = pread(fd.get(), text, sizeof text - 1, 0);
    if (n <= 0) return "";
    std::string holder(text, static_cast<std::size_t>(n));
    while (!holder.empty() && (holder.back() == '\n' || holder.back() == '\r'))
        holder.pop_back();
    return holder;
}

std::unique_ptr<ChannelListener> ListenChannel(const std::string& servicePrefix,
                                               std::string& error) {
    RemoveOldSocket(servicePrefix);
    const std::string folder = SocketFolder();
    mkdir(folder.c_str(), 0700);  // an existing one is checked below
    if (!PrivateFolder(folder)) {
        error = folder + ": not a folder of this user's alone; remove it";
        return nullptr;
    }
    const std::string path = folder + "/" + SocketName(servicePrefix);
    sockaddr_un address;
    if (!FillAddress(path, address)) {
        error = path + ": the name is too long for a local socket";
        return nullptr;
    }
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (fd.get() < 0) {
        error = std::string("local socket: ") + std::strerror(errno);
        return nullptr;
    }
    // Only a socket of our own may be replaced: the lock says its panel is gone. Anything else
    // under that name (another user's file) makes the channel fail with a clear message.
    struct stat existing {};
    if (lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode) || (existing.st_uid != geteuid() && geteuid() != 0) ||
            unlink(path.c_str()) != 0) {
            error = path + ": in the way and not a socket of this user; remove it";
            return nullptr;
        }
    }
    // The socket is made with mode 0600 from the start, so no other user can connect in between.
    const mode_t previous = umask(0177);
    const int bound = bind(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    const int bindErrno = errno;
    umask(previous);
    if (bound != 0) {
        error = path + ": " + std::strerror(bindErrno);
        return nullptr;
    }
    if (listen(fd.get(), 16) != 0) {
        error = path + ": " + std::strerror(errno);
        unlink(path.c_str());
        return nullptr;
    }
    return std::make_unique<SocketListener>(fd.release(), path);
}

std::unique_ptr<ChannelConnection> ConnectChannel(const std::string& servicePrefix) {
    const std::string folder = SocketFolder();
    sockaddr_un address;
    if (!PrivateFolder(folder) || !FillAddress(folder + "/" + SocketName(servicePrefix), address))
        return nullptr;
    Fd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) return nullptr;
    int result;
    do {
        result = connect(fd.get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    std::uint32_t pid = 0;
    if (result != 0 || !TrustedPeer(fd.get(), &pid)) return nullptr;
    return std::make_unique<SocketConnection>(fd.release(), pid);
}

void WaitForClient(NativeHandle handle, int timeoutMs) {
    pollfd ready{static_cast<int>(handle), POLLIN, 0};
    poll(&ready, 1, timeoutMs);
}

}  // namespace vantorel
