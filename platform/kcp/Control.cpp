#include "platform/kcp/Control.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

namespace kcp {

namespace {

constexpr std::uint32_t AskSend = 1;  // we must ask for the remote window
constexpr std::uint32_t AskTell = 2;  // we must tell our window

constexpr std::int64_t Int32Max = std::numeric_limits<std::int32_t>::max();

} // namespace

Control::Control(std::uint32_t conv, void* user) : conv_(conv), user_(user), buffer_(MtuDefault) {}

std::int32_t Control::Validate(const std::uint8_t* data, std::size_t size) const {
    if (size < Overhead) {
        return -1;
    }
    while (size > 0) {
        if (size < Overhead) {
            return -1;  // trailing bytes that cannot be a header
        }
        const SegmentHeader h = DecodeHeader(data);
        data += Overhead;
        size -= Overhead;
        if (h.conv != conv_) {
            return -1;
        }
        if (h.len > size) {
            return -2;
        }
        if (h.cmd < CmdPush || h.cmd > CmdWins) {
            return -3;
        }
        // Acknowledging data never sent: a stale datagram of an earlier
        // conversation with the same id, or a forged one. Taking it would drop
        // data the peer has not got.
        if (Diff(h.una, snd_nxt_) > 0 || (h.cmd == CmdAck && Diff(h.sn, snd_nxt_) >= 0)) {
            return -1;
        }
        data += h.len;
        size -= h.len;
    }
    return 0;
}

std::int32_t Control::Input(const std::uint8_t* data, std::size_t size) {
    if (data == nullptr) {
        return -1;
    }
    if (const std::int32_t status = Validate(data, size); status < 0) {
        return status;
    }
    // Fed back from within our own output (the peer may be wired to us
    // directly): the flush under way still walks the send buffer.
    if (flushing_) {
        deferred_.emplace_back(data, data + size);
        return 0;
    }
    Take(data, size);
    TakeDeferred();
    return 0;
}

void Control::TakeDeferred() {
    while (!flushing_ && !released_ && !deferred_.empty()) {
        const std::vector<std::uint8_t> d = std::move(deferred_.front());
        deferred_.pop_front();
        if (Validate(d.data(), d.size()) == 0) {
            Take(d.data(), d.size());
        }
    }
}

void Control::Take(const std::uint8_t* data, std::size_t size) {
    const std::uint32_t prevUna = snd_una_;
    const std::uint32_t prevWnd = rmt_wnd_;
    // The latest of our transmissions that the peer is known to have got.
    bool delivered = false;
    std::uint32_t latest = 0;
    while (size >= Overhead) {
        const SegmentHeader h = DecodeHeader(data);
        data += Overhead;
        size -= Overhead;
        // A datagram older than the one whose window we hold (reordered, or
        // a stale or forged copy) says nothing new about the window.
        if (Diff(h.una, wnd_una_) >= 0) {
            rmt_wnd_ = h.wnd;
            wnd_una_ = h.una;
        }
        // The acknowledged segment first: its own una usually covers it, and
        // only a segment still in flight may sample the round trip.
        if (h.cmd == CmdAck) {
            if (const auto order = ParseAck(h.sn, h.ts); order && (!delivered || Diff(*order, latest) > 0)) {
                delivered = true;
                latest = *order;
            }
        }
        ParseUna(h.una);
        ShrinkBuf();
        switch (h.cmd) {
        case CmdAck:
            break;
        case CmdPush:
            telling_ = false;  // the peer sends again: it knows our window
            if (Diff(h.sn, rcv_nxt_ + rcv_wnd_) < 0) {
                bool fresh = false;
                if (Diff(h.sn, rcv_nxt_) >= 0) {
                    Segment seg;
                    seg.head = h;
                    seg.data.assign(data, data + h.len);
                    fresh = ParseData(std::move(seg));
                }
                AddAck(h.sn, h.ts, fresh);
            }
            break;
        case CmdWask:
            probe_ |= AskTell;
            break;
        default:  // CmdWins: the window was already taken from the header
            break;
        }
        data += h.len;
        size -= h.len;
    }
    if (delivered) {
        ParseFastAck(latest);
    }
    // Grow the congestion window when the peer acknowledged new data.
    if (Diff(snd_una_, prevUna) > 0 && cwnd_ < rmt_wnd_) {
        const std::uint64_t mss = mss_;
        if (cwnd_ < ssthresh_) {
            ++cwnd_;
            incr_ += mss;
        } else {
            if (incr_ < mss) {
                incr_ = mss;
            }
            incr_ += (mss * mss) / incr_ + mss / 16;
            if ((static_cast<std::uint64_t>(cwnd_) + 1) * mss <= incr_) {
                cwnd_ = static_cast<std::uint32_t>((incr_ + mss - 1) / mss);
            }
        }
        if (cwnd_ > rmt_wnd_) {
            cwnd_ = rmt_wnd_;
            incr_ = static_cast<std::uint64_t>(rmt_wnd_) * mss;
        }
    }
    // Send at once instead of on the next tick what the slid or opened
    // window lets go, resends of what later deliveries show lost, and queued
    // data while acknowledgements are due; those go with it, else they wait
    // for the tick to share a datagram. A window that opened must not wait: a
    // stale or forged word may shut it again before the tick.
    const bool waiting = (rmt_wnd_ > prevWnd || !acklist_.empty()) && CanSendNew();
    if (inputflush_ && (delivered || Diff(snd_una_, prevUna) > 0 || waiting)) {
        FlushOnce(FlushKind::WithData);
    }
}

std::uint32_t Control::SendWindow() const {
    const std::uint32_t wnd = std::min(snd_wnd_, rmt_wnd_);
    return nocwnd_ ? wnd : std::min(cwnd_, wnd);
}

bool Control::CanSendNew() const {
    return !snd_queue_.empty() && Diff(snd_nxt_, snd_una_ + SendWindow()) < 0;
}

std::int32_t Control::Send(const std::uint8_t* buffer, std::int32_t len) {
    if (len < 0 || (buffer == nullptr && len > 0)) {
        return -1;
    }
    const std::int64_t mss = mss_;
    std::int64_t count = len <= mss ? 1 : (static_cast<std::int64_t>(len) + mss - 1) / mss;
    if (count > FragmentsMax) {
        return -2;
    }
    std::size_t remaining = static_cast<std::size_t>(len);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::size_t size = std::min(remaining, static_cast<std::size_t>(mss));
        Segment seg;
        if (size > 0) {
            seg.data.assign(buffer, buffer + size);
            buffer += size;
        }
        seg.head.frg = static_cast<std::uint32_t>(count - i - 1);
        snd_queue_.push_back(std::move(seg));
        remaining -= size;
    }
    return 0;
}

