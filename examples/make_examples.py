#!/usr/bin/env python3
"""Writes the example documents next to this script.

    text.pdf      two A4 pages of Helvetica text at sizes from 6 to 28 pt
    gradient.pdf  A4: a smooth grey gradient, an 11-step grey wedge and three
                  primary colour patches (for checking the channel order)
    photo.pdf     A4: a photo-like synthetic image (smooth colour blobs) as a
                  Flate-compressed RGB image XObject
    drawing.pdf   A4 vector drawing: a red heading over black text, a 45-degree
                  hatch as a tiling pattern of 2-pixel squares in 16-pixel cells,
                  filled and even-odd shapes with curves, lines of several
                  widths, caps and dashes, a circular clip over stripes and a
                  small stencil mask
    mixed.pdf     A4 portrait, Letter portrait, A4 landscape (wide MediaBox),
                  Letter landscape (tall MediaBox turned by /Rotate 90)
    image.png     240 x 120 RGB at 300 dpi (pHYs): colour bars over a grey ramp
    image.pbm     64 x 32 binary PBM without a resolution
    stamp.png     600 x 300 grey picture at 600 dpi: a black frame 24 pixels
                  wide around white, with a black block in the middle (an
                  image watermark)

With --dense PAGES OUT.pdf it writes only OUT.pdf: PAGES A4 pages of dense
10 pt text, the load of the printing benchmark (not committed).

Standard library only, and the output is the same on every run (no dates, no
randomness), so the committed files only change when this script does.
tests/engine repeats the gradient.pdf geometry below; change both together.
"""

import math
import struct
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent

MM = 72 / 25.4
A4 = (595.276, 841.890)
LETTER = (612.0, 792.0)

# gradient.pdf geometry in points, origin bottom left (the tests use these).
GRADIENT_BOX = (56.693, 566.929, 481.890, 141.732)   # x, y, width, height: black at left, white at right
PATCH_BOXES = {                                        # x, y, width, height
    "red": (56.693, 226.772, 141.732, 85.039),
    "green": (226.772, 226.772, 141.732, 85.039),
    "blue": (396.850, 226.772, 141.732, 85.039),
}

# Advance widths of Helvetica in 1/1000 em for the printable ASCII characters,
# used only to wrap and centre lines.
HELVETICA_WIDTHS = dict(zip(
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~",
    [278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,
     556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,
     1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778,
     667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,
     333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,
     556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584]))


def text_width(text, size):
    return sum(HELVETICA_WIDTHS.get(c, 556) for c in text) * size / 1000


def pdf_string(text):
    return "(" + text.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)") + ")"


def fmt(*numbers):
    return " ".join(f"{n:.3f}".rstrip("0").rstrip(".") for n in numbers)


class Pdf:
    """Objects numbered from 1 in the order added; save() writes the xref."""

    def __init__(self):
        self.bodies = []

    def reserve(self):
        self.bodies.append(None)
        return len(self.bodies)

    def set(self, number, body):
        self.bodies[number - 1] = body.encode("latin-1") if isinstance(body, str) else body

    def add(self, body):
        number = self.reserve()
        self.set(number, body)
        return number

    def add_stream(self, entries, data, compress=True):
        if compress:
            data = zlib.compress(data, 9)
            entries += " /Filter /FlateDecode"
        return self.add(f"<< {entries} /Length {len(data)} >>\nstream\n".encode("latin-1")
                        + data + b"\nendstream")

    def save(self, path, root):
        out = bytearray(b"%PDF-1.4\n%\xe2\xe3\xcf\xd3\n")
        offsets = []
        for number, body in enumerate(self.bodies, start=1):
            offsets.append(len(out))
            out += f"{number} 0 obj\n".encode() + body + b"\nendobj\n"
        xref = len(out)
        out += f"xref\n0 {len(self.bodies) + 1}\n0000000000 65535 f \n".encode()
        for offset in offsets:
            out += f"{offset:010d} 00000 n \n".encode()
        out += (f"trailer\n<< /Size {len(self.bodies) + 1} /Root {root} 0 R >>\n"
                f"startxref\n{xref}\n%%EOF\n").encode()
        path.write_bytes(out)


