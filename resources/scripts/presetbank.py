"""The built-in default preset bank, written in the preset-bank file form.

The text is laid out the way the program's own XML writer lays out a saved bank (CR LF line ends,
two-space indent, attributes wrapped after 60 characters), so a bank saved unchanged by the program
differs from this one only where the user changed something.

The instruments' "state" attributes are their parameter trees in the framework's binary value-tree
form, base-64 encoded as memory blocks ("<byte count>.<characters>"). Ids are version-4 UUIDs derived
from fixed names, so every run writes the same file.
"""

import hashlib
import struct

SYNTH_ID = "Internal-Synthyuvo-9b6f12c5-b26ef015"
DRUM_ID = "Internal-Drumyuvo-9267945b-f434e3bf"
INSTRUMENT_VERSION = "0.6.0"

# Parameter lists in index order: (id, display name, default value).
# The filter and reverb come in both instruments, in the same order.
FILTER_AND_REVERB_PARAMETERS = [
    ("cutoff", "Filter - Cutoff", 0.5),
    ("resonance", "Filter - Resonance", 0.5),
    ("drive", "Filter - Drive", 0.5),
    ("reverb", "Reverb - Send", 0.0),
    ("size", "Reverb - Size", 2.0),
    ("reverb_decay", "Reverb - Decay", 0.2),
    ("diffusion", "Reveb - Diffusion", 1.0),
    ("modSpeed", "Reverb - Mod Speed", 1.0),
    ("modDepth", "Reverb - Mod Depth", 0.0),
    ("freeze", "Reverb - Freeze", 0.0),
]

SYNTH_PARAMETERS = [
    ("arp_mode", "Arp - Mode", 0.0),
    ("arp_range", "Arp - Range", 1.0),
    ("arp_rate", "Arp - Rate", 0.1),
    ("arp_state", "Arp - On/Off", 0.0),
    ("engine", "Sound Engine", 0.0),
    ("harmonics", "Harmonics", 0.5),
    ("timbre", "Timbre", 0.5),
    ("morph", "Morph", 0.5),
    ("pitch_bend", "Pitch Bend", 0.0),
] + FILTER_AND_REVERB_PARAMETERS + [
    ("attack", "Attack", 0.1),
    ("decay", "Decay", 0.1),
    ("sustain", "Sustain", 1.0),
    ("release", "Release", 0.1),
]

DRUM_PARAMETERS = [
    ("drum_1", "Drum #1", 0.0),
    ("drum_2", "Drum #2", 0.0),
    ("drum_select_1", "Select Drum #1", 0.0),
    ("drum_select_2", "Select Drum #2", 0.0),
] + FILTER_AND_REVERB_PARAMETERS

TILT, PAN, ROLL, VIBRATO, TAP, CLICK = 16, 17, 18, 19, 20, 21
KIND_NAMES = {TILT: "Tilt", PAN: "Pan", ROLL: "Roll", VIBRATO: "Vibrato", TAP: "Tap", CLICK: "Click"}

LINEAR, CUBIC = 1, 2
CLICK_EVENT, LONG_PRESS = 6, 2
TRIGGER, LATCHING = 1, 2

# Response curves as (x0, y0, x1, y1, x2, y2, x3, y3).
FULL = (0, 0, 0.5, 0.5, 0.5, 0.5, 1, 1)
INVERTED = (0, 1, 0.5, 0.5, 0.5, 0.5, 1, 0)
UPPER_HALF_INPUT = (0.5, 0, 0.75, 0.5, 0.75, 0.5, 1, 1)
GENTLE_START = (0, 0, 0.75, 0.1, 0.75, 0.1, 1, 1)
S_CURVE = (0, 0, 0.6, 0, 0.4, 1, 1, 1)
LOWER_RANGE = (0, 0, 0.5, 0.3, 0.5, 0.3, 1, 0.6)
MIDDLE_RANGE = (0, 0.2, 0.5, 0.5, 0.5, 0.5, 1, 0.8)
# Pitch bend spans -48 to 48 semitones: two semitones either side of the centre.
BEND_TWO_SEMITONES = (0, 0.479167, 0.5, 0.5, 0.5, 0.5, 1, 0.520833)
BEND_ONE_SEMITONE = (0, 0.489583, 0.5, 0.5, 0.5, 0.5, 1, 0.510417)