std::int64_t Control::MessageExtent(std::size_t& count) const {
    if (rcv_queue_.empty()) {
        return -1;
    }
    // The head fragment says how many follow; later fragments' counts are not
    // trusted, so a peer cannot make the message cover more than that.
    const std::size_t n = static_cast<std::size_t>(rcv_queue_.front().head.frg) + 1;
    if (rcv_queue_.size() < n) {
        return -1;
    }
    std::int64_t total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        total += static_cast<std::int64_t>(rcv_queue_[i].data.size());
    }
    count = n;
    return total;
}

std::int32_t Control::PeekSize() const {
    std::size_t count = 0;
    const std::int64_t total = MessageExtent(count);
    if (total < 0 || total > Int32Max) {
        return -1;
    }
    return static_cast<std::int32_t>(total);
}

std::int32_t Control::Recv(std::uint8_t* buffer, std::int32_t len) {
    const bool peek = len < 0;
    const std::int64_t capacity = peek ? -static_cast<std::int64_t>(len) : len;
    if (rcv_queue_.empty()) {
        return -1;
    }
    std::size_t count = 0;
    const std::int64_t total = MessageExtent(count);
    if (total < 0 || total > Int32Max) {
        return -2;
    }
    if (total > capacity || (buffer == nullptr && total > 0)) {
        return -3;
    }
    const bool recover = rcv_queue_.size() >= rcv_wnd_;
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::uint8_t>& part = rcv_queue_[i].data;
        if (!part.empty()) {
            std::memcpy(buffer + at, part.data(), part.size());
            at += part.size();
        }
    }
    if (!peek) {
        rcv_queue_.erase(rcv_queue_.begin(), rcv_queue_.begin() + static_cast<std::ptrdiff_t>(count));
    }
    MoveReceived();
    // The queue was full and has room again, or the window we announced
    // last was under half and is back above: the peer waits for our word,
    // and acknowledgements come only with data it may be holding back.
    const std::uint32_t room = WndUnused();
    if ((recover && room > 0) || (wnd_told_ < rcv_wnd_ / 2 && room >= rcv_wnd_ / 2)) {
        TellWindow();
    }
    return static_cast<std::int32_t>(total);
}

