// Echo peer for the KCP interoperability check: plain KCP segments over UDP on
// 127.0.0.1 (no encryption, no forward error correction). Every message
// received is sent back unchanged. It prints its port, then serves until the
// time limit or until it is killed.
package main

import (
	"fmt"
	"net"
	"os"
	"strconv"
	"time"

	kcp "github.com/xtaci/kcp-go"
)

type packet struct {
	data []byte
	from *net.UDPAddr
}

func main() {
	if len(os.Args) < 3 {
		fmt.Fprintln(os.Stderr, "usage: kcp_echo CONV SECONDS")
		os.Exit(2)
	}
	conv, err := strconv.ParseUint(os.Args[1], 0, 32)
	if err != nil {
		panic(err)
	}
	seconds, err := strconv.Atoi(os.Args[2])
	if err != nil {
		panic(err)
	}
	conn, err := net.ListenUDP("udp", &net.UDPAddr{IP: net.IPv4(127, 0, 0, 1), Port: 0})
	if err != nil {
		panic(err)
	}
	conn.SetReadBuffer(4 << 20)
	conn.SetWriteBuffer(4 << 20)
	fmt.Println(conn.LocalAddr().(*net.UDPAddr).Port)

	var peer *net.UDPAddr
	k := kcp.NewKCP(uint32(conv), func(buf []byte, size int) {
		if peer != nil {
			conn.WriteToUDP(buf[:size], peer)
		}
	})
	k.NoDelay(1, 10, 2, 1)
	k.WndSize(256, 256)
	k.SetMtu(1400)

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

	limit := time.After(time.Duration(seconds) * time.Second)
	tick := time.NewTicker(5 * time.Millisecond)
	message := make([]byte, 1<<17)
	for {
		select {
		case p, ok := <-packets:
			if !ok {
				return
			}
			peer = p.from
			if rc := k.Input(p.data, true, false); rc < 0 {
				fmt.Fprintln(os.Stderr, "input refused:", rc)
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
				fmt.Fprintln(os.Stderr, "send refused:", rc)
			}
		}
	}
}
