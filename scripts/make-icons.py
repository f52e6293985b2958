#!/usr/bin/env python3
"""Draws the panel's 61 fixed tray and menu icons as SVG, in a light and a dark variant, and the
program's own icon.

Every glyph lives on a 16x16 grid with 1.4-unit strokes and round joins, so the set looks the
same at 16 px and stays crisp when Qt renders it at 32 px on a 200% screen. The light variant
is for light menus (dark ink), the dark variant for dark skins (light ink); accents keep their
hue in both. Run it after changing a glyph; the output is committed.

    python3 scripts/make-icons.py
"""
import os

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "src", "ui", "tray", "icons")

PALETTES = {
    "light": {"ink": "#37404f", "paper": "#ffffff", "green": "#2e9e55", "amber": "#d98a00",
              "red": "#d23c3c", "blue": "#2f6fd0", "violet": "#7a4fc4", "teal": "#178a8a",
              "pink": "#d04a87", "soft": "#dfe5ee"},
    "dark": {"ink": "#e4e8ef", "paper": "#2b2f36", "green": "#5fd08a", "amber": "#f2b642",
             "red": "#f07070", "blue": "#6fa3f0", "violet": "#b08cf0", "teal": "#4cc4c4",
             "pink": "#f07aae", "soft": "#464c57"},
}


def line(c, d):
    return f'<path d="{d}" fill="none" stroke="{{{c}}}" stroke-width="1.4" ' \
           f'stroke-linecap="round" stroke-linejoin="round"/>'


def fill(c, d):
    return f'<path d="{d}" fill="{{{c}}}"/>'


def circle(c, cx, cy, r, filled=False):
    if filled:
        return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{{{c}}}"/>'
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="none" stroke="{{{c}}}" stroke-width="1.4"/>'


def rect(c, x, y, w, h, r=1.5, filled=False):
    paint = f'fill="{{{c}}}"' if filled else f'fill="none" stroke="{{{c}}}" stroke-width="1.4"'
    return f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" {paint}/>'


# Shapes shared by several glyphs.
def disc(c):
    return circle(c, 8, 8, 7, filled=True)


def globe(c):
    return circle(c, 8, 8, 6) + line(c, "M2 8h12M8 2c-2.4 3.2-2.4 8.8 0 12M8 2c2.4 3.2 2.4 8.8 0 12")


def folder(c):
    return line(c, "M1.7 4.2v8.3h12.6V5.6H7.6L6.2 3.5H2.4z")


def document(c):
    return line(c, "M3.5 1.7h6l3 3v9.6h-9z M9.5 1.7v3h3")


def cylinder(c):
    return line(c, "M2.8 3.8c0-2.2 10.4-2.2 10.4 0v8.4c0 2.2-10.4 2.2-10.4 0z"
                   "M2.8 3.8c0 2.2 10.4 2.2 10.4 0M2.8 8c0 2.2 10.4 2.2 10.4 0")


def person(c, x=8):
    return circle(c, x, 5, 2.6) + line(c, f"M{x - 5} 14.3c0-3.6 2.2-5 5-5s5 1.4 5 5")


def badge(c):
    return circle(c, 12, 12, 3.4, filled=True)