void Control::TellWindow() {
    probe_ |= AskTell;
    telling_ = true;
    tell_wait_ = std::min(std::max(rx_rto_, interval_), ProbeLimit);
    ts_tell_ = current_ + tell_wait_;
}

std::int32_t Control::WaitSnd() const {
    const std::size_t n = snd_buf_.size() + snd_queue_.size();
    return static_cast<std::int32_t>(std::min<std::size_t>(n, static_cast<std::size_t>(Int32Max)));
}

std::uint32_t Control::WndUnused() const {
    return rcv_queue_.size() < rcv_wnd_ ? rcv_wnd_ - static_cast<std::uint32_t>(rcv_queue_.size()) : 0;
}

void Control::UpdateAck(std::int32_t rtt) {
    if (rx_srtt_ == 0) {
        rx_srtt_ = rtt;
        rx_rttval_ = rtt / 2;
    } else {
        std::int64_t delta = static_cast<std::int64_t>(rtt) - rx_srtt_;
        if (delta < 0) {
            delta = -delta;
        }
        rx_rttval_ = static_cast<std::int32_t>((3 * static_cast<std::int64_t>(rx_rttval_) + delta) / 4);
        rx_srtt_ = static_cast<std::int32_t>((7 * static_cast<std::int64_t>(rx_srtt_) + rtt) / 8);
        if (rx_srtt_ < 1) {
            rx_srtt_ = 1;
        }
    }
    const std::int64_t rto =
        rx_srtt_ + std::max<std::int64_t>(interval_, 4 * static_cast<std::int64_t>(rx_rttval_));
    rx_rto_ = static_cast<std::uint32_t>(
        std::min<std::int64_t>(std::max<std::int64_t>(rx_minrto_, rto), RtoMax));
}

void Control::ShrinkBuf() {
    snd_una_ = snd_buf_.empty() ? snd_nxt_ : snd_buf_.front().head.sn;
}

std::optional<std::uint32_t> Control::ParseAck(std::uint32_t sn, std::uint32_t ts) {
    if (Diff(sn, snd_una_) < 0 || Diff(sn, snd_nxt_) >= 0) {
        return std::nullopt;
    }
    for (auto it = snd_buf_.begin(); it != snd_buf_.end(); ++it) {
        if (it->head.sn == sn) {
            // The echoed time must be one of our transmissions of this
            // segment: not before the first, not in the future.
            if (Diff(ts, it->sentts) < 0 || Diff(current_, ts) < 0) {
                return std::nullopt;
            }
            // An echo of an earlier transmission tells nothing about when the
            // one it answers went out, and one from before a pause of the
            // clock may have waited out the pause.
            const bool latest = ts == it->head.ts;
            if (latest && it->timed) {
                UpdateAck(Diff(current_, ts));
            }
            const std::optional<std::uint32_t> order =
                latest ? std::optional<std::uint32_t>(it->order) : std::nullopt;
            snd_buf_.erase(it);
            return order;
        }
        if (Diff(sn, it->head.sn) < 0) {
            break;
        }
    }
    return std::nullopt;
}

void Control::ParseUna(std::uint32_t una) {
    while (!snd_buf_.empty() && Diff(una, snd_buf_.front().head.sn) > 0) {
        snd_buf_.pop_front();
    }
}

