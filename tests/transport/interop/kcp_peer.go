// The independent peer of the KCP interoperability runs: plain KCP segments
// over UDP on 127.0.0.1 (no encryption, no forward error correction).
//   echo CONV PROFILE SECONDS
//     prints its port, then sends back every message it receives until the
//     time limit or until it is stopped.
//   client PORT CONV PROFILE LOAD SEED TIMEOUT_MS
//     sends a load to an echo at PORT, checks that each message comes back
//     once, in order, byte-exact, and prints the completion time and the
//     median time from sending a message to getting it back.
//   send PORT CONV PROFILE LOAD SEED TIMEOUT_MS
//     sends a load to a sink at PORT; done once everything is acknowledged.
//   sink CONV PROFILE SECONDS LOAD SEED
//     prints its port, checks that the load arrives once, in order,
//     byte-exact, and prints how many messages it got when it is stopped.
// PROFILE and LOAD mean what they mean to kcp_interop_driver, whose loads this
// builds from the same generator.
package main

import (
	"bytes"
	"fmt"
	"net"
	"os"
	"os/signal"
	"sort"
	"strconv"
	"strings"
	"syscall"
	"time"

	kcp "github.com/xtaci/kcp-go"
)

// The largest message of any load: 255 fragments of 1376 bytes.
const largestMessage = 1 << 19

type packet struct {
	data []byte
	from *net.UDPAddr
}

type load struct {
	messages  [][]byte
	comesBack []bool
}

func lcg(s *uint32) uint32 {
	*s = *s*1664525 + 1013904223
	return *s
}

func pattern(size int, seed uint32) []byte {
	b := make([]byte, size)
	for i := range b {
		b[i] = byte(lcg(&seed) >> 24)
	}
	return b
}

func makeLoad(text string, seed uint32) load {
	var sizes []int
	var back []bool
	s := seed
	if text == "large" {
		sizes = []int{1, 2, 23, 24, 25, 1375, 1376, 1377, 2752, 2753, 4096, 16384, 65535, 65536}
		for i := 0; i < 40; i++ {
			sizes = append(sizes, 1+int((lcg(&s)>>8)%65536))
		}
	} else if strings.HasPrefix(text, "mixed:") {
		n, err := strconv.Atoi(text[6:])
		if err != nil {
			fail("bad load", text)
		}
		for i := 0; i < n; i++ {
			sizes = append(sizes, 1+int((lcg(&s)>>8)%8400))
		}
	} else if strings.HasPrefix(text, "sizes:") {
		for _, field := range strings.Split(text[6:], ",") {
			dropped := strings.HasPrefix(field, "!")
			size, err := strconv.Atoi(strings.TrimPrefix(field, "!"))
			if err != nil || size < 0 || size > largestMessage {
				fail("bad load", text)
			}
			sizes = append(sizes, size)
			back = append(back, !dropped)
		}
	} else {
		fail("unknown load", text)
	}
	l := load{make([][]byte, len(sizes)), make([]bool, len(sizes))}
	for i, size := range sizes {
		l.messages[i] = pattern(size, uint32(i)*7919)
		l.comesBack[i] = back == nil || back[i]
	}
	return l
}

// expect checks the next message the load expects against what arrived.
func (l load) expect(next *int, got []byte) {
	for *next < len(l.messages) && !l.comesBack[*next] {
		*next++
	}
	if *next == len(l.messages) {
		fail(fmt.Sprintf("message beyond the load: %d bytes", len(got)))
	}
	if !bytes.Equal(got, l.messages[*next]) {
		fail(fmt.Sprintf("message %d differs: %d bytes, expected %d", *next, len(got), len(l.messages[*next])))
	}
	*next++
}

func (l load) expected() int {
	n := 0
	for _, b := range l.comesBack {
		if b {
			n++
		}
	}
	return n
}

func configure(k *kcp.KCP, profile string) {
	var v [6]int
	switch profile {
	case "game":
		v = [6]int{1, 10, 2, 1, 256, 256}
	case "default":
		v = [6]int{0, 100, 0, 1, 256, 256}
	default:
		if n, _ := fmt.Sscanf(profile, "%d,%d,%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]); n != 6 {
			fail("unknown profile", profile)
		}
	}
	k.NoDelay(v[0], v[1], v[2], v[3])
	k.WndSize(v[4], v[5])
	k.SetMtu(1400)
}

func fail(what ...interface{}) {
	fmt.Fprintln(os.Stderr, what...)
	os.Exit(1)
}

func number(text string) uint64 {
	v, err := strconv.ParseUint(text, 0, 32)
	if err != nil {
		fail("bad number", text)
	}
	return v
}

func open() *net.UDPConn {
	conn, err := net.ListenUDP("udp", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1), Port: 0})
	if err != nil {
		fail(err)
	}
	conn.SetReadBuffer(4 << 20)
	conn.SetWriteBuffer(4 << 20)
	return conn
}

func receive(conn *net.UDPConn) chan packet {
	packets := make(chan packet, 4096)
	go func() {
		buf := make([]byte, 65536)
		for {
			n, from, err := conn.ReadFromUDP(buf)
			if err != nil {
				close(packets)
				return
			}
			packets <- packet{append([]byte(nil), buf[:n]...), from}
		}
	}()
	return packets
}