class Document:
    """Pages with Helvetica (F1) and Helvetica-Bold (F2) available."""

    def __init__(self):
        self.pdf = Pdf()
        self.catalog = self.pdf.reserve()
        self.pages = self.pdf.reserve()
        regular = self.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica "
                               "/Encoding /WinAnsiEncoding >>")
        bold = self.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold "
                            "/Encoding /WinAnsiEncoding >>")
        self.fonts = f"/Font << /F1 {regular} 0 R /F2 {bold} 0 R >>"
        self.kids = []

    def add_page(self, size, content, xobjects="", rotate=0):
        stream = self.pdf.add_stream("", content.encode("latin-1"))
        resources = f"<< {self.fonts} {xobjects} >>"
        extra = f" /Rotate {rotate}" if rotate else ""
        self.kids.append(self.pdf.add(
            f"<< /Type /Page /Parent {self.pages} 0 R /MediaBox [0 0 {fmt(*size)}]"
            f" /Resources {resources} /Contents {stream} 0 R{extra} >>"))

    def save(self, name):
        kids = " ".join(f"{k} 0 R" for k in self.kids)
        self.pdf.set(self.pages, f"<< /Type /Pages /Kids [{kids}] /Count {len(self.kids)} >>")
        self.pdf.set(self.catalog, f"<< /Type /Catalog /Pages {self.pages} 0 R >>")
        self.pdf.save(HERE / name, self.catalog)


def text(x, y, size, string, bold=False):
    return f"BT /{'F2' if bold else 'F1'} {fmt(size)} Tf {fmt(x, y)} Td {pdf_string(string)} Tj ET\n"


def centred(width, y, size, string, bold=False):
    return text((width - text_width(string, size)) / 2, y, size, string, bold)


def wrap(paragraph, size, width):
    lines, line = [], ""
    for word in paragraph.split():
        candidate = f"{line} {word}" if line else word
        if line and text_width(candidate, size) > width:
            lines.append(line)
            candidate = word
        line = candidate
    return lines + [line] if line else lines


PROSE = [
    "A host-based printer leaves the page description to the computer: the host turns every "
    "page into dots at the printer's resolution and sends the finished bitmap, compressed, "
    "down the cable. The printer itself only moves paper and toner.",
    "To keep memory low the page is drawn in bands, a few hundred lines at a time. Each band "
    "is rendered, converted to the printer's format, compressed and written out before the "
    "next band is started, so a letter-sized page at 600 dots per inch never has to exist "
    "as one block of memory.",
    "Text is the common case and deserves the fast path: black glyphs on white paper need no "
    "colour conversion and no halftoning, only a clean one-bit raster with sharp edges.",
    "Photographs and grey fills take the slower road through a continuous-tone buffer, where "
    "the driver chooses the halftone screen that suits the engine and the toner.",
]


def make_text():
    doc = Document()
    width, height = A4
    margin = 20 * MM
    column = width - 2 * margin

    content = centred(width, height - margin - 28, 28, "Printing in Bands", bold=True)
    y = height - margin - 70
    for size in (14, 12, 11, 10, 9, 8):
        content += text(margin, y, size, f"{size} point Helvetica", bold=True)
        y -= size * 1.6
        for paragraph in PROSE[:2] if size >= 10 else PROSE[2:]:
            for line in wrap(paragraph, size, column):
                content += text(margin, y, size, line)
                y -= size * 1.25
            y -= size * 0.5
        y -= size
    doc.add_page(A4, content)

    content = text(margin, height - margin - 18, 18, "Sizes from 6 to 28 point", bold=True)
    y = height - margin - 60
    for size in (6, 7, 8, 10, 12, 16, 20, 24, 28):
        sample = f"{size} pt: The quick brown fox jumps over the lazy dog"
        content += text(margin, y, size, wrap(sample, size, column)[0])
        y -= size * 1.5 + 6
    y -= 10
    content += text(margin, y, 12, "Digits and punctuation", bold=True)
    y -= 20
    for line in ("0123456789 +-*/=<>  ( ) [ ] { }  @ # $ % &", "\"quotes\", 'apostrophes'; colons: and periods."):
        content += text(margin, y, 12, line)
        y -= 16
    y -= 10
    content += text(margin, y, 12, "Fine print", bold=True)
    y -= 14
    for line in wrap(" ".join(PROSE), 6, column):
        content += text(margin, y, 6, line)
        y -= 7.5
    doc.add_page(A4, content)
    doc.save("text.pdf")


def make_dense_text(path, pages):
    """pages A4 pages filled edge to edge with 10 pt prose: the benchmark's load."""
    doc = Document()
    width, height = A4
    margin = 15 * MM
    column = width - 2 * margin
    words = " ".join(PROSE)
    for number in range(1, pages + 1):
        content = text(margin, height - margin - 14, 14, f"Benchmark page {number}", bold=True)
        y = height - margin - 40
        while y > margin:
            for line in wrap(words, 10, column):
                if y <= margin:
                    break
                content += text(margin, y, 10, line)
                y -= 12.5
        doc.add_page(A4, content)
    doc.save(Path(path).resolve())  # an absolute path leaves HERE out


