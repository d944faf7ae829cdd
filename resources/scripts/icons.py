"""The SVG icons of the user interface.

Every icon is a plain drawing in pure white (#FFFFFF) on its view box, so the views can recolour it
by replacing white. The emblem and the logo keep their own colours; the two freeze icons carry the
snowflake colours the synthesizer's editor expects.
"""

import math

WHITE = "#FFFFFF"


def num(value):
    """Short decimal text of a coordinate."""
    text = f"{value:.3f}".rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


def svg(width, height, body):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f'<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 {num(width)} {num(height)}" '
        f'width="{num(width)}" height="{num(height)}">\n'
        + "".join(f"  {element}\n" for element in body)
        + "</svg>\n"
    )


def stroke(d, width, colour=WHITE, cap="round", join="round"):
    return (
        f'<path d="{d}" fill="none" stroke="{colour}" stroke-width="{num(width)}" '
        f'stroke-linecap="{cap}" stroke-linejoin="{join}"/>'
    )


def fill(d, colour=WHITE, even_odd=False):
    rule = ' fill-rule="evenodd"' if even_odd else ""
    return f'<path d="{d}" fill="{colour}"{rule}/>'


def circle(cx, cy, r, colour=WHITE):
    return f'<circle cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}" fill="{colour}"/>'


def ring(cx, cy, r, width, colour=WHITE):
    return (
        f'<circle cx="{num(cx)}" cy="{num(cy)}" r="{num(r)}" fill="none" stroke="{colour}" '
        f'stroke-width="{num(width)}"/>'
    )


def polygon(points):
    return "M" + " L".join(f"{num(x)} {num(y)}" for x, y in points) + " Z"


def circle_path(cx, cy, r):
    """A closed circle as two arcs, for use inside an even-odd path."""
    return (
        f"M{num(cx - r)} {num(cy)} A{num(r)} {num(r)} 0 1 0 {num(cx + r)} {num(cy)} "
        f"A{num(r)} {num(r)} 0 1 0 {num(cx - r)} {num(cy)} Z"
    )


def rotate(points, cx, cy, angle):
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + (x - cx) * c - (y - cy) * s, cy + (x - cx) * s + (y - cy) * c) for x, y in points]


# Mapping kinds: white dots of radius 1.67 on the grid 1.67, 8.33, 15.
def dots(centres):
    return svg(16.67, 16.67, [circle(x, y, 1.67) for x, y in centres])


def power_symbol(cx, cy, r, width):
    """An open circle with a bar through its gap: the sign for switching something on."""
    gap = math.radians(40)
    start = (cx + r * math.sin(gap), cy - r * math.cos(gap))
    end = (cx - r * math.sin(gap), cy - r * math.cos(gap))
    arc = f"M{num(start[0])} {num(start[1])} A{num(r)} {num(r)} 0 1 1 {num(end[0])} {num(end[1])}"
    bar = f"M{num(cx)} {num(cy - r - 1.2)} V{num(cy - 0.6)}"
    return [stroke(arc, width), stroke(bar, width)]


def letter_a(x, y, h, width):
    w = h * 0.8
    return stroke(
        f"M{num(x)} {num(y + h)} L{num(x + w / 2)} {num(y)} L{num(x + w)} {num(y + h)} "
        f"M{num(x + w * 0.2)} {num(y + h * 0.62)} H{num(x + w * 0.8)}",
        width,
    )


def plugin_window(x, y, w, h, width):
    """A window frame with a title bar."""
    return [
        stroke(f"M{num(x)} {num(y)} H{num(x + w)} V{num(y + h)} H{num(x)} Z", width),
        stroke(f"M{num(x)} {num(y + h * 0.28)} H{num(x + w)}", width),
    ]


def gear(cx, cy, outer, inner, hole, teeth):
    points = []
    step = 2 * math.pi / teeth
    for i in range(teeth):
        base = i * step
        for offset, radius in ((-0.30, inner), (-0.17, outer), (0.17, outer), (0.30, inner)):
            angle = base + offset * step * 1.6
            points.append((cx + radius * math.sin(angle), cy - radius * math.cos(angle)))
    return fill(polygon(points) + " " + circle_path(cx, cy, hole), even_odd=True)