def uuid_hex(name):
    """32 lower-case hex digits shaped as a version-4 UUID, derived from a fixed name."""
    digest = bytearray(hashlib.sha256(name.encode()).digest()[:16])
    digest[6] = (digest[6] & 0x0F) | 0x40
    digest[8] = (digest[8] & 0x3F) | 0x80
    return digest.hex()


def number_text(value):
    """Decimal text of a stored number: integers plain, other values as the shortest double text."""
    if isinstance(value, int):
        return str(value)
    return repr(float(value))


def points_text(points):
    return "|".join(f"{value:g}" for value in points)


# --- The framework's binary value-tree form -----------------------------------------------------


def compressed_int(value):
    magnitude = abs(value)
    data = bytearray()
    while magnitude > 0:
        data.append(magnitude & 0xFF)
        magnitude >>= 8
    return bytes([len(data) | (0x80 if value < 0 else 0)]) + bytes(data)


def text_bytes(text):
    return text.encode() + b"\0"


def double_var(value):
    # A stored double: its size (marker plus eight bytes), the double marker 4, then the value.
    return compressed_int(9) + bytes([4]) + struct.pack("<d", value)


def string_var(text):
    encoded = text_bytes(text)
    return compressed_int(len(encoded) + 1) + bytes([5]) + encoded


def value_tree(node_type, properties, children):
    out = text_bytes(node_type) + compressed_int(len(properties))
    for name, value in properties:
        out += text_bytes(name) + (string_var(value) if isinstance(value, str) else double_var(value))
    out += compressed_int(len(children))
    for child in children:
        out += child
    return out


def instrument_state(tree_type, parameters, overrides):
    unknown = set(overrides) - {pid for pid, _, _ in parameters}
    assert not unknown, f"unknown parameters {unknown}"
    params = sorted(parameters, key=lambda p: p[0])
    children = [
        value_tree("PARAM", [("id", pid), ("value", float(overrides.get(pid, default)))], [])
        for pid, _, default in params
    ]
    return value_tree(tree_type, [], children)


BASE64_ALPHABET = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def memory_block_base64(data):
    """The framework's memory-block text: byte count, '.', then six bits per character taken from
    the bytes as one little-endian number."""
    number = int.from_bytes(data, "little")
    count = len(data) * 8 // 6 + 1
    return f"{len(data)}." + "".join(BASE64_ALPHABET[(number >> (6 * i)) & 63] for i in range(count))


# --- Presets -------------------------------------------------------------------------------------


def movement(kind, parameter, points=FULL, curve=LINEAR, centre=0.0):
    return {"type": kind, "parameter": parameter, "points": points, "curve_type": curve, "center_value": centre}


def vibrato(parameter, points, sensitivity):
    return {"type": VIBRATO, "parameter": parameter, "points": points, "sensitivity": sensitivity}


def tap(parameter, use_velocity=True):
    return {"type": TAP, "parameter": parameter, "use_velocity": use_velocity}


def click(parameter, click_type, button=1, event=CLICK_EVENT, key=None):
    return {"type": CLICK, "parameter": parameter, "click_type": click_type, "button_event": f"{button}|{event}",
            "key_command": key}