def make_gradient():
    doc = Document()
    width, height = A4
    margin = 20 * MM
    gx, gy, gw, gh = GRADIENT_BOX
    shading = doc.pdf.add(
        f"<< /ShadingType 2 /ColorSpace /DeviceGray /Coords [{fmt(gx, 0, gx + gw, 0)}]"
        " /Function << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> /Extend [false false] >>")

    content = text(margin, height - margin - 20, 20, "Grey gradient", bold=True)
    content += text(gx, gy + gh + 10, 10, "Black to white, a smooth axial shading")
    content += f"q {fmt(gx, gy, gw, gh)} re W n /Sh1 sh Q\n"
    content += f"0 G 0.5 w {fmt(gx, gy, gw, gh)} re S\n"

    steps = 11
    step_width = gw / steps
    wedge_y = gy - 180
    content += text(gx, wedge_y + 90, 10, "Eleven steps, 0 % to 100 % white")
    for i in range(steps):
        level = i / (steps - 1)
        content += f"{fmt(level)} g {fmt(gx + i * step_width, wedge_y, step_width, 80)} re f\n"
        content += "0 g\n" + text(gx + i * step_width + 4, wedge_y - 12, 8, f"{i * 10}%")

    red_x, red_y, _, red_h = PATCH_BOXES["red"]
    content += text(red_x, red_y + red_h + 10, 10, "Primary colours (channel order checks)")
    for name, rgb in (("red", "1 0 0"), ("green", "0 1 0"), ("blue", "0 0 1")):
        x, y, w, h = PATCH_BOXES[name]
        content += f"{rgb} rg {fmt(x, y, w, h)} re f\n0 g\n" + text(x, y - 14, 10, name)
    doc.add_page(A4, content, xobjects=f"/Shading << /Sh1 {shading} 0 R >>")
    doc.save("gradient.pdf")


def photo_pixels(w, h):
    """A sky-to-ground backdrop with soft coloured blobs: smooth like a photo."""
    blobs = [  # centre x, centre y, radius (fractions of the width), colour
        (0.25, 0.35, 0.18, (230, 80, 40)),
        (0.70, 0.30, 0.22, (250, 200, 60)),
        (0.50, 0.70, 0.25, (40, 140, 70)),
        (0.85, 0.75, 0.15, (70, 60, 180)),
        (0.10, 0.80, 0.12, (200, 60, 160)),
    ]
    rows = []
    for j in range(h):
        v = j / (h - 1)
        row = bytearray()
        for i in range(w):
            u = i / (w - 1)
            r, g, b = 120 + 100 * (1 - v), 170 + 60 * (1 - v), 235 - 90 * v  # backdrop
            for cx, cy, radius, (br, bg, bb) in blobs:
                dx, dy = u - cx, (v - cy) * h / w
                weight = math.exp(-(dx * dx + dy * dy) / (radius * radius))
                r += (br - r) * weight
                g += (bg - g) * weight
                b += (bb - b) * weight
            row += bytes((int(r), int(g), int(b)))
        rows.append(bytes(row))
    return rows


def png_predicted(rows, bytes_per_pixel):
    """Rows with the PNG 'Sub' filter, so Flate sees small differences."""
    out = bytearray()
    for row in rows:
        out.append(1)
        out += bytes(row[i] if i < bytes_per_pixel else (row[i] - row[i - bytes_per_pixel]) & 0xFF
                     for i in range(len(row)))
    return bytes(out)


# drawing.pdf geometry in points, origin bottom left (the tests use these).
DRAWING_RED_TEXT = (56.693, 760.0, 28)   # x, baseline y, size of the red heading
DRAWING_HATCH_BOX = (56.693, 480.0, 200.0, 120.0)   # x, y, width, height
HATCH_PIXEL = 72 / 600                    # one pixel at 600 dpi
HATCH_CELL = 16 * HATCH_PIXEL


