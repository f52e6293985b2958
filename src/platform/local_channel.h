#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vantorel {

// The local channel between copies of the panel of one root folder, and the lock that makes one
// of them the panel. Both front ends use them: the tray panel and `vantorelctl`.
//
// The holder of a root folder takes the lock (TryLockPanel), then listens (ListenChannel); every
// other copy connects (ConnectChannel), writes one request line and reads answer lines until the
// panel closes the connection. Lines are UTF-8 text ended by '\n'; what they say is the core's
// business (core/control/protocol.h).
//
// On Linux the channel is a Unix-domain socket named from the root folder's ServicePrefix, mode
// 0600, in a folder only its user can add names to (/run/vantorel for root, the session's
// runtime folder, or the user's own /tmp/vantorel-UID); both ends check the other's user (the
// same user or root), so a socket squatted by another user is neither served nor believed. The lock
// is an flock on a file in the root folder: the kernel drops it with the process, so a killed panel
// never leaves the root folder locked.

// A native descriptor a front end's event loop can watch for readability (a file descriptor on
// Linux, for poll() or a QSocketNotifier; an event handle on Windows, for a QWinEventNotifier).
using NativeHandle = std::intptr_t;

// One connected peer.
class ChannelConnection {
  public:
    virtual ~ChannelConnection() = default;
    // Writes one line (the '\n' is added); false once the peer has gone. Never raises SIGPIPE.
    virtual bool WriteLine(const std::string& line) = 0;
    // The next whole line without its '\n'; waits at most `timeoutMs` (negative: without limit).
    // nullopt at the end of the stream, on an error or when the time ran out.
    virtual std::optional<std::string> ReadLine(int timeoutMs) = 0;
    // The stream has ended or failed: ReadLine will never give another line.
    virtual bool Closed() const = 0;
    // The peer's process id as the system reports it (0 when unknown).
    virtual std::uint32_t PeerPid() const = 0;
};

// The listening end, owned by the panel that holds the root folder.
class ChannelListener {
  public:
    virtual ~ChannelListener() = default;
    // Readable when a client waits to be accepted.
    virtual NativeHandle Handle() const = 0;
    // The next waiting client, without blocking; nullptr when none waits. A client of another
    // user (neither the panel's user nor root) is told so in one line and closed here, so the
    // caller only ever sees peers it may obey.
    virtual std::unique_ptr<ChannelConnection> Accept() = 0;
    // Where the channel lives (the socket's path), for messages.
    virtual const std::string& Address() const = 0;
};

// Held while the object lives; released by the system when the process ends in any way.
class PanelLock {
  public:
    virtual ~PanelLock() = default;
    // Replaces the lock file's text (who holds the root folder, for messages).
    virtual void Describe(const std::string& text) = 0;
};

// Takes the lock file `path` (created when missing), or nullptr when another process holds it.
// `error` is set when the file itself cannot be opened (then nullptr is returned too).
std::unique_ptr<PanelLock> TryLockPanel(const std::string& path, std::string& error);

// The text the current holder wrote with Describe; empty when nobody holds the lock.
std::string PanelLockHolder(const std::string& path);

// Listens on the channel of this root folder. A socket left behind by a dead panel is replaced;
// nullptr with `error` set when the channel cannot be made (for example another user's socket
// holds the name). Call it only while holding the panel lock.
std::unique_ptr<ChannelListener> ListenChannel(const std::string& servicePrefix,
                                               std::string& error);

// Waits at most `timeoutMs` until the listener's handle shows a waiting client (poll() on Linux,
// the pipe's connect event on Windows); returns at once when one waits.
void WaitForClient(NativeHandle handle, int timeoutMs);

// Connects to the panel of this root folder; nullptr when no panel listens there or when the
// listener belongs to a user this one must not trust.
std::unique_ptr<ChannelConnection> ConnectChannel(const std::string& servicePrefix);

}  // namespace vantorel
