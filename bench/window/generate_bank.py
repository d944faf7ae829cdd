"""Writes a preset bank of the given size whose presets cycle through the shipped bank's instrument
presets, each with its plug-in state, under ids of their own: what the window measurement loads."""
import sys
import xml.etree.ElementTree as ElementTree


def main(shipped_path, size, out_path):
    shipped = ElementTree.parse(shipped_path).getroot()
    instruments = [preset for preset in shipped if preset.find("PLUGIN") is not None]
    bank = ElementTree.Element("PRESET_BANK", {"name": f"Generated {size}", "id": "generated"})
    for index in range(size):
        preset = ElementTree.fromstring(ElementTree.tostring(instruments[index % len(instruments)]))
        preset.set("id", format(index + 1, "x").rjust(32, "0"))
        bank.append(preset)
    ElementTree.ElementTree(bank).write(out_path, encoding="UTF-8", xml_declaration=True)


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3])