def snowflake(cx, cy, length, width):
    """Six arms with a pair of short branches each, as one filled outline per arm."""
    arm = [
        (cx - width / 2, cy),
        (cx - width / 2, cy - length),
        (cx + width / 2, cy - length),
        (cx + width / 2, cy),
    ]
    branch = [
        (cx - width / 2, cy - length * 0.55),
        (cx - width / 2 - length * 0.3, cy - length * 0.85),
        (cx - width / 2 - length * 0.3 + width * 0.7, cy - length * 0.85 - width * 0.7),
        (cx, cy - length * 0.55 - width * 1.4),
        (cx + width / 2 + length * 0.3 - width * 0.7, cy - length * 0.85 - width * 0.7),
        (cx + width / 2 + length * 0.3, cy - length * 0.85),
        (cx + width / 2, cy - length * 0.55),
    ]
    parts = []
    for i in range(6):
        angle = i * math.pi / 3
        parts.append(polygon(rotate(arm, cx, cy, angle)))
        parts.append(polygon(rotate(branch, cx, cy, angle)))
    return " ".join(parts)


def freeze(colour):
    c = 11.91 / 2
    return svg(11.91, 11.91, [ring(c, c, c - 0.25, 0.25), fill(snowflake(c, c, 3.9, 0.7), colour)])


def chevrons(pointing_left):
    """Two thick chevrons: the sidebar folds away (left) or opens (right)."""
    shapes = []
    for x in (3.5, 8.5):
        if pointing_left:
            d = f"M{num(x + 4)} 3 L{num(x)} 8 L{num(x + 4)} 13"
        else:
            d = f"M{num(x)} 3 L{num(x + 4)} 8 L{num(x)} 13"
        shapes.append(stroke(d, 2.2))
    return svg(16, 16, shapes)


def thick_arrow(pointing_left):
    points = [(1.5, 8), (8, 1.5), (8, 5.2), (14.5, 5.2), (14.5, 10.8), (8, 10.8), (8, 14.5)]
    if not pointing_left:
        points = [(16 - x, y) for x, y in points]
    return svg(16, 16, [fill(polygon(points))])


def triangle_button(pointing_up):
    s = 16.7
    if pointing_up:
        points = [(s / 2, 3.2), (14.2, 12.6), (2.5, 12.6)]
    else:
        points = [(s / 2, 13.5), (14.2, 4.1), (2.5, 4.1)]
    return svg(s, s, [ring(s / 2, s / 2, 7.6, 1.1), fill(polygon(points))])


EMBLEM_COLOUR = "#E5E1E1"
LOGO_ACCENT = "#B07655"


def emblem_shapes(x, y, scale, colour):
    """The maker's emblem: an upright ring with a small stone on top."""
    w, h = 10.26 * scale, 16.68 * scale
    cx = x + w / 2
    return [
        f'<ellipse cx="{num(cx)}" cy="{num(y + h * 0.6)}" rx="{num(w * 0.4)}" ry="{num(h * 0.34)}" '
        f'fill="none" stroke="{colour}" stroke-width="{num(1.6 * scale)}"/>',
        fill(
            polygon([(cx, y + 0.3 * scale), (cx + w * 0.24, y + h * 0.13), (cx, y + h * 0.25),
                     (cx - w * 0.24, y + h * 0.13)]),
            colour,
        ),
    ]