SYNTH_PRESETS = [
    ("Filter Sweep Pad", {"engine": 1, "attack": 0.6, "release": 1.2, "reverb": 0.35, "reverb_decay": 0.5},
     [movement(TILT, 9), movement(PAN, 5, MIDDLE_RANGE), movement(ROLL, 12, LOWER_RANGE)]),
    ("Morph Lead", {"engine": 2, "release": 0.3, "cutoff": 0.65},
     [movement(TILT, 7), movement(PAN, 6, GENTLE_START, CUBIC), vibrato(8, BEND_ONE_SEMITONE, 0.5)]),
    ("Bend Bass", {"engine": 3, "cutoff": 0.3, "resonance": 0.6, "drive": 0.7, "sustain": 0.8},
     [movement(TILT, 8, BEND_TWO_SEMITONES, centre=0.5), movement(PAN, 9, LOWER_RANGE),
      movement(ROLL, 10, S_CURVE, CUBIC)]),
    ("Arp Sweep", {"arp_state": 1, "arp_mode": 1, "arp_rate": 0.3, "decay": 0.2, "sustain": 0.4},
     [movement(TILT, 2, UPPER_HALF_INPUT), movement(PAN, 9), movement(ROLL, 0, MIDDLE_RANGE),
      click(3, LATCHING)]),
    ("Frozen Space", {"engine": 1, "reverb": 0.6, "reverb_decay": 0.9, "modDepth": 0.3, "attack": 0.4},
     [movement(ROLL, 12), movement(PAN, 14, MIDDLE_RANGE), click(18, LATCHING)]),
    ("Tap Pluck", {"engine": 4, "attack": 0.01, "decay": 0.3, "sustain": 0.0, "release": 0.3},
     [tap(6), movement(TILT, 20, LOWER_RANGE)]),
    ("Keys and Record", {"engine": 0, "harmonics": 0.3, "reverb": 0.2},
     [movement(TILT, 9), movement(PAN, 7), click(None, TRIGGER, key="R")]),
    ("Wide Strings", {"engine": 5, "attack": 0.8, "release": 1.5, "reverb": 0.4, "timbre": 0.3},
     [movement(TILT, 9, GENTLE_START, CUBIC), movement(PAN, 5), movement(ROLL, 22, LOWER_RANGE)]),
    ("Drive Stack", {"engine": 2, "drive": 0.8, "resonance": 0.4},
     [movement(TILT, 11), movement(PAN, 10, MIDDLE_RANGE), movement(ROLL, 9, INVERTED),
      vibrato(8, BEND_ONE_SEMITONE, 0.7)]),
    ("Glass Bells", {"engine": 1, "attack": 0.01, "decay": 0.6, "sustain": 0.2, "release": 1.2, "reverb": 0.5},
     [movement(TILT, 6), movement(PAN, 12, LOWER_RANGE), vibrato(8, BEND_ONE_SEMITONE, 0.4)]),
    ("Soft Keys", {"engine": 0, "cutoff": 0.4, "attack": 0.05, "release": 0.4},
     [movement(TILT, 9), movement(ROLL, 21), movement(PAN, 19, LOWER_RANGE)]),
    ("Engine Select", {"engine": 3},
     [movement(PAN, 4), movement(TILT, 5)]),
]

DRUM_PRESET = (
    "Drum Kit", {"drum_select_1": 0, "drum_select_2": 1, "reverb": 0.15},
    [tap(0), click(1, TRIGGER), movement(TILT, 4), movement(ROLL, 7, LOWER_RANGE)],
)

MIDI_PRESETS = [
    ("MIDI Pitch Bend", [{"type": ROLL, "parameter": None, "points": FULL, "curve_type": LINEAR,
                          "center_value": 0.5, "aux_midi": "e0 00 00"}]),
    ("MIDI CC 15", [{"type": TILT, "parameter": None, "points": UPPER_HALF_INPUT, "curve_type": LINEAR,
                     "center_value": 0.0, "aux_midi": "b0 0f 00"}]),
]

EMPTY_PRESET = "Empty"


def mapping_attributes(preset_name, index, spec, parameter_names):
    kind = spec["type"]
    attributes = [
        ("id", uuid_hex(f"{preset_name}/mapping/{index}")),
        ("type", str(kind)),
        ("name", KIND_NAMES[kind]),
        ("yuvo_id", "0"),
    ]
    if spec.get("parameter") is not None:
        attributes += [("parameter_id", str(spec["parameter"])),
                       ("parameter_name", parameter_names[spec["parameter"]])]
    if "points" in spec:
        attributes.append(("points", points_text(spec["points"])))
    if "curve_type" in spec:
        attributes += [("curve_type", str(spec["curve_type"])), ("center_value", number_text(spec["center_value"]))]
    if "sensitivity" in spec:
        attributes.append(("sensitivity", number_text(spec["sensitivity"])))
    if "use_velocity" in spec:
        attributes.append(("use_velocity", "1" if spec["use_velocity"] else "0"))
    if kind == CLICK:
        attributes += [("button_event", spec["button_event"]), ("click_type", str(spec["click_type"]))]
    if "aux_midi" in spec:
        attributes.append(("aux_midi", spec["aux_midi"]))
    if spec.get("key_command"):
        attributes.append(("key_command", spec["key_command"]))
    attributes += [("mute", "0"), ("solo", "0")]
    if kind in (TILT, PAN, ROLL):
        attributes.append(("curve_view_visible", "0"))
    return ("MAPPING", attributes, [])


