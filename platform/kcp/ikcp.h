/* The native KCP library: a reliable, ordered message protocol over an
 * unreliable datagram link. The caller owns the link and the clock; a control
 * object only turns messages into segments and back, handing each outgoing
 * datagram to the output callback.
 *
 * Every entry point accepts a null control object and then does nothing
 * (returning -1 where it returns a status). Sizes, offsets and counts are
 * checked before anything is touched. A status entry point that runs out of
 * memory returns IKCP_NOMEM.
 */
#ifndef VIREO_PLATFORM_KCP_IKCP_H
#define VIREO_PLATFORM_KCP_IKCP_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define IKCP_API __attribute__((visibility("default")))
#else
#define IKCP_API
#endif

typedef struct IKCPCB ikcpcb;

/* Receives one outgoing datagram; buf is valid only during the call, which
 * comes from within ikcp_update, ikcp_flush or (when input flushing is on, see
 * ikcp_setinputflush) ikcp_input. Calls back into the same control object,
 * directly or through a peer wired to it, are safe: ikcp_input keeps the
 * datagram (checked at once) and takes it when the flush has ended,
 * ikcp_release stops all output and frees the object then, ikcp_update and
 * ikcp_flush do not flush again, and ikcp_setmtu refuses. The result is not
 * looked at. A C++ exception thrown from it is caught: that datagram counts
 * as lost on the link (what it carried is sent again as for any loss), and
 * the flush and the call that made it go on and return what they would have;
 * ikcp_input still returns 0 for the datagram it took. */
typedef int32_t (*ikcp_output_fn)(const uint8_t* buf, int32_t len, ikcpcb* kcp, void* user);

#define IKCP_NOMEM (-100)

/* Segment header size on the wire. */
#define IKCP_OVERHEAD 24

/* Results of ikcp_input. */
#define IKCP_INPUT_SHORT (-1)      /* null data, bad offset/size, short datagram, foreign conversation,
                                    * or an acknowledgement (una or ack) of data never sent */
#define IKCP_INPUT_LENGTH (-2)     /* a segment's length runs beyond the datagram */
#define IKCP_INPUT_COMMAND (-3)    /* unknown command */
#define IKCP_INPUT_FRAGMENTS (-4)  /* no longer returned: a message of more fragments than the
                                    * receive window holds is taken and dropped (see ikcp_send) */

/* Makes a control object for conversation conv; user is handed to the output
 * callback. Returns null when out of memory. */
IKCP_API ikcpcb* ikcp_create(uint32_t conv, void* user);
IKCP_API void ikcp_release(ikcpcb* kcp);
IKCP_API void ikcp_setoutput(ikcpcb* kcp, ikcp_output_fn output);

/* Feeds one received datagram: bytes [offset, offset + size) of data. The
 * whole datagram is checked first; on any error (negative result, see
 * IKCP_INPUT_*) the control object is left unchanged. Returns 0 on success.
 * An acknowledgement that echoes no time at which we sent that segment is
 * ignored. Only an acknowledgement of a segment in flight that echoes its
 * latest transmission, made since the clock's last pause or step (see
 * ikcp_update), samples the round trip. The peer's window is taken from a
 * segment only if it is not older, by its una, than the one it was last
 * taken from: a reordered, stale or forged datagram does not shut it. */
IKCP_API int32_t ikcp_input(ikcpcb* kcp, const uint8_t* data, int32_t offset, int32_t size);

/* Queues one message of len bytes, cut into fragments of at most MTU - 24
 * bytes. -1: negative length or null buffer, -2: more than 255 fragments
 * (350,880 bytes at the default MTU of 1400).
 *
 * The receiver must hold a message whole in its receive window: one of more
 * fragments than that window (ikcp_wndsize, 128 by default) is acknowledged
 * and dropped there, never delivered, and the rest of the conversation goes
 * on. So the largest message that arrives has min(255, the receiver's
 * window) fragments: 176,128 bytes with the default window, 350,880 with a
 * window of 255 or more, at MTU 1400. A receiver takes messages of up to
 * min(256, its window) fragments from a sender that cuts larger ones. */
IKCP_API int32_t ikcp_send(ikcpcb* kcp, const uint8_t* buffer, int32_t len);

/* Takes the next complete message into buffer (capacity len) and returns its
 * size; a negative len copies it without removing it (capacity -len).
 * -1: nothing received, -2: message incomplete, -3: buffer too small. */