GLYPHS = {
    0: disc("red") + rect("paper", 5.2, 5.2, 5.6, 5.6, 0.8, filled=True),
    1: disc("amber") + line("paper", "M11.2 6.6a3.4 3.4 0 1 0 .3 2.6M11.6 4v2.8H8.8"),
    2: disc("green") + fill("paper", "M6 4.6v6.8l5.6-3.4z"),
    3: folder("ink") + circle("blue", 11.5, 11, 3.3, filled=True)
       + line("paper", "M9.6 11h3.8M11.5 9.2c-.9 1.2-.9 2.4 0 3.6"),
    4: document("ink") + line("blue", "M5.5 8h5M5.5 10.5h5M5.5 13h3"),
    5: circle("ink", 8, 8, 2.3)
       + line("ink", "M8 1.5v2.2M8 12.3v2.2M1.5 8h2.2M12.3 8h2.2M3.4 3.4 5 5M11 11l1.6 1.6"
                     "M3.4 12.6 5 11M11 5l1.6-1.6"),
    6: circle("blue", 8, 8, 7, filled=True) + fill("paper", "M7.1 6.8h1.8v5.4H7.1z")
       + circle("paper", 8, 4.6, 1.1, filled=True),
    7: line("red", "M8 1.8v5.6M4.6 3.9a5.4 5.4 0 1 0 6.8 0"),
    8: line("ink", "M2 5.2 8 2l6 3.2v6.4L8 14.8 2 11.6zM2 5.2l6 3.3 6-3.3M8 8.5v6.3")
       + line("green", "M11.5 9.2v4.3M9.6 11.6l1.9 1.9 1.9-1.9"),
    9: globe("blue"),
    10: rect("ink", 1.8, 1.8, 5, 5, 1.2) + rect("ink", 9.2, 1.8, 5, 5, 1.2)
        + rect("ink", 1.8, 9.2, 5, 5, 1.2) + rect("violet", 9.2, 9.2, 5, 5, 1.2, filled=True),
    11: folder("ink") + circle("blue", 10.6, 9.5, 2.6),
    12: rect("ink", 1.7, 2.7, 12.6, 10.6, 1.6) + line("ink", "M1.7 5.8h12.6")
        + circle("blue", 3.8, 4.3, 0.6, filled=True) + line("blue", "M4.5 9h7M4.5 11h4.5"),
    13: cylinder("blue") + fill("amber", "M10 10.2l3.6-2 .4 4.2z"),
    14: cylinder("green") + line("amber", "M9.8 8.4 8 11h2.2l-1.6 2.6"),
    15: cylinder("teal") + circle("amber", 11.7, 11.4, 1.6, filled=True),
    16: rect("violet", 1.8, 1.8, 12.4, 12.4, 2.4, filled=True) + fill("paper", "M7.1 6.8h1.8v5.4H7.1z")
        + circle("paper", 8, 4.6, 1.1, filled=True),
    17: line("ink", "M2 4h12M2 8h12M2 12h12") + circle("blue", 5, 4, 1.6, filled=True)
        + circle("blue", 10.5, 8, 1.6, filled=True) + circle("blue", 6.5, 12, 1.6, filled=True),
    18: document("ink") + line("teal", "M6.4 8 5 9.6l1.4 1.6M9.6 8 11 9.6l-1.4 1.6"),
    19: line("ink", "M1.8 14.2h12.4") + rect("blue", 2.6, 8.5, 2.4, 5, 0.5, filled=True)
        + rect("amber", 6.8, 4.5, 2.4, 9, 0.5, filled=True)
        + rect("green", 11, 2, 2.4, 11.5, 0.5, filled=True),
    20: circle("amber", 5, 8, 3) + line("amber", "M8 8h6.3M12.3 8v2.5M14.3 8v2"),
    21: globe("blue") + circle("blue", 8, 8, 1.2, filled=True),
    22: circle("blue", 8, 8, 6.3) + line("blue", "M8 7v4.6") + circle("blue", 8, 4.8, 1, filled=True),
    23: rect("ink", 3, 7, 10, 7.3, 1.4) + line("ink", "M5.3 7V5a2.7 2.7 0 0 1 5.4 0v2")
        + circle("amber", 8, 10.6, 1.1, filled=True),
    24: cylinder("violet") + circle("blue", 11.8, 11.6, 2.2, filled=True),
    25: cylinder("violet") + rect("blue", 8.6, 8.8, 6, 5.4, 1, filled=True),
    26: line("ink", "M2 5.2h9.4M9 2.8l2.4 2.4L9 7.6") + line("teal", "M14 10.8H4.6M7 8.4l-2.4 2.4L7 13.2"),
    27: rect("ink", 3.2, 3.2, 9.6, 9.6, 1.2) + rect("teal", 5.6, 5.6, 4.8, 4.8, 0.6, filled=True)
        + line("ink", "M6 1.2v2M10 1.2v2M6 12.8v2M10 12.8v2M1.2 6h2M1.2 10h2M12.8 6h2M12.8 10h2"),
    28: line("ink", "M10.6 1.9a3.4 3.4 0 0 0-3.5 4.6l-5 5a1.3 1.3 0 0 0 1.9 1.9l5-5"
                    "a3.4 3.4 0 0 0 4.6-3.5l-2.1 2.1-1.9-.5-.5-1.9z"),
    29: person("ink", 6) + circle("violet", 11.6, 4.6, 2.1, filled=True)
        + line("violet", "M11 8.5c2.4 0 3.6 1.3 3.6 4"),
    30: person("ink"),
    31: person("green") + badge("green") + line("paper", "M10.6 12 11.6 13l1.8-2"),
    32: line("amber", "M8 1.8 9.9 5.8l4.3.5-3.2 2.9.9 4.3L8 11.4l-3.9 2.1.9-4.3-3.2-2.9 4.3-.5z"),
    33: folder("amber"),
    34: line("blue", "M6.8 9.2a2.8 2.8 0 0 0 4 0l2.3-2.3a2.8 2.8 0 0 0-4-4L8 4"
                     "M9.2 6.8a2.8 2.8 0 0 0-4 0L2.9 9.1a2.8 2.8 0 0 0 4 4L8 12"),
    35: line("ink", "M6.5 3.5h7.5M6.5 8h7.5M6.5 12.5h7.5")
        + line("green", "M1.8 3.4l1 1 1.8-2M1.8 7.9l1 1 1.8-2M1.8 12.4l1 1 1.8-2"),
    36: rect("ink", 1.8, 2.8, 12.4, 11.4, 1.4) + line("ink", "M1.8 6.2h12.4M5 1.5v2.6M11 1.5v2.6")
        + rect("red", 9, 9, 3, 3, 0.5, filled=True),
    37: fill("pink", "M8 14.2 2.5 8.6A3.3 3.3 0 0 1 8 4.4a3.3 3.3 0 0 1 5.5 4.2z"),
    38: rect("ink", 1.6, 3.2, 12.8, 9.6, 1.4) + line("blue", "M2.2 4.2 8 8.6l5.8-4.4"),
    39: line("blue", "M4.4 12.6a3 3 0 0 1-.3-6 4.2 4.2 0 0 1 8.1 1.2 2.4 2.4 0 0 1-.2 4.8z"),
    40: circle("ink", 8, 8, 6.3) + line("blue", "M8 4.2V8l2.6 1.7"),
    41: rect("ink", 1.5, 2.2, 13, 8.8, 1.3) + line("ink", "M8 11v2.6M4.8 14h6.4")
        + rect("blue", 3.6, 4.3, 8.8, 4.6, 0.6, filled=True),
    42: line("ink", "M4.2 6V1.8h7.6V6M4.2 11.5H2.2V6.2h11.6v5.3h-2")
        + rect("ink", 4.2, 9.2, 7.6, 5, 0.5) + circle("green", 11.5, 8, 0.7, filled=True),
    43: circle("ink", 6.6, 6.6, 4.3) + line("blue", "M9.8 9.8l4.4 4.4"),
    44: line("ink", "M2.2 4h11.6M6 4V2.2h4V4M3.6 4l.8 10.2h7.2L12.4 4")
        + line("red", "M6.6 6.8v4.8M9.4 6.8v4.8"),
    45: line("teal", "M13 6.5A5.2 5.2 0 0 0 3.2 5.2M3 9.5a5.2 5.2 0 0 0 9.8 1.3"
                     "M3.2 1.8v3.4h3.4M12.8 14.2v-3.4H9.4"),
    46: line("ink", "M2 11v3.2h12V11") + line("blue", "M8 1.8v8.4M4.6 7 8 10.4 11.4 7"),
    47: folder("ink") + rect("violet", 8.6, 8, 2.4, 2.4, 0.4, filled=True)
        + rect("violet", 11.6, 8, 2.4, 2.4, 0.4, filled=True)
        + rect("violet", 8.6, 11, 2.4, 2.4, 0.4, filled=True),
    48: line("green", "M3 13.5c0-6.5 4-10.5 10.5-11 .3 6.8-3.6 10.8-10.5 11zM3 13.5 9.5 7"),
    49: line("green", "M3 13.5c0-6.5 4-10.5 10.5-11 .3 6.8-3.6 10.8-10.5 11zM3 13.5 9.5 7")
        + circle("green", 11, 5, 0.9, filled=True),
    50: rect("ink", 1.5, 2.3, 13, 11.4, 1.6) + line("green", "M4.2 6.2 6.8 8.4l-2.6 2.2M8.4 11h3.6"),
    51: rect("ink", 1.5, 2.3, 13, 11.4, 1.6, filled=True)
        + line("green", "M4.2 6.2 6.8 8.4l-2.6 2.2M8.4 11h3.6"),
    52: line("ink", "M2 11v3.2h12V11") + line("green", "M8 10.2V1.8M4.6 5.2 8 1.8l3.4 3.4"),
    53: circle("green", 8, 8, 6.3) + line("green", "M8 4.8v6.4M4.8 8h6.4"),
    54: circle("red", 8, 8, 6.3) + line("red", "M4.8 8h6.4"),
    55: circle("green", 8, 8, 7, filled=True) + line("paper", "M4.8 8.2 7 10.4l4.2-4.6"),
    56: circle("red", 8, 8, 7, filled=True) + line("paper", "M5.5 5.5l5 5M10.5 5.5l-5 5"),
    57: line("amber", "M8 1.8 14.6 13.6H1.4z") + line("amber", "M8 6.2v3.6")
        + circle("amber", 8, 11.7, 0.8, filled=True),
    58: line("ink", "M3.6 11.5V7.2a4.4 4.4 0 0 1 8.8 0v4.3l1.4 1.3H2.2z")
        + line("amber", "M6.6 14.3h2.8"),
    59: line("ink", "M1.8 7.8 8 2.2l6.2 5.6M3.6 6.4v7.8h8.8V6.4")
        + rect("blue", 6.6, 9.8, 2.8, 4.4, 0.4, filled=True),
    60: line("red", "M8 1.8 14 4.8 8 7.8 2 4.8zM2 8l6 3 6-3M2 11.2l6 3 6-3"),
}