def preset_element(name, plugin, mappings, parameter_names):
    attributes = [
        ("name", "Preset"),
        ("open_by_default", "0"),
        ("active_by_default", "1"),
        ("accumulative_movements", "1"),
        ("id", uuid_hex(f"{name}/preset")),
        ("focused", "0"),
        ("custom_preset_name", name),
        # Channels are stored from 0: channel 1, as the status bytes of the aux-MIDI mappings say.
        ("midi_channel", "0"),
    ]
    children = [] if plugin is None else [plugin]
    children += [mapping_attributes(name, i, spec, parameter_names) for i, spec in enumerate(mappings)]
    return ("PRESET", attributes, children)


def plugin_element(plugin_id, plugin_name, tree_type, parameters, overrides):
    state = memory_block_base64(instrument_state(tree_type, parameters, overrides))
    return ("PLUGIN", [("id", plugin_id), ("name", plugin_name), ("version", INSTRUMENT_VERSION), ("state", state)], [])


def bank_tree():
    synth_names = [name for _, name, _ in SYNTH_PARAMETERS]
    drum_names = [name for _, name, _ in DRUM_PARAMETERS]
    presets = []
    for name, overrides, mappings in SYNTH_PRESETS:
        plugin = plugin_element(SYNTH_ID, "Synthyuvo", "Synthyuvo", SYNTH_PARAMETERS, overrides)
        presets.append(preset_element(name, plugin, mappings, synth_names))
    drum_name, drum_overrides, drum_mappings = DRUM_PRESET
    drum_plugin = plugin_element(DRUM_ID, "Drumyuvo", "Drumyuvo", DRUM_PARAMETERS, drum_overrides)
    # The drum kit sits among the synthesizer presets, after the first six.
    presets.insert(6, preset_element(drum_name, drum_plugin, drum_mappings, drum_names))
    for name, mappings in MIDI_PRESETS:
        presets.append(preset_element(name, None, mappings, []))
    presets.append(preset_element(EMPTY_PRESET, None, [], []))
    attributes = [("name", "Default Preset Bank"), ("id", "0"), ("orientation", "1"), ("focused", "1"),
                  ("position", "0")]
    return ("PRESET_BANK", attributes, presets)


# --- The XML writer's layout ----------------------------------------------------------------------


def escape(text):
    out = []
    for character in text:
        if character == "&":
            out.append("&amp;")
        elif character == "<":
            out.append("&lt;")
        elif character == ">":
            out.append("&gt;")
        elif character == '"':
            out.append("&quot;")
        elif character == "'":
            out.append("&apos;")
        elif ord(character) < 32:
            out.append(f"&#{ord(character)};")
        else:
            out.append(character)
    return "".join(out)


NEW_LINE = "\r\n"
LINE_WRAP = 60


def write_element(element, indent, out):
    tag, attributes, children = element
    out.append(" " * indent + "<" + tag)
    attribute_indent = indent + len(tag) + 1
    line_length = 0
    for name, value in attributes:
        if line_length > LINE_WRAP:
            out.append(NEW_LINE + " " * attribute_indent)
            line_length = 0
        text = f' {name}="{escape(value)}"'
        out.append(text)
        line_length += len(text)
    if not children:
        out.append("/>" + NEW_LINE)
        return
    out.append(">" + NEW_LINE)
    for child in children:
        write_element(child, indent + 2, out)
    out.append(" " * indent + f"</{tag}>" + NEW_LINE)


def default_bank_xml():
    out = ['<?xml version="1.0" encoding="UTF-8"?>' + NEW_LINE + NEW_LINE]
    write_element(bank_tree(), 0, out)
    return "".join(out).encode()