def make_drawing():
    doc = Document()
    width, height = A4
    hx, hy, hw, hh = DRAWING_HATCH_BOX
    c = HATCH_CELL
    # An uncoloured 45-degree hatch of 2-pixel squares in a 16-pixel cell, the
    # cells moved up to a whole pixel row of a 600-dpi page (the page is not
    # a whole number of pixels high).
    p = HATCH_PIXEL
    squares = " ".join(f"{fmt(2 * i * p, 2 * i * p, 2 * p, 2 * p)} re" for i in range(8))
    shift = (height * 600 / 72 % 2) * p
    hatch = doc.pdf.add_stream(
        f"/Type /Pattern /PatternType 1 /PaintType 2 /TilingType 1 /BBox [0 0 {fmt(c, c)}]"
        f" /XStep {fmt(c)} /YStep {fmt(c)} /Matrix [1 0 0 1 0 {shift:.5f}] /Resources << >>",
        f"{squares} f".encode("latin-1"), compress=False)
    stencil_rows = [0b11110000, 0b11100001, 0b11000011, 0b10000111,
                    0b00001111, 0b00011110, 0b00111100, 0b01111000]
    stencil = doc.pdf.add_stream(
        "/Type /XObject /Subtype /Image /Width 8 /Height 8 /ImageMask true /BitsPerComponent 1",
        bytes(stencil_rows), compress=False)

    rx, ry, rs = DRAWING_RED_TEXT
    content = f"1 0 0 rg\n" + text(rx, ry, rs, "Red heading", bold=True) + "0 g\n"
    y = ry - 30
    for line in ("Black body text under the red heading, drawn glyph by glyph.",
                 "Shapes, lines, a hatch, a clip and a stencil follow."):
        content += text(rx, y, 11, line)
        y -= 14
    # The hatch: the box filled through the pattern, outlined in black.
    content += f"/Pattern cs /P1 scn {fmt(hx, hy, hw, hh)} re f\n"
    content += f"0 G 1 w {fmt(hx, hy, hw, hh)} re S\n"
    # A disc of four curves and an even-odd star.
    cx, cy, r, k = 400, 540, 60, 0.5523
    content += (f"0 g {fmt(cx + r, cy)} m {fmt(cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r)} c "
                f"{fmt(cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy)} c "
                f"{fmt(cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r)} c "
                f"{fmt(cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy)} c f\n")
    star = [(480 + 50 * math.sin(i * 4 * math.pi / 5), 380 + 50 * math.cos(i * 4 * math.pi / 5))
            for i in range(5)]
    content += f"{fmt(*star[0])} m " + " ".join(f"{fmt(*p)} l" for p in star[1:]) + " h f*\n"
    # Lines: widths, then caps and dashes.
    for i, w in enumerate((0, 0.5, 1, 2, 4)):
        yy = 420 - 16 * i
        content += f"{fmt(w)} w {fmt(56.693, yy)} m {fmt(256.693, yy)} l S\n"
    content += f"3 w 1 J [] 0 d {fmt(56.693, 320)} m {fmt(256.693, 320)} l S\n"
    content += f"1 w 0 J [6 3] 0 d {fmt(56.693, 300)} m {fmt(256.693, 300)} l S [] 0 d\n"
    # Stripes seen through a circular clip.
    cx, cy, r = 400, 250, 60
    content += (f"q {fmt(cx + r, cy)} m {fmt(cx + r, cy + k * r, cx + k * r, cy + r, cx, cy + r)} c "
                f"{fmt(cx - k * r, cy + r, cx - r, cy + k * r, cx - r, cy)} c "
                f"{fmt(cx - r, cy - k * r, cx - k * r, cy - r, cx, cy - r)} c "
                f"{fmt(cx + k * r, cy - r, cx + r, cy - k * r, cx + r, cy)} c W n\n")
    for i in range(8):
        content += f"{fmt(cx - r, cy - r + 16 * i, 2 * r, 8)} re f\n"
    content += "Q\n"
    # The stencil, painted black over two inches.
    content += f"q 0 g 144 0 0 72 {fmt(56.693, 150)} cm /Im1 Do Q\n"
    doc.add_page(A4, content, xobjects=f"/Pattern << /P1 {hatch} 0 R >> /XObject << /Im1 {stencil} 0 R >>")
    doc.save("drawing.pdf")


def make_photo():
    doc = Document()
    width, height = A4
    w, h = 480, 360
    image = doc.pdf.add_stream(
        f"/Type /XObject /Subtype /Image /Width {w} /Height {h} /ColorSpace /DeviceRGB"
        f" /BitsPerComponent 8 /DecodeParms << /Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns {w} >>",
        png_predicted(photo_pixels(w, h), 3))
    shown_w = width - 40 * MM
    shown_h = shown_w * h / w
    x, y = 20 * MM, height - 20 * MM - 40 - shown_h
    content = text(20 * MM, height - 20 * MM - 20, 20, "Photo", bold=True)
    content += f"q {fmt(shown_w, 0, 0, shown_h, x, y)} cm /Im1 Do Q\n"
    content += text(x, y - 16, 10, f"Synthetic {w} x {h} RGB image, Flate with PNG predictors, no DCT")
    doc.add_page(A4, content, xobjects=f"/XObject << /Im1 {image} 0 R >>")
    doc.save("photo.pdf")


