#!/usr/bin/env python3
"""Writes the two scanner sounds (resources/sounds/*.wav): a high short tone for a stored
scan and a low double tone for a refused one, 16-bit mono PCM at 22050 Hz. Run it again
after changing a tone; the files are kept in the repository."""
import math
import struct
import wave
from pathlib import Path

RATE = 22050


def tone(freq, ms, volume, harmonics=((1, 1.0),)):
    n = int(RATE * ms / 1000)
    fade = int(RATE * 0.006)
    out = []
    for i in range(n):
        t = i / RATE
        v = sum(a * math.sin(2 * math.pi * freq * k * t) for k, a in harmonics)
        v /= sum(a for _, a in harmonics)
        # Soft edges: a hard start or stop clicks in the speaker.
        env = min(1.0, i / fade, (n - 1 - i) / fade)
        out.append(volume * env * v)
    return out


def silence(ms):
    return [0.0] * int(RATE * ms / 1000)


def write(path, samples):
    with wave.open(str(path), "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


def main():
    folder = Path(__file__).resolve().parent.parent / "resources" / "sounds"
    folder.mkdir(parents=True, exist_ok=True)
    write(folder / "scan_stored.wav", tone(1760, 90, 0.55, ((1, 1.0), (2, 0.25))))
    buzz = ((1, 1.0), (3, 0.45), (5, 0.2))  # odd harmonics: a rough, unmistakable tone
    write(folder / "scan_refused.wav",
          tone(330, 150, 0.7, buzz) + silence(80) + tone(262, 220, 0.7, buzz))


if __name__ == "__main__":
    main()
