#!/usr/bin/env python3
"""Seeds for the inflate differential target: the image data streams of the
PNG files given, each behind 4 slicing-seed bytes, plus a few hand-made
streams that sit on the edges between the two inflaters.

    idat_seeds.py OUT_DIR FILE.png...
"""
import os
import struct
import sys
import zlib

# zlib streams: window size 2^16, preset dictionary, truncated ones, block
# type 3, and an incomplete literal/length code that is never missed.
EDGES = ["881c030000000001", "78bb00000000030000000001", "789c05000000",
         "789c3b71e2c4891327c6", "789c07", "789c05208048fed6070000000001",
         "789c05c001090000008020ffaf4e0200020001"]


def image_data(blob):
    out = bytearray()
    at = 8
    while at + 12 <= len(blob):
        length, kind = struct.unpack(">I4s", blob[at:at + 8])
        if kind == b"IDAT":
            out += blob[at + 8:at + 8 + length]
        at += 12 + length
    return bytes(out)


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    n = 0
    for path in sys.argv[2:]:
        with open(path, "rb") as f:
            data = image_data(f.read())
        if data:
            with open(os.path.join(out_dir, f"idat-{n:04d}"), "wb") as f:
                f.write(struct.pack("<I", n * 2654435761 & 0xFFFFFFFF) + data)
            n += 1
    # A stream that runs on and on: many small fully flushed blocks.
    co = zlib.compressobj(6)
    body = b"".join(co.compress(bytes([i % 7]) * 300) + co.flush(zlib.Z_FULL_FLUSH) for i in range(40))
    for i, hexs in enumerate(EDGES + [(body + co.flush()).hex()]):
        with open(os.path.join(out_dir, f"edge-{i:02d}"), "wb") as f:
            f.write(struct.pack("<I", i * 40503) + bytes.fromhex(hexs))


if __name__ == "__main__":
    main()