IKCP_API int32_t ikcp_recv(ikcpcb* kcp, uint8_t* buffer, int32_t len);

/* Size of the next message once all its fragments are in, else -1. */
IKCP_API int32_t ikcp_peeksize(const ikcpcb* kcp);

/* Segments not yet acknowledged: queued plus in flight. */
IKCP_API int32_t ikcp_waitsnd(const ikcpcb* kcp);

/* Takes the caller's clock (milliseconds) and flushes when the interval is
 * due. The clock may jump, as over a suspend: a step forward counts as time
 * gone by, a step back as none, so deadlines keep what they had left and the
 * wire carries a time that never goes back. After a gap of more than a
 * second (or two intervals, if longer) between two readings, or a step back,
 * no transmission made before it yields a round-trip sample.
 *
 * Between the interval's flushes only acknowledgements go, and only those of
 * data that came out of order (the peer resends by them): once a gap shows,
 * and again each smoothed round trip it stays open. */
IKCP_API void ikcp_update(ikcpcb* kcp, uint32_t current);

/* When ikcp_update next needs calling, given no input or send meanwhile;
 * current while acknowledgements of a gap wait (see ikcp_update). */
IKCP_API uint32_t ikcp_check(const ikcpcb* kcp, uint32_t current);

/* Sends pending acknowledgements, probes and data now. */
IKCP_API void ikcp_flush(ikcpcb* kcp);

/* Conversation id read from the first four bytes at ptr (little-endian): the
 * head of a datagram, or a control object, whose first field is its id. */
IKCP_API uint32_t ikcp_getconv(const void* ptr);

/* nodelay: 0 normal, 1 fast, 2 faster retransmission back-off; interval: flush
 * period in ms (10..5000); resend: acknowledgements of later transmissions
 * that make a segment be resent at once (0: no such count); nc: 1 switches the
 * congestion window off (on, it starts at one segment, so the first message
 * goes at the first flush). A negative value keeps the current setting.
 * Setting nodelay also switches input flushing on (1, 2) or off (0).
 *
 * Whatever the settings, once a transmission sent after a segment has been
 * acknowledged, the segment is resent before its time-out: at once when
 * nothing new is going out, else when it has had a smoothed round trip and a
 * quarter. Time-outs back off only while nothing sent later gets through.
 *
 * A peer's window of 0 is probed after one time-out, then at waits growing
 * by half to at most a second. When our receive queue had filled and the
 * application makes room, or the window we last announced was under half and
 * is back above, the next flush tells the peer, and the word is repeated at
 * doubling waits (from a time-out, at most a second, to 60 s) until data
 * comes again. */
IKCP_API int32_t ikcp_nodelay(ikcpcb* kcp, int32_t nodelay, int32_t interval, int32_t resend, int32_t nc);

/* Largest datagram, 50..1048576 bytes; -1 outside that range, or when called
 * from within the object's output callback. */
IKCP_API int32_t ikcp_setmtu(ikcpcb* kcp, int32_t mtu);

/* Lower bound of the retransmission time-out in ms (0..60000; negative keeps
 * it). ikcp_nodelay resets it to its mode's default. */
IKCP_API void ikcp_setminrto(ikcpcb* kcp, int32_t minrto);

/* on != 0: ikcp_input sends at once the data that what it took lets go (the
 * slid or opened window, resends of segments shown lost), and queued data
 * while acknowledgements are due, with those acknowledgements; 0: output
 * comes only from ikcp_update and ikcp_flush. Either way acknowledgements
 * alone wait for ikcp_update, so that those of all the datagrams taken
 * meanwhile share as few datagrams as the MTU allows: one for everything that
 * came in order (its una covers it, and it echoes the latest of them), one per
 * segment that came out of order, each segment once however many copies came.
 * Returns 0, or -1 for a null control object. */
IKCP_API int32_t ikcp_setinputflush(ikcpcb* kcp, int32_t on);

/* Window sizes in segments; a value <= 0 keeps the current one. The receive
 * window is at least 128 and at most 65535, what the header can announce. */
IKCP_API int32_t ikcp_wndsize(ikcpcb* kcp, int32_t sndwnd, int32_t rcvwnd);

#ifdef __cplusplus
}
#endif

#endif /* VIREO_PLATFORM_KCP_IKCP_H */
