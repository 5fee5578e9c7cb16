#!/usr/bin/env python3
"""Regenerates tests/fuzz-seeds/<target>/: the starting inputs of every libFuzzer target.

File formats come from the demo installation that `ecusim --write-demo` writes, and a datalog
from `calstation-cli datalog` against `ecusim --pty`; the protocol targets get hand-made
requests and answers as the tool and the ECU exchange them. Seeds are kept small (a fuzzer
mutates small inputs faster), so long files are also cut into a short head.

Usage: scripts/make-fuzz-seeds.py [BIN_DIR]   (default: build/bin; needs ecusim, calstation-cli)
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SEEDS = os.path.join(ROOT, "tests", "fuzz-seeds")
BIN = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "bin"))

TESTER, ECU = 0xF1, 0x79


def frame(target, source, data):
    """A K-line message: format byte with the address bit and length, target, source, data,
    checksum."""
    body = bytes([0x80 | len(data), target, source]) + bytes(data)
    return body + bytes([sum(body) & 0xFF])


def request(data):
    return frame(ECU, TESTER, data)


def answer(data):
    return frame(TESTER, ECU, data)


def put(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def run(args, **kw):
    return subprocess.run(args, check=True, capture_output=True, **kw)


def identification():
    # 61 9A, then identification data: ECU id at record index 12..16, version at 28..30.
    data = [0x61, 0x9A] + [0] * 30
    data[12 - 3:17 - 3] = [0x12, 0x34, 0x56, 0x78, 0x9A]
    data[28 - 3:31 - 3] = [0x93, 0x04, 0x13]
    return data


def link_exchange_seeds():
    """fuzz_link_exchange: the first byte's bit 0 turns the echo on; then each write is
    answered by a slice of a length byte and that many bytes. The calls, in order:
    identification, 16 live-entry definitions, a live read, two memory reads and two writes
    of 32 bytes, the connection set-up, and the end."""
    def slice_of(data):
        return bytes([len(data)]) + data

    ok_define = answer([0x6C, 0xE0])
    live = answer([0x61, 0xE0] + list(range(1, 30)))
    read32 = answer([0x63] + list(range(32)))
    write_ok = answer([0x7D])
    diag = answer([0x50, 0x93])
    answers = [answer(identification())] + [ok_define] * 16 + [live, read32, read32,
                                                               write_ok, write_ok, diag]
    put("fuzz_link_exchange", "all-answered", b"\x00" + b"".join(map(slice_of, answers)))
    # The same with the echo on, a negative answer and a corrupt checksum on the way.
    bad = bytearray(read32)
    bad[-1] ^= 0x5A
    answers_echo = list(answers)
    answers_echo[17] = answer([0x7F, 0x23, 0x22])
    answers_echo[18] = bytes(bad)
    put("fuzz_link_exchange", "echo-negative-corrupt",
        b"\x01" + b"".join(map(slice_of, answers_echo)))
    # Silence after the identification: every later exchange times out, then the wake-up
    # (start communication, empty-ECU probe refused, diagnostic mode, line speed).
    wake = [answer([0xC1, 0xD0, 0x8F]), answer([0x7F, 0x21, 0x12]), diag, answer([0xE2, 0x81])]
    put("fuzz_link_exchange", "wake-up",
        b"\x00" + slice_of(answer(identification())) + b"\x00" * 22 +
        b"".join(map(slice_of, wake)))
    put("fuzz_link_exchange", "empty-ecu",
        b"\x00" + b"\x00" * 23 + slice_of(answer([0x7F, 0x81, 0x11])) +
        slice_of(answer([0x61, 0x80])))


def requests():
    return [
        [0x81], [0x10, 0x93], [0xA2, 0x81], [0x21, 0x80], [0x21, 0x9A], [0x2C, 0xE0, 0x04],
        [0x2C, 0xE0, 0xD0, 0x01, 0x02, 0x00, 0x01, 0x7C, 0x00],
        [0x2C, 0xE0, 0xD0, 0x02, 0x02, 0x00, 0x01, 0x7C, 0x02],
        [0x21, 0xE0], [0x23, 0x00, 0x01, 0x80, 0x00, 0x10],
        [0x3D, 0x00, 0x00, 0xC0, 0x00, 0x02, 0x10, 0x27],
        [0x3D, 0x00, 0x01, 0x80, 0x00, 0x01, 0x05], [0x82],
    ]


def ecusim_request_seeds():
    """fuzz_ecusim_requests: the first byte picks the scenario (bit 0: static); then each
    request is a length byte and that many data bytes."""
    body = b"".join(bytes([len(r)]) + bytes(r) for r in requests())
    put("fuzz_ecusim_requests", "session-transients", b"\x00" + body)
    put("fuzz_ecusim_requests", "session-static", b"\x01" + body)
    live = b"".join(bytes([len(r)]) + bytes(r) for r in requests()[5:9] + [[0x21, 0xE0]] * 8)
    put("fuzz_ecusim_requests", "live-reads", b"\x00" + live)


def link_frame_seeds():
    """fuzz_link_frame: the first byte is the caller's largest response length, then the
    received bytes (echo of the request, then the answer)."""
    ident = request([0x21, 0x9A]) + answer(identification())
    put("fuzz_link_frame", "identification", bytes([100]) + ident)
    put("fuzz_link_frame", "live", bytes([35]) + request([0x21, 0xE0]) +
        answer([0x61, 0xE0] + list(range(29))))
    put("fuzz_link_frame", "negative", bytes([10]) + request([0x10, 0x93]) +
        answer([0x7F, 0x10, 0x12]))
    put("fuzz_link_frame", "short", bytes([7]) + request([0x2C, 0xE0, 0x04])[:5])


def file_seeds(demo, datalog):
    software = os.path.join(demo, "software")
    for version in ("930413", "930407"):
        kld = read(os.path.join(software, version, version + ".kld"))
        put("fuzz_kld", version + ".kld", kld)
    # A description cut after a few records of each kind keeps the seed small.
    put("fuzz_kld", "head.kld", read(os.path.join(software, "930413", "930413.kld"))[:1200])
    for rel in ("930413/basic.klc", "930413/regulator/reg100.klc", "930413/injector/inj_a3.klc"):
        put("fuzz_klc", rel.replace("/", "_"), read(os.path.join(software, rel)))
    for rel in ("930407/old_demo_1400.klc", "930413/demo_1600.klc"):
        put("fuzz_klc", os.path.basename(rel), read(os.path.join(demo, "klcalibs", rel)))

    description = json.loads(run([os.path.join(BIN, "calstation-cli"), "--json", "kld", "dump",
                                  os.path.join(software, "930413", "930413.kld")]).stdout
                             .decode().splitlines()[-1])
    values, tables = [], []
    for p in description["parameters"]:
        if p["kind"] == 2:
            values.append("%s %s" % (p["name"], "12.5" if p["conversion"] == 1 else "7"))
        elif p["kind"] == 3:
            tables.append(p["name"] + " " + "\t".join(str(i * 3) for i in range(17)))
    put("fuzz_text_import", "values.txt", ("\n".join(values[:30]) + "\n").encode())
    put("fuzz_text_import", "tables.txt", ("\n".join(tables) + "\n").encode())

    put("fuzz_language_file", "language.ini", read(os.path.join(demo, "language.ini")))
    image = read(os.path.join(software, "930413", "Kalo930413.ULP"))
    put("fuzz_loader_image_reader", "Kalo930413.ULP", image)
    put("fuzz_loader_image_reader", "head.ULP", b"".join(image.splitlines(True)[:12]))

    put("fuzz_datalog_binary", "demo.dat", read(datalog))
    csv = run([os.path.join(BIN, "calstation-cli"), "dat", "dump", datalog]).stdout.decode()
    lines = csv.splitlines()
    # The text form holds time, speed and the fuel flag as whole numbers.
    def text_line(line):
        fields = line.split(",")
        for i in (0, 1, 10):
            fields[i] = str(int(float(fields[i])))
        return "\t".join(fields)
    text = [lines[0]] + [text_line(line) for line in lines[1:40]]
    put("fuzz_datalog_text", "demo.TXT", ("\r\n".join(text) + "\r\n").encode())
    put("fuzz_datalog_text", "stdww.txt", read(os.path.join(demo, "stdww.txt")))
    # fuzz_viewer_datalog: the first byte's bit 0 picks the text form, the rest the buckets.
    put("fuzz_viewer_datalog", "demo.dat", bytes([200]) + read(datalog))
    put("fuzz_viewer_datalog", "demo.TXT", bytes([41]) + ("\r\n".join(text) + "\r\n").encode())


def record_datalog(demo, out):
    sim = subprocess.Popen([os.path.join(BIN, "ecusim"), "--pty", "--program-dir", demo,
                            "--virtual-time-ms", "10"], stdout=subprocess.PIPE)
    try:
        device = sim.stdout.readline().decode().split()[1]
        run([os.path.join(BIN, "calstation-cli"), "--program-dir", demo, "datalog", "--port",
             device, "--samples", "60", out])
    finally:
        sim.terminate()
        sim.wait()


def main():
    for target in os.listdir(SEEDS) if os.path.isdir(SEEDS) else []:
        shutil.rmtree(os.path.join(SEEDS, target))
    with tempfile.TemporaryDirectory() as tmp:
        demo = os.path.join(tmp, "demo")
        run([os.path.join(BIN, "ecusim"), "--write-demo", demo])
        datalog = os.path.join(tmp, "demo.dat")
        record_datalog(demo, datalog)
        file_seeds(demo, datalog)
    link_exchange_seeds()
    link_frame_seeds()
    ecusim_request_seeds()


if __name__ == "__main__":
    main()