void Control::ParseFastAck(std::uint32_t order) {
    // Every segment last sent before a transmission that got through is
    // probably lost (or overtaken); the count says how sure that is.
    for (Segment& seg : snd_buf_) {
        if (Diff(order, seg.order) > 0) {
            ++seg.fastack;
        }
    }
}

bool Control::ParseData(Segment&& seg) {
    const std::uint32_t sn = seg.head.sn;
    if (Diff(sn, rcv_nxt_ + rcv_wnd_) >= 0 || Diff(sn, rcv_nxt_) < 0) {
        return false;
    }
    auto it = rcv_buf_.end();
    while (it != rcv_buf_.begin()) {
        auto prev = std::prev(it);
        if (prev->head.sn == sn) {
            return false;  // duplicate
        }
        if (Diff(sn, prev->head.sn) > 0) {
            break;
        }
        it = prev;
    }
    rcv_buf_.insert(it, std::move(seg));
    MoveReceived();
    return true;
}

void Control::AddAck(std::uint32_t sn, std::uint32_t ts, bool fresh) {
    // Copies of one segment before the next flush get one answer, echoing
    // the latest transmission.
    if (!fresh) {
        for (auto& [s, t] : acklist_) {
            if (s == sn) {
                if (Diff(ts, t) > 0) {
                    t = ts;
                }
                return;
            }
        }
    }
    acklist_.emplace_back(sn, ts);
}

bool Control::GapNews() const {
    const bool waiting = std::any_of(acklist_.begin(), acklist_.end(),
                                     [this](const auto& ack) { return Diff(ack.first, rcv_nxt_) >= 0; });
    return waiting && (!gap_told_ || gap_at_ != rcv_nxt_ || (rx_srtt_ > 0 && Diff(current_, ts_gap_) >= rx_srtt_));
}

void Control::EmitAcks(SegmentHeader& seg) {
    // What una covers needs no acknowledgement of its own but one, for the
    // round trip and for what it shows delivered: the latest of them.
    bool covered = false;
    std::pair<std::uint32_t, std::uint32_t> last;
    for (const auto& ack : acklist_) {
        if (Diff(ack.first, rcv_nxt_) < 0 && (!covered || Diff(ack.first, last.first) > 0)) {
            covered = true;
            last = ack;
        }
    }
    auto put = [&](std::uint32_t sn, std::uint32_t ts) {
        Emit(Overhead);
        seg.sn = sn;
        seg.ts = ts;
        EncodeHeader(buffer_.data() + used_, seg);
        used_ += Overhead;
    };
    if (covered) {
        put(last.first, last.second);
    }
    for (const auto& [sn, ts] : acklist_) {
        if (Diff(sn, rcv_nxt_) >= 0) {
            put(sn, ts);
        }
    }
    acklist_.clear();
    seg.sn = 0;
    seg.ts = 0;
}

void Control::MoveReceived() {
    while (!rcv_buf_.empty() && rcv_buf_.front().head.sn == rcv_nxt_) {
        const Segment& seg = rcv_buf_.front();
        // A message needs all its fragments in the queue at once: one with
        // more than the window holds is taken and dropped, so that what
        // follows it still comes through. Its head says how many there are.
        if (dropping_ == 0 && frags_left_ == 0 && seg.head.frg >= rcv_wnd_) {
            dropping_ = seg.head.frg + 1;
        }
        if (dropping_ > 0) {
            --dropping_;
        } else if (rcv_queue_.size() < rcv_wnd_) {
            frags_left_ = (frags_left_ == 0 ? seg.head.frg + 1 : frags_left_) - 1;
            rcv_queue_.push_back(std::move(rcv_buf_.front()));
        } else {
            break;
        }
        rcv_buf_.pop_front();
        ++rcv_nxt_;
    }
}

bool Control::ShownLost(const Segment& s, std::uint32_t current, bool idle) const {
    if (s.fastack == 0) {
        return false;
    }
    // Something sent after it got through. Enough such deliveries settle it;
    // so does having nothing new to send while every later transmission is
    // answered (idle), as no more would come; otherwise it has had its round
    // trip and a quarter more, for reordering.
    const std::int64_t srtt = rx_srtt_;
    return (fastresend_ > 0 && s.fastack >= fastresend_) || idle || Diff(current, s.head.ts) >= srtt + srtt / 4;
}

