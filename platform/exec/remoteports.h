// Public ports other processes of the same user reach through a Unix socket: the frame format,
// where the sockets live, and the hooks the port and Forbid code call.
#pragma once

#include "exec/exec.h"

#include <chrono>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qx::exec
{

struct PortImpl;

// ---- frames ----
// A frame is a 12-byte header (magic "QXPF", version, kind, two zero bytes, the payload length
// big-endian) and the payload. After a request frame the receiver sends one acknowledgement
// byte, later the reply frame, and closes.
inline constexpr UBYTE FRAME_MAGIC[4] = {'Q', 'X', 'P', 'F'};
inline constexpr UBYTE FRAME_VERSION = 1;
inline constexpr UBYTE FRAME_REQUEST = 1;
inline constexpr UBYTE FRAME_REPLY = 2;
inline constexpr std::size_t FRAME_HEADER = 12;
inline constexpr std::size_t MAX_REPLY_SIZE = 4096;
inline constexpr UBYTE FRAME_ACK = 0x06;

std::vector<UBYTE> makeFrame(UBYTE kind, std::span<const UBYTE> payload);

// Reads one frame from bytes that arrive in pieces. Anything that is not exactly one frame of
// the expected kind within the limit is Bad, as early as the bytes show it.
class FrameReader
{
  public:
    enum class State { More, Done, Bad };
    FrameReader(UBYTE kind, std::size_t maxPayload) : kind_(kind), max_(maxPayload) {}
    State feed(std::span<const UBYTE> bytes);
    State state() const { return state_; }
    std::size_t capacity() const { return buf_.capacity(); }
    std::span<const UBYTE> payload() const; // empty until Done

  private:
    State check();
    UBYTE kind_;
    std::size_t max_;
    std::size_t want_ = 0; // the whole frame's size, once the header is known
    std::vector<UBYTE> buf_;
    State state_ = State::More;
};

// ---- where the sockets live ----
// QUILLAX_RUNTIME_DIR when set, else $XDG_RUNTIME_DIR/quillax, else /tmp/quillax-<uid>; made
// 0700 when missing. "" when the directory is not a real directory of ours with mode 0700.
std::string runtimeDir();
std::string socketPath(std::string_view portName); // "" when there is no usable place

struct RemoteTimeouts {
    std::chrono::milliseconds connect{2000};   // a connect that does not finish counts as no peer
    std::chrono::milliseconds firstByte{5000}; // sender: the peer's acknowledgement
    std::chrono::milliseconds read{3000};      // receiver: the whole request frame
    std::chrono::milliseconds write{5000};     // sending a frame
    std::chrono::milliseconds answer{20000};   // sender: the reply, once acknowledged
    std::chrono::milliseconds lock{5000};      // the per-user lock, held by another start
};
void setRemoteTimeouts(const RemoteTimeouts &t); // tests shorten them
RemoteTimeouts remoteTimeouts();

// ---- hooks of the port code ----
bool hasPublicCodec(std::string_view name);
MsgPort *findRemotePort(const std::string &name); // the proxy of a live peer, else nullptr
void startServer(PortImpl *port);                 // AddPort of a name with a codec
void stopServer(PortImpl *port);                  // RemPort, DeleteMsgPort
void putRemote(PortImpl *proxy, Message *msg);
bool withdrawRemote(Message *msg); // the helper of a message on its way gives it up
std::string remotePortsProblem();  // the socket folder when it is not private, else ""
bool isReachable(MsgPort *port);   // a local port other processes can reach

// ---- the per-user lock ----
// Taken by FindPort of a codec name inside Forbid, held to the outermost Permit; Wait steps out
// of it as it steps out of Forbid. dropUserLock says whether the thread held it. takeUserLock
// gives up at its deadline or on Ctrl-C, and the thread then goes on without it.
bool dropUserLock();
void takeUserLock();

} // namespace qx::exec
