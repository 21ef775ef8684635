"""PNG chunks read straight from the file: the header's fields, the colour chunks and the text chunks."""
import struct
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
COLOUR_TYPES = {0: "grey", 2: "rgb", 3: "palette", 4: "grey+alpha", 6: "rgba"}


def chunks(path):
    """Every chunk as (type, body) in file order; checks the signature, each CRC and that IEND ends the file."""
    data = open(path, "rb").read()
    assert data.startswith(SIGNATURE), "%s is not a PNG file" % path
    out = []
    at = len(SIGNATURE)
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        (crc,) = struct.unpack(">I", data[at + 8 + length:at + 12 + length])
        assert crc == zlib.crc32(kind + body), "bad CRC in the %s chunk of %s" % (kind, path)
        out.append((kind.decode("ascii"), body))
        at += 12 + length
    assert out and out[-1][0] == "IEND" and at == len(data)
    return out


def chunks_without_text(path, *keywords):
    """The chunks but the tEXt chunks of these keywords: what pictures that differ only in those entries share."""
    names = {keyword.encode("latin-1") + b"\0" for keyword in keywords}
    return [(kind, body) for kind, body in chunks(path)
            if not (kind == "tEXt" and any(body.startswith(name) for name in names))]


def header(path):
    """'W H DEPTH COLOURTYPE' from IHDR, as "256 256 8 rgb"."""
    body = dict(chunks(path))["IHDR"]
    width, height, depth, colour = struct.unpack(">IIBB", body[:10])
    return "%d %d %d %s" % (width, height, depth, COLOUR_TYPES[colour])


def text(path):
    """The tEXt chunks as an ordered list of (keyword, text), both decoded from Latin-1."""
    entries = []
    for kind, body in chunks(path):
        if kind == "tEXt":
            keyword, _, value = body.partition(b"\0")
            entries.append((keyword.decode("latin-1"), value.decode("latin-1")))
    return entries


def colour_chunks(path):
    """The colour chunks before the pixels: {'gAMA': gamma × 100000, 'sRGB': intent, 'cHRM': 8 values, ...}."""
    found = {}
    for kind, body in chunks(path):
        if kind == "IDAT":
            break
        if kind == "gAMA":
            found[kind] = struct.unpack(">I", body)[0]
        elif kind == "sRGB":
            found[kind] = body[0]
        elif kind == "cHRM":
            found[kind] = struct.unpack(">8I", body)
        elif kind in ("iCCP", "sBIT"):
            found[kind] = body
    return found
