#pragma once
// The control object behind an ikcpcb handle: one conversation's send and
// receive state, timers and congestion window.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "platform/kcp/Segment.h"
#include "platform/kcp/ikcp.h"

namespace kcp {

class Control {
public:
    static constexpr std::uint32_t WndSnd = 32;
    static constexpr std::uint32_t WndRcv = 128;
    // The most fragments of one message we send. The header's fragment
    // number could count 256, but other implementations neither send nor
    // reassemble more than 255.
    static constexpr std::int64_t FragmentsMax = 255;
    static constexpr std::uint32_t WndMax = 65535;
    static constexpr std::uint32_t MtuDefault = 1400;
    static constexpr std::int32_t MtuMin = 50;
    static constexpr std::int32_t MtuMax = 1 << 20;
    static constexpr std::uint32_t RtoNoDelay = 30;
    static constexpr std::uint32_t RtoMin = 100;
    static constexpr std::uint32_t RtoDefault = 200;
    static constexpr std::uint32_t RtoMax = 60000;
    static constexpr std::uint32_t Interval = 100;
    static constexpr std::uint32_t ThreshInit = 2;
    static constexpr std::uint32_t ThreshMin = 2;
    // Longest wait between asks of a closed window, and between repeats of
    // the word that ours has room again (at first; they grow).
    static constexpr std::uint32_t ProbeLimit = 1000;
    // A longer gap between two clock readings (or two intervals, if more) is
    // a pause: a suspend or a step of the caller's clock.
    static constexpr std::uint32_t PauseMin = 1000;

    Control(std::uint32_t conv, void* user);

    void SetOutput(ikcp_output_fn output) { output_ = output; }
    std::int32_t Input(const std::uint8_t* data, std::size_t size);
    std::int32_t Send(const std::uint8_t* buffer, std::int32_t len);
    std::int32_t Recv(std::uint8_t* buffer, std::int32_t len);
    std::int32_t PeekSize() const;
    std::int32_t WaitSnd() const;
    // current is the caller's clock, which may jump either way; the object
    // keeps its own that only moves forward (see Advance).
    void Update(std::uint32_t current);
    std::uint32_t Check(std::uint32_t current) const;
    void Flush();
    void SetInputFlush(bool on) { inputflush_ = on; }
    // Whether the output callback may be under way: calls from within it
    // are deferred (input, release) or refused (MTU), and flushes skipped.
    bool Flushing() const { return flushing_; }
    // Stops all output; the caller deletes the object once no flush is under way.
    void Release() { released_ = true; }
    bool Released() const { return released_; }
    std::int32_t NoDelay(std::int32_t nodelay, std::int32_t interval, std::int32_t resend, std::int32_t nc);
    std::int32_t SetMtu(std::int32_t mtu);
    void SetMinRto(std::int32_t minrto);
    std::int32_t WndSize(std::int32_t sndwnd, std::int32_t rcvwnd);

private:
    // Checks a whole datagram without touching any state.
    std::int32_t Validate(const std::uint8_t* data, std::size_t size) const;
    // Applies a checked datagram.
    void Take(const std::uint8_t* data, std::size_t size);
    // Datagrams that came in while a flush was under way.
    void TakeDeferred();
    enum class FlushKind {
        Tick,      // everything due: the interval's flush, or ikcp_flush
        WithData,  // from input: only if data goes, the acknowledgements due with it
        Acks,      // between ticks: the acknowledgements due and any word on windows
    };
    struct Scheduled {
        std::uint32_t cwnd = 0;  // the send window the flush used
        bool change = false;     // something was resent early
        bool lost = false;       // something timed out
    };
    void FlushOnce(FlushKind kind);
    // Asks for the peer's window or (on a tick) tells ours, as the timers say.
    void ScheduleWindowWords(std::uint32_t current, std::uint32_t wnd, bool tick);
    // Moves what the window admits into flight and picks in sending_ what
    // goes out now.
    Scheduled ScheduleData(std::uint32_t current, std::uint32_t wnd);
    // Whether acknowledgements of data that came out of order wait that tell
    // the peer of a gap it has not heard of, or not for a round trip.
    bool GapNews() const;
    // Length and segment count of the message at the head of rcv_queue_, or -1.
    std::int64_t MessageExtent(std::size_t& count) const;
    // Moves current_ by the caller's clock step from its last reading: a step
    // back counts as no time. After a step back or a pause, no transmission
    // made before it yields a round-trip sample.
    void Advance(std::uint32_t clock);
    std::uint32_t WndUnused() const;
    // Segments that may be in flight at once, and whether a queued one may go.
    std::uint32_t SendWindow() const;
    bool CanSendNew() const;
    // The peer may think our window shut or small while it has room: tell it
    // at the next flush, and again until its data comes.
    void TellWindow();
    void UpdateAck(std::int32_t rtt);
    void ShrinkBuf();
    // Takes an acknowledgement of a segment in flight. Returns the order of
    // the transmission it answers if that is known (the segment's latest).
    std::optional<std::uint32_t> ParseAck(std::uint32_t sn, std::uint32_t ts);
    void ParseUna(std::uint32_t una);
    // Counts a delivery against every segment last sent before it.
    void ParseFastAck(std::uint32_t order);
    // Whether the segment was new and kept.
    bool ParseData(Segment&& seg);
    // fresh: the segment was new, so no acknowledgement of it is pending.
    void AddAck(std::uint32_t sn, std::uint32_t ts, bool fresh);
    void EmitAcks(SegmentHeader& seg);
    void MoveReceived();
    // Whether a segment in flight is to be resent before its time-out.
    bool ShownLost(const Segment& s, std::uint32_t current, bool idle) const;
    void Emit(std::size_t need);
    void FlushBuffer();