// serve runs a listening end until the time limit or until it is stopped,
// handing each message it receives to got.
func serve(args []string, got func(k *kcp.KCP, m []byte)) {
	conn := open()
	fmt.Println(conn.LocalAddr().(*net.UDPAddr).Port)
	var peer *net.UDPAddr
	k := kcp.NewKCP(uint32(number(args[0])), func(buf []byte, size int) {
		if peer != nil {
			conn.WriteToUDP(buf[:size], peer)
		}
	})
	configure(k, args[1])
	packets := receive(conn)
	stop := make(chan os.Signal, 1)
	signal.Notify(stop, syscall.SIGTERM)
	limit := time.After(time.Duration(number(args[2])) * time.Second)
	tick := time.NewTicker(time.Millisecond)
	message := make([]byte, largestMessage)
	for {
		select {
		case p, ok := <-packets:
			if !ok {
				return
			}
			peer = p.from
			if rc := k.Input(p.data, true, false); rc < 0 {
				fail("input refused:", rc)
			}
		case <-tick.C:
		case <-limit:
			return
		case <-stop:
			return
		}
		k.Update()
		for {
			n := k.Recv(message)
			if n < 0 {
				break
			}
			got(k, message[:n])
		}
	}
}

func echo(args []string) {
	if len(args) != 3 {
		fail("usage: kcp_peer echo CONV PROFILE SECONDS")
	}
	serve(args, func(k *kcp.KCP, m []byte) {
		if rc := k.Send(append([]byte(nil), m...)); rc < 0 {
			fail("send refused:", rc)
		}
	})
}

func sink(args []string) {
	if len(args) != 5 {
		fail("usage: kcp_peer sink CONV PROFILE SECONDS LOAD SEED")
	}
	l := makeLoad(args[3], uint32(number(args[4])))
	next, received := 0, 0
	serve(args[:3], func(k *kcp.KCP, m []byte) {
		l.expect(&next, m)
		received++
	})
	fmt.Printf("%d messages received\n", received)
}

type sender struct {
	conn     *net.UDPConn
	k        *kcp.KCP
	l        load
	deadline time.Duration
	packets  chan packet
	sent     int
	queued   int
}

func newSender(args []string) *sender {
	if len(args) != 6 {
		fail("usage: kcp_peer client|send PORT CONV PROFILE LOAD SEED TIMEOUT_MS")
	}
	s := &sender{conn: open()}
	server := &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1), Port: int(number(args[0]))}
	s.k = kcp.NewKCP(uint32(number(args[1])), func(buf []byte, size int) {
		s.sent++
		s.conn.WriteToUDP(buf[:size], server)
	})
	configure(s.k, args[2])
	s.l = makeLoad(args[3], uint32(number(args[4])))
	s.deadline = time.Duration(number(args[5])) * time.Millisecond
	s.packets = receive(s.conn)
	return s
}

// queue sends messages while fewer than 200 segments wait.
func (s *sender) queue(sentAt []time.Duration, now time.Duration) {
	for s.queued < len(s.l.messages) && s.k.WaitSnd() < 200 {
		if sentAt != nil {
			sentAt[s.queued] = now
		}
		if s.k.Send(s.l.messages[s.queued]) < 0 {
			fail(fmt.Sprintf("send refused: message %d of %d bytes", s.queued, len(s.l.messages[s.queued])))
		}
		s.queued++
	}
}

// turn waits for a datagram or the next millisecond, then updates.
func (s *sender) turn(tick *time.Ticker) {
	select {
	case p, ok := <-s.packets:
		if !ok {
			fail("socket closed")
		}
		if rc := s.k.Input(p.data, true, false); rc < 0 {
			fail("input refused:", rc)
		}
	case <-tick.C:
	}
	s.k.Update()
}

func client(args []string) {
	s := newSender(args)
	tick := time.NewTicker(time.Millisecond)
	message := make([]byte, largestMessage)
	sentAt := make([]time.Duration, len(s.l.messages))
	var latency []time.Duration
	start := time.Now()
	next, echoed, total := 0, 0, 0
	for echoed < s.l.expected() {
		if time.Since(start) > s.deadline {
			fail(fmt.Sprintf("timed out after %d of %d messages", echoed, s.l.expected()))
		}
		s.queue(sentAt, time.Since(start))
		s.turn(tick)
		for echoed < s.l.expected() {
			n := s.k.Recv(message)
			if n < 0 {
				break
			}
			s.l.expect(&next, message[:n])
			latency = append(latency, time.Since(start)-sentAt[next-1])
			total += n
			echoed++
		}
	}
	sort.Slice(latency, func(i, j int) bool { return latency[i] < latency[j] })
	median := time.Duration(0)
	if len(latency) > 0 {
		median = latency[len(latency)/2]
	}
	fmt.Printf("%d messages (%d bytes) echoed byte-exact in %d ms, latency median %d ms; %d datagrams sent\n", echoed,
		total, time.Since(start).Milliseconds(), median.Milliseconds(), s.sent)
}

func send(args []string) {
	s := newSender(args)
	tick := time.NewTicker(time.Millisecond)
	start := time.Now()
	total := 0
	for _, m := range s.l.messages {
		total += len(m)
	}
	for s.queued < len(s.l.messages) || s.k.WaitSnd() > 0 {
		if time.Since(start) > s.deadline {
			fail(fmt.Sprintf("timed out with %d segments unacknowledged", s.k.WaitSnd()))
		}
		s.queue(nil, 0)
		s.turn(tick)
	}
	fmt.Printf("%d messages (%d bytes) acknowledged in %d ms; %d datagrams sent\n", len(s.l.messages), total,
		time.Since(start).Milliseconds(), s.sent)
}

func main() {
	commands := map[string]func([]string){"echo": echo, "sink": sink, "client": client, "send": send}
	if len(os.Args) > 1 {
		if command, ok := commands[os.Args[1]]; ok {
			command(os.Args[2:])
			return
		}
	}
	fail("usage: kcp_peer echo|sink|client|send ...")
}
