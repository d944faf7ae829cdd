"""The four drum samples, synthesised: 16-bit PCM, mono, 44.1 kHz.

Each sound is rendered to an exact number of samples so the files keep their sizes (44-byte header
plus two bytes per sample). Noise comes from a fixed-seed xorshift generator, so every run writes
the same bytes.
"""

import math
import struct

SAMPLE_RATE = 44100
HEADER_BYTES = 44


class Noise:
    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF or 1

    def next(self):
        x = self.state
        x ^= (x << 13) & 0xFFFFFFFF
        x ^= x >> 17
        x ^= (x << 5) & 0xFFFFFFFF
        self.state = x
        return x / 2147483648.0 - 1.0


def high_pass(samples, cutoff):
    """One-pole high-pass: keeps the hiss of the cymbals and the rattle of the snare bright."""
    rc = 1.0 / (2 * math.pi * cutoff)
    alpha = rc / (rc + 1.0 / SAMPLE_RATE)
    out, previous_in, previous_out = [], 0.0, 0.0
    for x in samples:
        previous_out = alpha * (previous_out + x - previous_in)
        previous_in = x
        out.append(previous_out)
    return out


def kick(count):
    out, phase = [], 0.0
    for n in range(count):
        t = n / SAMPLE_RATE
        frequency = 48 + 110 * math.exp(-t * 38)
        phase += 2 * math.pi * frequency / SAMPLE_RATE
        body = math.sin(phase) * math.exp(-t * 14)
        click = math.exp(-t * 900) * 0.5
        out.append(body + click)
    return out


def snare(count):
    noise = Noise(0x5A4E)
    hiss = high_pass([noise.next() for _ in range(count)], 1800)
    out = []
    for n in range(count):
        t = n / SAMPLE_RATE
        tone = (math.sin(2 * math.pi * 185 * t) + 0.6 * math.sin(2 * math.pi * 332 * t)) * math.exp(-t * 45)
        out.append(0.55 * tone + 0.9 * hiss[n] * math.exp(-t * 28))
    return out


# Square partials at the inharmonic ratios that make a cymbal sound metallic.
METAL_FREQUENCIES = (205.3, 304.4, 369.6, 522.7, 540.0, 800.0)


def hihat(count, decay, seed):
    noise = Noise(seed)
    raw = []
    for n in range(count):
        t = n / SAMPLE_RATE
        metal = sum(1.0 if math.sin(2 * math.pi * f * 2.6 * t) >= 0 else -1.0 for f in METAL_FREQUENCIES) / 6
        raw.append(0.6 * metal + 0.5 * noise.next())
    bright = high_pass(high_pass(raw, 6500), 6500)
    return [x * math.exp(-(n / SAMPLE_RATE) * decay) for n, x in enumerate(bright)]


def finish(samples):
    """Normalise to a safe peak and fade the last milliseconds, so no sound ends in a click."""
    peak = max(abs(x) for x in samples) or 1.0
    fade = 96
    out = []
    for n, x in enumerate(samples):
        gain = 0.89 / peak
        remaining = len(samples) - 1 - n
        if remaining < fade:
            gain *= remaining / fade
        out.append(max(-32768, min(32767, round(x * gain * 32767))))
    return out


def wav_bytes(samples):
    data = struct.pack(f"<{len(samples)}h", *samples)
    header = b"RIFF" + struct.pack("<I", 36 + len(data)) + b"WAVE"
    header += b"fmt " + struct.pack("<IHHIIHH", 16, 1, 1, SAMPLE_RATE, SAMPLE_RATE * 2, 2, 16)
    header += b"data" + struct.pack("<I", len(data))
    return header + data


def sample_count(file_size):
    return (file_size - HEADER_BYTES) // 2


# File name -> (file size in bytes, renderer taking a sample count).
SOUNDS = {
    "hihat-closed.wav": (10230, lambda count: hihat(count, 42, 0x4C05ED)),
    "hihat-open.wav": (54302, lambda count: hihat(count, 6.5, 0x09E4)),
    "kick.wav": (18090, kick),
    "snare-m.wav": (12444, snare),
}


def render(file_size, renderer):
    return wav_bytes(finish(renderer(sample_count(file_size))))