void Control::Emit(std::size_t need) {
    if (used_ + need > mtu_) {
        FlushBuffer();
    }
    // A segment queued before the MTU shrank may not fit: it goes out alone.
    if (used_ + need > buffer_.size()) {
        buffer_.resize(used_ + need);
    }
}

void Control::FlushBuffer() {
    if (used_ > 0 && output_ != nullptr && !released_) {
        try {
            output_(buffer_.data(), static_cast<std::int32_t>(used_), reinterpret_cast<ikcpcb*>(this), user_);
        } catch (...) {
            // A datagram the caller failed to send is one the link lost: what
            // it carried is sent again as for any loss, and the flush and the
            // call that made it go on. Nothing can carry the error through C.
        }
    }
    used_ = 0;
}

void Control::Flush() {
    FlushOnce(FlushKind::Tick);
    TakeDeferred();
}

void Control::FlushOnce(FlushKind kind) {
    if (!updated_ || flushing_) {
        return;
    }
    // Cleared however the flush ends: output may be called from here on.
    struct Flushing {
        bool& flag;
        explicit Flushing(bool& f) : flag(f) { flag = true; }
        ~Flushing() { flag = false; }
        Flushing(const Flushing&) = delete;
        Flushing& operator=(const Flushing&) = delete;
    } flushing(flushing_);
    const std::uint32_t current = current_;
    used_ = 0;

    SegmentHeader seg;
    seg.conv = conv_;
    seg.cmd = CmdAck;
    seg.wnd = WndUnused();
    seg.una = rcv_nxt_;

    Scheduled scheduled;
    sending_.clear();
    if (kind != FlushKind::Acks) {
        ScheduleWindowWords(current, seg.wnd, kind == FlushKind::Tick);
        scheduled = ScheduleData(current, seg.wnd);
        if (kind == FlushKind::WithData && sending_.empty()) {
            return;
        }
    }

    EmitAcks(seg);
    for (const auto& [flag, cmd] : {std::pair{AskSend, CmdWask}, std::pair{AskTell, CmdWins}}) {
        if ((probe_ & flag) != 0) {
            Emit(Overhead);
            seg.cmd = cmd;
            EncodeHeader(buffer_.data() + used_, seg);
            used_ += Overhead;
        }
    }
    probe_ = 0;
    // Nothing changes the send buffer while output runs: what it feeds back
    // waits in deferred_.
    for (const Segment* s : sending_) {
        Emit(Overhead + s->data.size());
        EncodeHeader(buffer_.data() + used_, s->head);
        used_ += Overhead;
        if (!s->data.empty()) {
            std::memcpy(buffer_.data() + used_, s->data.data(), s->data.size());
            used_ += s->data.size();
        }
    }
    sending_.clear();
    if (used_ > 0) {
        wnd_told_ = seg.wnd;
    }
    FlushBuffer();

    if (scheduled.change) {
        const std::uint32_t inflight = snd_nxt_ - snd_una_;
        ssthresh_ = std::max(inflight / 2, ThreshMin);
        cwnd_ = ssthresh_ + std::max(fastresend_, 1U);
        incr_ = static_cast<std::uint64_t>(cwnd_) * mss_;
    }
    if (scheduled.lost) {
        ssthresh_ = std::max(scheduled.cwnd / 2, ThreshMin);
        cwnd_ = 1;
        incr_ = mss_;
    }
    if (cwnd_ < 1) {
        cwnd_ = 1;
        incr_ = mss_;
    }
}