def logo():
    """Emblem and the maker's name in stroked capitals."""
    h = 12.4
    shapes = emblem_shapes(0.4, 0.2, 0.72, LOGO_ACCENT)
    top, bottom, mid = 2.2, 10.6, 6.4
    letters = []
    x = 12
    # B
    letters.append(
        f"M{num(x)} {num(top)} V{num(bottom)} H{num(x + 4.5)} A2.1 2.1 0 0 0 {num(x + 4.5)} {num(mid)} "
        f"H{num(x)} M{num(x)} {num(top)} H{num(x + 4.1)} A2.1 2.1 0 0 1 {num(x + 4.1)} {num(mid)}"
    )
    x += 9.5
    # R
    letters.append(
        f"M{num(x)} {num(bottom)} V{num(top)} H{num(x + 4.3)} A2.1 2.1 0 0 1 {num(x + 4.3)} {num(mid)} "
        f"H{num(x)} M{num(x + 3.2)} {num(mid)} L{num(x + 6)} {num(bottom)}"
    )
    x += 10
    # I
    letters.append(f"M{num(x)} {num(top)} V{num(bottom)}")
    x += 4
    # V
    letters.append(f"M{num(x)} {num(top)} L{num(x + 3.4)} {num(bottom)} L{num(x + 6.8)} {num(top)}")
    x += 10.6
    # O
    letters.append(circle_path(x + 4.2, (top + bottom) / 2, 4.2).replace(" Z", ""))
    shapes.append(stroke(" ".join(letters), 1.5, EMBLEM_COLOUR, cap="butt", join="round"))
    wave = []
    x += 12.4
    for i in range(8):
        wave.append(f"M{num(x + i * 4.6)} {num(mid)} q1.15 -3 2.3 0 t2.3 0")
    shapes.append(stroke(" ".join(wave), 1.1, LOGO_ACCENT))
    return svg(96.1, h, shapes)


def load_icon():
    s = 22.63
    folder = "M2.5 6 H8.5 L10.3 8 H20 V18.5 H2.5 Z"
    arrow = "M11.3 16.2 V10.2 M8.6 12.6 L11.3 9.9 L14 12.6"
    return svg(s, 22.64, [stroke(folder, 1.4), stroke(arrow, 1.4)])


def save_icon():
    s = 22.6
    body = "M3 3 H16.6 L19.6 6 V19.6 H3 Z"
    shutter = "M7 3 V8 H15.2 V3"
    label = "M6.5 19.6 V13.2 H16.1 V19.6"
    return svg(s, s, [stroke(body, 1.4), stroke(shutter, 1.4), stroke(label, 1.4)])


def midi_icon():
    s = 16.7
    c = s / 2
    pins = []
    for degrees in (-90, -45, 0, 45, 90):
        angle = math.radians(degrees)
        pins.append(circle(c + 4.4 * math.sin(angle), c - 4.4 * math.cos(angle), 1.05))
    notch = fill(polygon([(c - 1.3, s - 0.6), (c - 1.3, s - 2.6), (c + 1.3, s - 2.6), (c + 1.3, s - 0.6)]))
    return svg(s, s, [ring(c, c, 7.5, 1.2), notch] + pins)


def recenter_icon():
    s = 22.63
    c = s / 2
    ticks = (
        f"M{num(c)} 1.5 V6 M{num(c)} {num(s - 1.5)} V{num(s - 6)} "
        f"M1.5 {num(c)} H6 M{num(s - 1.5)} {num(c)} H{num(s - 6)}"
    )
    return svg(s, 22.64, [ring(c, c, 7.2, 1.4), stroke(ticks, 1.4), circle(c, c, 1.9)])


def settings_icon():
    s = 16.7
    return svg(s, s, [gear(s / 2, s / 2, 7.6, 5.6, 2.4, 8)])


def information_icon():
    s = 16.6
    c = s / 2
    return svg(s, s, [ring(c, c, 7.3, 1.2), circle(c, 4.6, 1.05), stroke(f"M{num(c)} 7.4 V12.6", 1.8)])


def direction_icon():
    s = 16.6
    return svg(s, s, [stroke("M8.3 15 V2.4 M3.6 7.1 L8.3 2.4 L13 7.1", 1.8)])


def curve_icon():
    s = 16.6
    return svg(s, s, [stroke("M1.5 15.1 C8.8 15.1 7.8 1.5 15.1 1.5", 1.5)])


def delete_icon():
    s = 16.67
    return svg(s, s, [stroke("M3.3 3.3 L13.37 13.37 M13.37 3.3 L3.3 13.37", 2)])


def slot_letter_a():
    s = 16.6
    return svg(s, s, [letter_a(2.4, 1.8, 13, 2)])


def slot_letter_b():
    s = 16.6
    d = "M4 1.8 V14.8 H9.4 A3.3 3.3 0 0 0 9.4 8.2 H4 M4 1.8 H8.9 A3.2 3.2 0 0 1 8.9 8.2"
    return svg(s, s, [stroke(d, 2, join="miter", cap="square")])


def activate_icon():
    return svg(22.63, 22.64, power_symbol(11.315, 12.3, 7.2, 1.6))


