#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into fuzz/corpus/<target>/ (run it again after
changing a target's input layout). Each seed is a small case the target's header describes.
With the directory of a sample board (`build/qvlboard DIR`) as argument, its files are
seeds too."""
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    os.makedirs(os.path.join(HERE, target), exist_ok=True)
    with open(os.path.join(HERE, target, name), "wb") as f:
        f.write(data)


IAC, DONT, DO, WONT, WILL, SB, SE = 255, 254, 253, 252, 251, 250, 240
telnet = {
    "greeting-answers": bytes([IAC, DO, 1, IAC, DO, 3, IAC, WILL, 3, IAC, WILL, 24, IAC, DONT, 1]),
    "text-cr-forms": b"name\r\n\r\0x\r\rIAC" + bytes([IAC, IAC, 13, IAC, IAC, 10]),
    "subnegotiation": bytes([IAC, SB, 24, 0]) + b"VT100" + bytes([IAC, SE, IAC, SB, 31, IAC, IAC, 80, IAC, SE]) + b"ok",
    "commands": bytes([IAC, 241, IAC, 249, IAC, 246, ord("a"), IAC, WONT, 3, IAC, WONT, 5]),
}
for name, data in telnet.items():
    write("telnet", name, data)

keys = {
    "arrows-and-keys": b"\x1b[A\x1bOB\x1b[1;5C\x1b[3~\x1b[24~\x1b[[E\x1b[Z\x1bOM",
    "alt-and-meta": b"\x1bh\x1b1\x1b.\x1bO\xe8\x1b\x1b\x00#\x7f",
    "utf8": "é╔€ab".encode() + b"\xc3\x1b\xe2\x95",
    "mouse": b"\x1b[<0;12;7M\x1b[<2;80;25m\x1b[<64;1;1M\x1b[M \x21\x22\x1b[M\x22\x70\x39\x1b[M",
    "open-sequences": b"\x1b[12;\x1b[<1;2\x1bO",
    "too-long": b"\x1b[" + b"9" * 300 + b";1:2~a\x1b[" + b"1;" * 130 + b"\r",
    "not-utf8": b"\xe0\x81\x81\xf0\x80\x81\x81\xed\xa0\x80\xf4\x90\x80\x80\xc1\xa1",
}
for name, data in keys.items():
    write("key_decoder", name, data)

screen = (b"\x1b[2J\x1b[1;33;44mTitle\x1b[0m\r\n\x1b[5;10Hplaced\x1b[K\x1b[s\x1b[2A\x1b[3Cup"
          b"\x1b[u\tTab\x08\x08\a\x0c\x1b[?25l\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17m"
          + b"\xc4" * 90 + b"\x1b[99999m\x1b[;m\x1b(B\x1b#8\x01\x02\x1a\x7f\xff")
write("ansi_parser", "screen", screen)
write("ansi_parser", "cut-sequences", b"\x1b[3\r1mA\x1b[4\n2mB\x1b[\x07\x1b[1;3\x854m\x1b")
write("ansi_console", "bottom25-whole", bytes([24, 24, 0]) + screen)
write("ansi_console", "bottom23-pieces", bytes([22, 22, 7]) + screen + (b"line\r\n" * 30))
write("ansi_console", "wrap-scroll", bytes([24, 10, 3]) + b"\x1b[25;70H\x1b[44m" + b"y" * 200)


def dorinfo(lines):
    return "".join(l + "\r\n" for l in lines).encode()


sample = ["Test BBS", "Sam", "Sysop", "COM1", "2400 BAUD,N,8,1", "", "JOHN", "DOE",
          "Springfield", "1", "50", "45"]


def drop(form, minutes, flag, action, dor, exitinfo):
    return bytes([form]) + struct.pack("<h", minutes) + bytes([flag, action]) + \
        struct.pack("<H", len(dor)) + dor + exitinfo


record = bytes((i * 7 + 3) % 256 for i in range(476))
quick = bytearray((i * 5 + 1) % 256 for i in range(644))
quick[454] = 1
quick[455:] = bytes(189)
quick[635:639] = b"\x03TOP"
write("drop_files", "ra-form", drop(0, 10, 5, 1, dorinfo(sample), record))
write("drop_files", "quick-form", drop(1, -5, 32, 2, dorinfo(sample[:10] + ["-3", "+7"]), bytes(quick)))
write("drop_files", "local-short-lines", drop(2, 0, 0, 0, b"BBS\nA\n\nCOM0\n", record + b"extra"))
write("drop_files", "long-lines", drop(0, 300, 9, 1, dorinfo([l * 40 for l in sample] + ["more"]), record))
write("drop_files", "no-exitinfo", drop(3, 1, 1, 1, dorinfo(sample), b""))

text = (b"Hello \x06A from \x06B\r\nPhone \x06D \x06E flags \x06H\x06K\r\n"
        b"Time \x0bO \x0bI \x0bJ calls \x0bA\x0bR\x06Z\x06?\r\n\x1b[2JClear\x1b[1;31mRed\x1b[0m\r\n"
        b"Wait\x01here\r\x06W\r\x1b[2J\x1b[2K\x1b[\x06A\x0c")
for name, flags in {"local-ascii": 0x10, "caller-graphics-ans": 0x1B, "caller-ascii": 0x18,
                    "caller-status-bar": 0x1D, "pause": 0x58, "more": 0x99, "abort": 0x39}.items():
    keys = b"S" if flags & 0x20 else b"xN"
    write("show_file", name, bytes([flags, 5, 0x31, len(keys)]) + keys + text + b"line\r\n" * 12)

if len(sys.argv) > 1:
    board = sys.argv[1]

    def read(*parts):
        with open(os.path.join(board, *parts), "rb") as f:
            return f.read()

    write("config_ra", "sample-board", read("RA", "CONFIG.RA"))
    write("users_bbs", "sample-board", read("RA", "USERS.BBS"))
    write("userdata_dat", "sample-board", read("NODE1", "UserData.Dat"))
    write("drop_files", "sample-board",
          drop(0, 15, 3, 1, read("NODE1", "DORINFO1.DEF"), read("NODE1", "EXITINFO.BBS")))
    for name, flags in {"REGS.ANS": 0x1B, "DISCLAIM.ASC": 0x18}.items():
        write("show_file", "sample-" + name.lower(), bytes([flags, 24, 7, 0]) + read("NODE1", name))