void Control::ScheduleWindowWords(std::uint32_t current, std::uint32_t wnd, bool tick) {
    // The peer's window is closed: probe it after one time-out, then with a
    // wait that grows by half to a short limit, as the peer's word that it
    // has room again may be lost (and the peer may say it only once).
    if (rmt_wnd_ == 0) {
        if (probe_wait_ == 0) {
            probe_wait_ = std::min(rx_rto_, ProbeLimit);
            ts_probe_ = current + probe_wait_;
        } else if (Diff(current, ts_probe_) >= 0) {
            probe_wait_ = std::min(probe_wait_ + probe_wait_ / 2, ProbeLimit);
            ts_probe_ = current + probe_wait_;
            probe_ |= AskSend;
        }
    } else {
        ts_probe_ = 0;
        probe_wait_ = 0;
    }
    // Our window reopened and no data has come since: say so again, less
    // and less often.
    if (telling_ && tick) {
        if (wnd == 0) {
            telling_ = false;
        } else if (Diff(current, ts_tell_) >= 0) {
            probe_ |= AskTell;
            tell_wait_ = std::min(2 * tell_wait_, RtoMax);
            ts_tell_ = current + tell_wait_;
        }
    }
}

Control::Scheduled Control::ScheduleData(std::uint32_t current, std::uint32_t wnd) {
    Scheduled scheduled;
    scheduled.cwnd = SendWindow();
    const std::uint32_t nxtBefore = snd_nxt_;
    while (Diff(snd_nxt_, snd_una_ + scheduled.cwnd) < 0 && !snd_queue_.empty()) {
        Segment s = std::move(snd_queue_.front());
        snd_queue_.pop_front();
        s.head.conv = conv_;
        s.head.cmd = CmdPush;
        s.head.wnd = wnd;
        s.head.ts = current;
        s.head.sn = snd_nxt_++;
        s.head.una = rcv_nxt_;
        s.head.len = static_cast<std::uint32_t>(s.data.size());
        s.resendts = current;
        s.rto = rx_rto_;
        s.fastack = 0;
        s.xmit = 0;
        snd_buf_.push_back(std::move(s));
    }

    const bool idle = snd_nxt_ == nxtBefore;
    // The latest transmission still unanswered: a segment sent before it may
    // yet be shown lost or delivered by what that one brings back.
    std::uint32_t newest = 0;
    bool anySent = false;
    for (const Segment& s : snd_buf_) {
        if (s.xmit > 0 && (!anySent || Diff(s.order, newest) > 0)) {
            newest = s.order;
            anySent = true;
        }
    }
    const std::uint32_t rtomin = nodelay_ == 0 ? (rx_rto_ >> 3) : 0;
    for (Segment& s : snd_buf_) {
        bool needsend = false;
        if (s.xmit == 0) {
            needsend = true;
            s.xmit = 1;
            s.sentts = current;
            s.rto = rx_rto_;
            s.resendts = current + s.rto + rtomin;
        } else if (Diff(current, s.resendts) >= 0) {
            needsend = true;
            ++s.xmit;
            // Back off only while nothing sent later got through either: the
            // path may be down or choked. A later delivery shows it works.
            if (s.fastack > 0) {
                s.rto = rx_rto_;
            } else if (nodelay_ == 0) {
                s.rto += std::max(s.rto, rx_rto_);
            } else {
                const std::uint32_t step = nodelay_ < 2 ? s.rto : rx_rto_;
                s.rto += step / 2;
            }
            s.fastack = 0;
            // Unbounded back-off would wrap the clock comparison.
            s.rto = std::min(s.rto, RtoMax);
            s.resendts = current + s.rto;
            scheduled.lost = true;
        } else if (ShownLost(s, current, idle && s.order == newest)) {
            // The timer restarts from the estimate: the path works.
            needsend = true;
            ++s.xmit;
            s.fastack = 0;
            s.rto = rx_rto_;
            s.resendts = current + s.rto;
            scheduled.change = true;
        }
        if (needsend) {
            s.order = send_order_++;
            s.timed = true;
            newest = s.order;
            s.head.ts = current;
            s.head.wnd = wnd;
            s.head.una = rcv_nxt_;
            sending_.push_back(&s);
        }
    }
    return scheduled;
}

void Control::Advance(std::uint32_t clock) {
    const std::int32_t step = Diff(clock, clock_);
    clock_ = clock;
    if (step > 0) {
        current_ += static_cast<std::uint32_t>(step);
    }
    const std::int64_t pause = std::max<std::int64_t>(PauseMin, 2 * static_cast<std::int64_t>(interval_));
    if (step < 0 || step > pause) {
        for (Segment& s : snd_buf_) {
            s.timed = false;
        }
    }
}