# The program's own icon (its windows, the about box): a "V" over a server's front, one variant.
APP_ICON = ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
            '<rect x="1" y="1" width="30" height="30" rx="7" fill="#2f6fd0"/>'
            '<rect x="5" y="21" width="22" height="6" rx="2" fill="#1d4f9e"/>'
            '<circle cx="9" cy="24" r="1.3" fill="#7fe0a0"/>'
            '<path d="M7 5h5l4 11.5L20 5h5l-6.6 15h-4.8z" fill="#ffffff"/></svg>\n')


def main():
    assert sorted(GLYPHS) == list(range(61)), "every index 0..60 needs a glyph"
    with open(os.path.join(OUT, "app.svg"), "w") as out:
        out.write(APP_ICON)
    names = ["app.svg"]
    for variant, palette in PALETTES.items():
        folder_path = os.path.join(OUT, variant)
        os.makedirs(folder_path, exist_ok=True)
        for index, body in GLYPHS.items():
            svg = ('<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" '
                   f'viewBox="0 0 16 16">{body.format(**palette)}</svg>\n')
            name = f"{variant}/{index:02d}.svg"
            with open(os.path.join(OUT, name), "w") as out:
                out.write(svg)
            names.append(name)
    with open(os.path.join(OUT, "..", "icons.qrc"), "w") as qrc:
        qrc.write('<!DOCTYPE RCC>\n<RCC version="1.0">\n  <qresource prefix="/icons">\n')
        for name in names:
            qrc.write(f'    <file alias="{name}">icons/{name}</file>\n')
        qrc.write("  </qresource>\n</RCC>\n")


if __name__ == "__main__":
    main()