def make_mixed():
    doc = Document()
    pages = [  # label, MediaBox size, /Rotate
        ("A4 portrait", A4, 0),
        ("Letter portrait", LETTER, 0),
        ("A4 landscape", (A4[1], A4[0]), 0),
        ("Letter landscape", LETTER, 90),
    ]
    for number, (label, (w, h), rotate) in enumerate(pages, start=1):
        # Draw in the coordinates of the page as shown; a turned page maps
        # them back onto its MediaBox.
        shown_w, shown_h = (h, w) if rotate == 90 else (w, h)
        content = f"0 1 -1 0 {fmt(w)} 0 cm\n" if rotate == 90 else ""
        inset = 10 * MM
        content += f"1 w {fmt(inset, inset, shown_w - 2 * inset, shown_h - 2 * inset)} re S\n"
        content += centred(shown_w, shown_h / 2 + 20, 36, label, bold=True)
        detail = f"shown {fmt(shown_w)} x {fmt(shown_h)} pt; MediaBox {fmt(w)} x {fmt(h)} pt"
        if rotate:
            detail += f", /Rotate {rotate}"
        content += centred(shown_w, shown_h / 2 - 20, 14, detail)
        content += centred(shown_w, inset + 14, 12, f"page {number} of {len(pages)}")
        content += centred(shown_w, shown_h - inset - 26, 12, "top")
        doc.add_page((w, h), content, rotate=rotate)
    doc.save("mixed.pdf")


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def make_png():
    w, h = 240, 120
    bars = [(255, 0, 0), (0, 255, 0), (0, 0, 255)]
    rows = []
    for j in range(h):
        if j < h // 2:
            row = b"".join(bytes(bars[i * 3 // w]) for i in range(w))
        else:
            row = b"".join(bytes((i * 255 // (w - 1),) * 3) for i in range(w))
        rows.append(row)
    pixels_per_metre = round(300 / 0.0254)
    data = (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
            + png_chunk(b"pHYs", struct.pack(">IIB", pixels_per_metre, pixels_per_metre, 1))
            + png_chunk(b"IDAT", zlib.compress(png_predicted(rows, 3), 9))
            + png_chunk(b"IEND", b""))
    (HERE / "image.png").write_bytes(data)


def make_stamp():
    w, h, frame = 600, 300, 24
    rows = []
    for j in range(h):
        row = bytearray(255 for _ in range(w))
        for i in range(w):
            edge = i < frame or i >= w - frame or j < frame or j >= h - frame
            middle = w // 3 <= i < 2 * w // 3 and h // 3 <= j < 2 * h // 3
            if edge or middle:
                row[i] = 0
        rows.append(bytes(row))
    pixels_per_metre = round(600 / 0.0254)
    data = (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 0, 0, 0, 0))
            + png_chunk(b"pHYs", struct.pack(">IIB", pixels_per_metre, pixels_per_metre, 1))
            + png_chunk(b"IDAT", zlib.compress(png_predicted(rows, 1), 9))
            + png_chunk(b"IEND", b""))
    (HERE / "stamp.png").write_bytes(data)


def make_pbm():
    w, h = 64, 32
    rows = []
    for j in range(h):
        bits = [(i // 8 + j // 8) % 2 if j < 16 else int(i == j or i == w - 1 - j) for i in range(w)]
        rows.append(bytes(int("".join(map(str, bits[k:k + 8])), 2) for k in range(0, w, 8)))
    (HERE / "image.pbm").write_bytes(f"P4\n# checkerboard over a cross\n{w} {h}\n".encode() + b"".join(rows))


if __name__ == "__main__":
    import sys
    if len(sys.argv) == 4 and sys.argv[1] == "--dense":
        make_dense_text(sys.argv[3], int(sys.argv[2]))
        sys.exit(0)
    if len(sys.argv) != 1:
        sys.exit("usage: make_examples.py [--dense PAGES OUT.pdf]")
    make_text()
    make_gradient()
    make_drawing()
    make_photo()
    make_mixed()
    make_png()
    make_pbm()
    make_stamp()