def auto_activate_icon():
    shapes = power_symbol(9.6, 13.2, 6.2, 1.5)
    shapes.append(letter_a(15.6, 1.4, 6.4, 1.2))
    return svg(22.63, 22.64, shapes)


def open_plugin_icon():
    shapes = plugin_window(2.5, 4, 14, 14, 1.4)
    shapes.append(stroke("M12.5 9.8 L20.2 2.4 M15.6 2.4 H20.2 V7", 1.4))
    return svg(22.63, 22.64, shapes)


def auto_open_plugin_icon():
    shapes = plugin_window(2.5, 6.5, 12.5, 13, 1.4)
    shapes.append(stroke("M8.8 16.4 V11.2 M6.6 13.2 L8.8 11 L11 13.2", 1.3))
    shapes.append(letter_a(15.6, 1.4, 6.4, 1.2))
    return svg(22.63, 22.64, shapes)


def yuvofront_icon():
    """The ring seen from the front, with the output it drives in this mode."""
    return svg(16, 16, [ring(6.5, 8, 4.8, 1.6), stroke("M11.5 8 H15 M13 5.8 L15.2 8 L13 10.2", 1.3)])


def standalone_icon():
    """The ring on its own, holding its bank of presets."""
    return svg(
        16, 16, [ring(8, 8, 6.6, 1.4), stroke("M5.2 5.6 H10.8 M5.2 8 H10.8 M5.2 10.4 H10.8", 1.2)]
    )


def input_rotated_icon():
    return svg(16, 16, [stroke("M9 2.5 H13.5 V13.5 H9 M1.8 8 H9.5 M6.8 5.2 L9.6 8 L6.8 10.8", 1.4)])


def emblem():
    return svg(10.26, 16.68, emblem_shapes(0, 0, 1, EMBLEM_COLOUR))


# File name -> SVG text, for every icon of the table.
ICONS = {
    "A-new.svg": slot_letter_a,
    "ActivatePreset.svg": activate_icon,
    "Arrow-back-thick-16px.svg": lambda: thick_arrow(True),
    "Arrow-forward-thick-16px.svg": lambda: thick_arrow(False),
    "Freeze_off.svg": lambda: freeze("#b0b0b0"),
    "Freeze_on.svg": lambda: freeze("#b8815f"),
    "AutoActivatePreset.svg": auto_activate_icon,
    "AutoOpenPlugin.svg": auto_open_plugin_icon,
    "B-new.svg": slot_letter_b,
    "Curve-newer-01.svg": curve_icon,
    "DOWN-01.svg": lambda: triangle_button(False),
    "Direction-new.svg": direction_icon,
    "BrivoEmblem.svg": emblem,
    "BrivoLogo.svg": logo,
    "Icon-Load2-01.svg": load_icon,
    "Icon-Save2-01.svg": save_icon,
    "MIDI-new.svg": midi_icon,
    "OpenPlugin.svg": open_plugin_icon,
    "Recenter.svg": recenter_icon,
    "Settings-01.svg": settings_icon,
    "UP-01.svg": lambda: triangle_button(True),
    "Yuvofront-16px.svg": yuvofront_icon,
    "click.svg": lambda: dots([(1.67, 8.33), (8.33, 1.67), (8.34, 15), (15, 8.33)]),
    "collapse_composite-thick-16px.svg": lambda: chevrons(True),
    "delete.svg": delete_icon,
    "expand_composite-thick-16px.svg": lambda: chevrons(False),
    "information-01.svg": information_icon,
    "input-rotated-16px.svg": input_rotated_icon,
    "pan.svg": lambda: dots([(8.33, 8.33), (1.67, 8.33), (15, 8.33)]),
    "roll.svg": lambda: dots([(8.33, 1.67), (1.67, 8.33), (15, 8.33)]),
    "standalonemode-16px.svg": standalone_icon,
    "tap.svg": lambda: dots([(8.33, 8.33), (1.67, 1.67), (1.67, 15), (15, 1.67), (15, 15)]),
    "tilt.svg": lambda: dots([(8.33, 1.67), (8.33, 8.33), (8.33, 15)]),
    "vibr.svg": lambda: dots([(8.33, 8.33), (8.33, 15), (1.67, 1.67), (15, 1.67)]),
}
