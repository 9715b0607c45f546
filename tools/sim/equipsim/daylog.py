"""Files that an inverter keeps on its FTP server: day logs, yearly totals,
a few INV_ files, history files and the snapshot image."""

import datetime
import math
import os
import struct
import zlib

from . import model

FIRST_LINE_MIN = 5 * 60 + 5     # 05:05
LINES_PER_DAY = 204             # 05:05 to 22:00

COLUMNS = ("KW", "Vac_r", "Vac_s", "Vac_t", "Aac_r", "Aac_s", "Aac_t", "Ext", "Vdc",
           "Adc", "Hz", "KW1", "KW2", "KW3", "KWh", "P1", "P2", "P3", "P4",
           "Tinv1", "Tinv2", "Tinv3", "Tinv4", "Tinv5", "Tinv6",
           "Kvar_r", "Kvar_s", "Kvar_t", "Tsys")
IXO_COLUMNS = ("KW", "Var", "KVA", "Ext", "C", "KWh", "Hz", "W1", "W2", "W3",
               "Var1", "Var2", "Var3", "Vac_r", "Vac_s", "Vac_t", "Iac_r", "Iac_s",
               "Iac_t", "Vdc1", "Vdc2", "Vdc3", "Idc1", "Idc2", "Idc3",
               "R1", "R2", "R3", "R4", "R5")


def day_log_name(day):
    return "DP_%d_%02d_%02d.log" % (day.year, day.month, day.day)


def totals_name(year):
    return "TOTALS_%d.log" % year


def _power_kw(eq, day, minute):
    return eq.nominal_power / 1000.0 * model.sun_fraction(day, minute, eq.seed)


def _row(eq, day, minute, energy):
    kw = _power_kw(eq, day, minute)
    frac = kw * 1000.0 / eq.nominal_power if eq.nominal_power else 0.0
    v = [230.0 + 2 * frac + i * 0.5 if kw > 0 else 0.0 for i in range(3)]
    a = [kw * 1000.0 / 3 / 230.0 if kw > 0 else 0.0] * 3
    temp = 25.0 + 20 * frac
    if eq.kind == model.IXO:
        var = kw * 20.0
        return ([kw, var, math.hypot(kw, var / 1000.0), 0.0, temp, energy, 50.0]
                + [kw * 1000.0 / 3] * 3 + [var / 3] * 3 + v + a
                + [580.0 * (kw > 0), 575.0 * (kw > 0), 0.0]
                + [kw * 1000.0 / 2 / 580.0] * 2 + [0.0] + [0.0] * 5)
    probes = [frac * 1000.0, 20.0 + 30 * frac, 0.0, 0.0]
    return ([kw] + v + a + [0.0, 580.0 * (kw > 0), kw * 1000.0 / 580.0, 50.0 if kw > 0 else 0.0]
            + [kw / 3] * 3 + [energy] + probes + [temp + i for i in range(6)]
            + [2.0 * (kw > 0)] * 3 + [temp - 3])


def day_log_text(eq, day, until_minute=None):
    """The day log of `day`, lines up to `until_minute` (None: the whole day)."""
    columns = IXO_COLUMNS if eq.kind == model.IXO else COLUMNS
    lines = ["DAY LOG %s %s %04d-%02d-%02d" % (eq.name, eq.serial, day.year, day.month, day.day),
             "Time;" + ";".join(columns)]
    energy = 0.0
    for i in range(LINES_PER_DAY):
        minute = FIRST_LINE_MIN + 5 * i
        if until_minute is not None and minute > until_minute:
            break
        energy += _power_kw(eq, day, minute) * 5 / 60.0
        values = _row(eq, day, minute, energy)
        lines.append("%02d:%02d;" % divmod(minute, 60) + ";".join("%.2f" % x for x in values))
    return "\n".join(lines) + "\n"


def day_energy(eq, day):
    """Energy of a whole day in kWh, summed over quarter hours (close to the
    5-minute sum of the day log, at a third of the cost: a year of totals is
    built at the first login)."""
    return sum(_power_kw(eq, day, 5 * 60 + 15 * i + 7.5) for i in range(17 * 4)) * 0.25


def totals_text(eq, today, cache):
    """One line per day of the year so far: date;energy in kWh."""
    lines = []
    day = datetime.date(today.year, 1, 1)
    while day <= today:
        if day == today:
            energy = eq.daily_energy_kwh(model.sim_now())
        else:
            if day not in cache:
                cache[day] = day_energy(eq, day)
            energy = cache[day]
        lines.append("%04d-%02d-%02d;%.1f" % (day.year, day.month, day.day, energy))
        day += datetime.timedelta(days=1)
    return "\n".join(lines) + "\n"


def png(width, height, pixel):
    """A small RGB PNG; pixel(x, y) gives (r, g, b)."""
    raw = b"".join(b"\0" + bytes(c & 0xFF for x in range(width) for c in pixel(x, y))
                   for y in range(height))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw))
            + chunk(b"IEND", b""))


def snapshot_png(eq):
    shade = eq.seed % 128
    return png(96, 64, lambda x, y: (x * 2 + shade, y * 3, 160 - x))


def write(path, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    tmp = path + ".part"
    with open(tmp, mode) as f:
        f.write(data)
    os.replace(tmp, path)


class Tree:
    """The FTP folder of one equipment, refreshed at each login."""

    def __init__(self, eq, root, log_days):
        self.eq = eq
        self.root = root
        self.log_days = log_days
        self.cache = {}
        os.makedirs(root, exist_ok=True)

    def refresh(self):
        eq = self.eq
        if eq.kind in (model.STRINGBOX, model.TVO):
            return                               # only the update upload goes there
        applog = os.path.join(self.root, "applog")
        hisram = os.path.join(self.root, "hisram")
        os.makedirs(applog, exist_ok=True)
        os.makedirs(hisram, exist_ok=True)
        now = model.sim_now()
        today = now.date()
        for back in range(self.log_days):
            day = today - datetime.timedelta(days=back)
            path = os.path.join(applog, day_log_name(day))
            if day in eq.faults.missing_day:
                if os.path.exists(path):
                    os.remove(path)
            elif day == today:
                write(path, day_log_text(eq, day, now.hour * 60 + now.minute))
            elif not os.path.exists(path):
                write(path, day_log_text(eq, day))
        write(os.path.join(applog, totals_name(today.year)), totals_text(eq, today, self.cache))
        self._once(os.path.join(applog, "INV_EVENTS.log"),
                   "".join("%s;event %d;ok\n" % (today - datetime.timedelta(days=i), i)
                           for i in range(5)))
        self._once(os.path.join(applog, "INV_CONFIG.txt"),
                   "name=%s\nserial=%s\nnominal=%d\n" % (eq.name, eq.serial, eq.nominal_power))
        self._once(os.path.join(applog, "notes.txt"), "not a log file\n")
        for i in range(3):
            self._once(os.path.join(hisram, "INV_HIS_%03d.bin" % i),
                       bytes((eq.seed + i + j) & 0xFF for j in range(512 * (i + 1))))
        self._once(os.path.join(hisram, "scratch.tmp"), b"\0" * 16)
        self._once(os.path.join(self.root, "snapshot.png"), snapshot_png(eq))

    @staticmethod
    def _once(path, data):
        if not os.path.exists(path):
            write(path, data)
