// The independent peer of the KCP interoperability runs: plain KCP segments
// over UDP on 127.0.0.1 (no encryption, no forward error correction).
//   echo CONV PROFILE SECONDS
//     prints its port, then sends back every message it receives until the
//     time limit or until it is killed.
//   client PORT CONV PROFILE LOAD SEED TIMEOUT_MS
//     sends a load to an echo at PORT, checks that each message comes back
//     once, in order, byte-exact, and prints the completion time.
// PROFILE and LOAD mean what they mean to kcp_interop_driver, whose loads this
// builds from the same generator.
package main

import (
	"bytes"
	"fmt"
	"net"
	"os"
	"strconv"
	"strings"
	"time"

	kcp "github.com/xtaci/kcp-go"
)

type packet struct {
	data []byte
	from *net.UDPAddr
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

func makeLoad(load string, seed uint32) [][]byte {
	var sizes []int
	s := seed
	if load == "large" {
		sizes = []int{1, 2, 23, 24, 25, 1375, 1376, 1377, 2752, 2753, 4096, 16384, 65535, 65536}
		for i := 0; i < 40; i++ {
			sizes = append(sizes, 1+int((lcg(&s)>>8)%65536))
		}
	} else if strings.HasPrefix(load, "mixed:") {
		n, err := strconv.Atoi(load[6:])
		if err != nil {
			fail("bad load", load)
		}
		for i := 0; i < n; i++ {
			sizes = append(sizes, 1+int((lcg(&s)>>8)%8400))
		}
	} else {
		fail("unknown load", load)
	}
	messages := make([][]byte, len(sizes))
	for i, size := range sizes {
		messages[i] = pattern(size, uint32(i)*7919)
	}
	return messages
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

func echo(args []string) {
	if len(args) != 3 {
		fail("usage: kcp_peer echo CONV PROFILE SECONDS")
	}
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
	limit := time.After(time.Duration(number(args[2])) * time.Second)
	tick := time.NewTicker(time.Millisecond)
	message := make([]byte, 1<<17)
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
		}
		k.Update()
		for {
			n := k.Recv(message)
			if n < 0 {
				break
			}
			if rc := k.Send(append([]byte(nil), message[:n]...)); rc < 0 {
				fail("send refused:", rc)
			}
		}
	}
}

func client(args []string) {
	if len(args) != 6 {
		fail("usage: kcp_peer client PORT CONV PROFILE LOAD SEED TIMEOUT_MS")
	}
	conn := open()
	server := &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1), Port: int(number(args[0]))}
	sent := 0
	k := kcp.NewKCP(uint32(number(args[1])), func(buf []byte, size int) {
		sent++
		conn.WriteToUDP(buf[:size], server)
	})
	configure(k, args[2])
	messages := makeLoad(args[3], uint32(number(args[4])))
	deadline := time.Duration(number(args[5])) * time.Millisecond
	packets := receive(conn)
	tick := time.NewTicker(time.Millisecond)
	message := make([]byte, 70000)
	start := time.Now()
	queued, echoed, total := 0, 0, 0
	for echoed < len(messages) {
		if time.Since(start) > deadline {
			fail(fmt.Sprintf("timed out after %d of %d messages", echoed, len(messages)))
		}
		for queued < len(messages) && k.WaitSnd() < 200 {
			if k.Send(messages[queued]) < 0 {
				fail("send refused")
			}
			queued++
		}
		select {
		case p, ok := <-packets:
			if !ok {
				fail("socket closed")
			}
			if rc := k.Input(p.data, true, false); rc < 0 {
				fail("input refused:", rc)
			}
		case <-tick.C:
		}
		k.Update()
		for echoed < len(messages) {
			n := k.Recv(message)
			if n < 0 {
				break
			}
			if !bytes.Equal(message[:n], messages[echoed]) {
				fail(fmt.Sprintf("echo %d differs: %d bytes, expected %d", echoed, n, len(messages[echoed])))
			}
			total += n
			echoed++
		}
	}
	fmt.Printf("%d messages (%d bytes) echoed byte-exact in %d ms; %d datagrams sent\n", echoed, total,
		time.Since(start).Milliseconds(), sent)
}

func main() {
	if len(os.Args) > 1 && os.Args[1] == "echo" {
		echo(os.Args[2:])
	} else if len(os.Args) > 1 && os.Args[1] == "client" {
		client(os.Args[2:])
	} else {
		fail("usage: kcp_peer echo|client ...")
	}
}