void Control::Update(std::uint32_t current) {
    if (!updated_) {
        updated_ = true;
        clock_ = current;
        current_ = current;
        ts_flush_ = current_;
    } else {
        Advance(current);
    }
    std::int32_t slap = Diff(current_, ts_flush_);
    if (slap >= 10000 || slap < -10000) {
        ts_flush_ = current_;
        slap = 0;
    }
    if (slap >= 0) {
        ts_flush_ += interval_;
        if (Diff(current_, ts_flush_) >= 0) {
            ts_flush_ = current_ + interval_;
        }
        FlushOnce(FlushKind::Tick);
    } else if (GapNews()) {
        // The peer resends by what came out of order: that goes before the
        // tick, once a gap shows and again while it lasts a round trip.
        gap_told_ = true;
        gap_at_ = rcv_nxt_;
        ts_gap_ = current_;
        FlushOnce(FlushKind::Acks);
    }
    TakeDeferred();
}

std::uint32_t Control::Check(std::uint32_t current) const {
    if (!updated_) {
        return current;
    }
    // Our own clock at the caller's reading, as Update would set it.
    const std::int32_t step = Diff(current, clock_);
    const std::uint32_t now = current_ + (step > 0 ? static_cast<std::uint32_t>(step) : 0);
    std::uint32_t tsFlush = ts_flush_;
    if (Diff(now, tsFlush) >= 10000 || Diff(now, tsFlush) < -10000) {
        tsFlush = now;
    }
    if (Diff(now, tsFlush) >= 0 || GapNews()) {
        return current;
    }
    const std::int32_t tmFlush = Diff(tsFlush, now);
    std::int32_t tmPacket = std::numeric_limits<std::int32_t>::max();
    for (const Segment& s : snd_buf_) {
        const std::int32_t diff = Diff(s.resendts, now);
        if (diff <= 0) {
            return current;
        }
        tmPacket = std::min(tmPacket, diff);
    }
    std::uint32_t minimal = static_cast<std::uint32_t>(std::min(tmPacket, tmFlush));
    minimal = std::min(minimal, interval_);
    return current + minimal;
}

std::int32_t Control::NoDelay(std::int32_t nodelay, std::int32_t interval, std::int32_t resend, std::int32_t nc) {
    if (nodelay >= 0) {
        nodelay_ = static_cast<std::uint32_t>(nodelay);
        rx_minrto_ = nodelay != 0 ? RtoNoDelay : RtoMin;
        inputflush_ = nodelay != 0;
    }
    if (interval >= 0) {
        interval_ = static_cast<std::uint32_t>(std::clamp(interval, 10, 5000));
    }
    if (resend >= 0) {
        fastresend_ = static_cast<std::uint32_t>(resend);
    }
    if (nc >= 0) {
        nocwnd_ = nc != 0;
    }
    return 0;
}

std::int32_t Control::SetMtu(std::int32_t mtu) {
    // The flush under way writes into the buffer this would reallocate.
    if (mtu < MtuMin || mtu > MtuMax || flushing_) {
        return -1;
    }
    buffer_.resize(static_cast<std::size_t>(mtu));
    buffer_.shrink_to_fit();
    mtu_ = static_cast<std::uint32_t>(mtu);
    mss_ = mtu_ - static_cast<std::uint32_t>(Overhead);
    return 0;
}

void Control::SetMinRto(std::int32_t minrto) {
    if (minrto >= 0) {
        rx_minrto_ = std::min(static_cast<std::uint32_t>(minrto), RtoMax);
    }
}

std::int32_t Control::WndSize(std::int32_t sndwnd, std::int32_t rcvwnd) {
    if (sndwnd > 0) {
        snd_wnd_ = static_cast<std::uint32_t>(sndwnd);
    }
    if (rcvwnd > 0) {
        rcv_wnd_ = std::clamp(static_cast<std::uint32_t>(rcvwnd), WndRcv, WndMax);
    }
    return 0;
}

} // namespace kcp