    // First field, so that reading a handle like a datagram head gives the id.
    std::uint32_t conv_;
    void* user_;
    ikcp_output_fn output_ = nullptr;
    std::uint32_t mtu_ = MtuDefault;
    std::uint32_t mss_ = MtuDefault - static_cast<std::uint32_t>(Overhead);
    std::uint32_t snd_una_ = 0;
    std::uint32_t snd_nxt_ = 0;
    std::uint32_t rcv_nxt_ = 0;
    std::uint32_t frags_left_ = 0;  // of the message being moved into rcv_queue_, after it
    std::uint32_t dropping_ = 0;    // fragments still to drop of a message too large for the window
    std::uint32_t ssthresh_ = ThreshInit;
    std::int32_t rx_rttval_ = 0;
    std::int32_t rx_srtt_ = 0;
    std::uint32_t rx_rto_ = RtoDefault;
    std::uint32_t rx_minrto_ = RtoMin;
    std::uint32_t snd_wnd_ = WndSnd;
    std::uint32_t rcv_wnd_ = WndRcv;
    std::uint32_t rmt_wnd_ = WndRcv;
    std::uint32_t wnd_una_ = 0;  // the una of the segment rmt_wnd_ came from
    std::uint32_t cwnd_ = 1;  // the first segment goes at the first flush
    std::uint64_t incr_ = MtuDefault - Overhead;
    std::uint32_t probe_ = 0;
    std::uint32_t current_ = 0;  // our own clock: on the wire and in every deadline
    std::uint32_t clock_ = 0;    // the caller's latest reading
    std::uint32_t interval_ = Interval;
    std::uint32_t ts_flush_ = Interval;
    std::uint32_t nodelay_ = 0;
    bool updated_ = false;
    std::uint32_t ts_probe_ = 0;
    std::uint32_t probe_wait_ = 0;
    bool gap_told_ = false;            // the gap at gap_at_ was told before the tick, at ts_gap_
    std::uint32_t gap_at_ = 0;
    std::uint32_t ts_gap_ = 0;
    std::uint32_t wnd_told_ = WndRcv;  // the window our latest flush announced
    bool telling_ = false;             // repeating our window until data comes
    std::uint32_t ts_tell_ = 0;
    std::uint32_t tell_wait_ = 0;
    std::uint32_t fastresend_ = 0;
    bool nocwnd_ = false;
    bool inputflush_ = false;
    std::uint32_t send_order_ = 0;  // numbers every transmission
    bool flushing_ = false;
    bool released_ = false;
    std::deque<std::vector<std::uint8_t>> deferred_;

    std::deque<Segment> snd_queue_;
    std::deque<Segment> snd_buf_;
    std::deque<Segment> rcv_buf_;
    std::deque<Segment> rcv_queue_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> acklist_;  // (sn, ts), one per segment
    std::vector<const Segment*> sending_;                            // of the flush under way
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

} // namespace kcp
