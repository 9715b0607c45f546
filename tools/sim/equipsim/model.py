"""One simulated piece of equipment: its register map, its values over the
day, what it was written and the fault switches that change how it answers.

Registers are kept as 16-bit numbers and go out high byte first, except
where the equipment itself does otherwise (string-box currents leave the
low byte first, TVO status registers are a run of bytes).
"""

import datetime
import math
import threading

INVERTER = "inverter"
IXO = "ixo"
STRINGBOX = "stringbox"
TVO = "tvo"
KINDS = (INVERTER, IXO, STRINGBOX, TVO)

# Register 112 commands.
APPLY_COMMAND = 50
UPDATE_COMMAND = 60

# Register 116 answers after an apply command (low byte 0x32 echoes the 50).
RESULT_CODES = (0x0032, 0x0132, 0x0232, 0x0432, 0x0F32, 0x8032)
DEFAULT_RESULT = 0x0F32

# Modbus exception codes.
ILLEGAL_FUNCTION = 1
ILLEGAL_ADDRESS = 2
ILLEGAL_VALUE = 3
DEVICE_FAILURE = 4

DAY_SAMPLES = 204          # registers 500-703, one per 5 minutes from 05:00
FIRST_SAMPLE_MIN = 5 * 60


class ModbusError(Exception):
    """Raised by the register model with the exception code to answer."""

    def __init__(self, code):
        super().__init__(code)
        self.code = code


def span(first, last):
    return set(range(first, last + 1))


def text_registers(text, count):
    """Two characters per register, high byte first, padded with blanks."""
    raw = text.encode("ascii", "replace")[: 2 * count].ljust(2 * count, b" ")
    return [(raw[2 * i] << 8) | raw[2 * i + 1] for i in range(count)]


def low_byte_text(text, count):
    """One character per register in its low byte, padded with NUL."""
    raw = text.encode("ascii", "replace")[:count].ljust(count, b"\0")
    return list(raw)


def swap16(value):
    return ((value & 0xFF) << 8) | ((value >> 8) & 0xFF)


def u16(value):
    return int(value) & 0xFFFF


# `reply_id own`: replies carry the equipment's own transaction counter.
OWN_IDS = -2
# The most registers one function-3 read may ask for in the Modbus standard.
MAX_READ_REGISTERS = 125


class Faults:
    """Fault switches of one equipment. Plain attributes, read by the
    Modbus loop and the FTP thread."""

    NAMES = ("delay", "lag", "serial", "queue", "strict_protocol", "reply_id",
             "silent", "exception", "resize", "conforming", "clock_exception",
             "update_exception",
             "split", "coalesce", "close_after", "refuse", "ftp_drop",
             "ftp_stall", "ftp_stall_ms", "missing_day", "ftp_refuse", "ftp_busy",
             "ftp_drop_list", "ftp_stall_list", "ftp_list_extra", "ftp_size", "ftp_endless",
             "reset_accept", "half_open")

    def __init__(self):
        self.delay = 0            # ms before each reply, one request after another
        self.lag = 0              # ms each reply travels on its own (requests overlap)
        self.serial = 0           # ms each request takes, served one at a time
        self.queue = 0            # >0: requests held at once (the one served included); more are dropped
        self.strict_protocol = False  # frames whose protocol id is not 0 are dropped
        self.reply_id = -1        # >=0: every reply carries this transaction id; OWN_IDS: its own counter
        self.silent = False       # read requests, never answer
        self.exception = []       # [ExceptionBlock]: requests touching them fail
        self.resize = []          # [(first, last, words)]: reads touching them answer that many more words
        self.conforming = False   # reads of more than 125 registers get exception 3
        self.clock_exception = 0  # >0: clock writes (160-165) get this exception
        self.update_exception = 0  # >0: the update trigger (112 = 60) gets this exception
        self.split = 0            # >0: reply sent in two TCP segments, first of this many bytes
        self.coalesce = False     # replies held back and sent two at a time
        self.close_after = 0      # >0: close the connection after that many requests
        self.refuse = False       # no listening socket: connections are refused
        self.ftp_drop = -1        # >=0: cut data and control connection after that many bytes
        self.ftp_stall = -1       # >=0: stop sending data after that many bytes
        self.ftp_stall_ms = 0     # stall length, 0 = for ever
        self.missing_day = set()  # dates (datetime.date) whose day log is absent
        self.ftp_refuse = False   # FTP connections are closed at once
        self.ftp_busy = False     # FTP connections get a 421 in place of the greeting
        self.ftp_drop_list = -1   # >=0: cut both connections after that many bytes of a listing
        self.ftp_stall_list = -1  # >=0: stop sending a listing after that many bytes
        self.ftp_list_extra = ""  # a name listed in applog besides the files there
        self.ftp_size = -1        # >=0: SIZE announces this size, whatever the file's
        self.ftp_endless = False  # a download never ends: bytes follow for ever
        self.reset_accept = False  # every connection reset as soon as it is accepted
        self.half_open = False    # connections go dead: nothing answered, nothing closed

    def to_json(self):
        return {
            "delay": self.delay, "lag": self.lag, "serial": self.serial,
            "queue": self.queue, "strict_protocol": self.strict_protocol,
            "reply_id": self.reply_id, "silent": self.silent,
            "exception": [e.to_json() for e in self.exception],
            "resize": [list(r) for r in self.resize],
            "conforming": self.conforming, "clock_exception": self.clock_exception,
            "update_exception": self.update_exception,
            "split": self.split, "coalesce": self.coalesce,
            "close_after": self.close_after, "refuse": self.refuse,
            "ftp_drop": self.ftp_drop, "ftp_stall": self.ftp_stall,
            "ftp_stall_ms": self.ftp_stall_ms,
            "missing_day": sorted(d.isoformat() for d in self.missing_day),
            "ftp_refuse": self.ftp_refuse, "ftp_busy": self.ftp_busy,
            "ftp_drop_list": self.ftp_drop_list, "ftp_stall_list": self.ftp_stall_list,
            "ftp_list_extra": self.ftp_list_extra,
            "ftp_size": self.ftp_size, "ftp_endless": self.ftp_endless,
            "reset_accept": self.reset_accept, "half_open": self.half_open,
        }

    def set(self, name, args):
        """Sets one switch from its text arguments (control protocol and
        plant file). Raises ValueError on a bad name or value."""
        if name not in self.NAMES:
            raise ValueError("unknown fault %r" % name)
        if name == "exception":
            self.exception = parse_register_blocks(args, self.exception, exception_block)
        elif name == "resize":
            self.resize = parse_register_blocks(args, self.resize, resize_block)
        elif name == "missing_day":
            self.missing_day = parse_days(args, self.missing_day)
        elif name in ("silent", "coalesce", "refuse", "ftp_refuse", "ftp_busy", "ftp_endless",
                      "strict_protocol", "conforming", "reset_accept", "half_open"):
            setattr(self, name, parse_bool(one(args)))
        elif name == "reply_id":
            text = one(args)
            if text == "own":
                self.reply_id = OWN_IDS
            else:
                self.reply_id = -1 if text in ("echo", "off", "-1") else parse_int(text, 0)
            if self.reply_id > 0xFFFF:
                raise ValueError("transaction id above 65535")
        elif name in ("clock_exception", "update_exception"):
            text = one(args)
            setattr(self, name, 0 if text == "off" else parse_int(text, 1))
            if getattr(self, name) > 255:
                raise ValueError("exception code above 255")
        elif name == "ftp_list_extra":
            text = one(args)
            if "/" in text or "\0" in text:
                raise ValueError("a name, not a path")
            self.ftp_list_extra = "" if text == "off" else text
        elif name in ("ftp_drop", "ftp_stall", "ftp_drop_list", "ftp_stall_list", "ftp_size"):
            text = one(args)
            setattr(self, name, -1 if text in ("off", "-1") else parse_int(text, 0))
        else:
            setattr(self, name, parse_int(one(args), 0))


def one(args):
    if isinstance(args, (list, tuple)):
        if len(args) != 1:
            raise ValueError("one value expected")
        return str(args[0])
    return str(args)


def parse_int(text, minimum=None):
    value = int(str(text), 0)
    if minimum is not None and value < minimum:
        raise ValueError("value below %d" % minimum)
    return value


def parse_bool(text):
    text = str(text).lower()
    if text in ("1", "on", "true", "yes"):
        return True
    if text in ("0", "off", "false", "no"):
        return False
    raise ValueError("boolean expected, got %r" % text)


def parse_register_blocks(args, current, one_block):
    """'off' clears; otherwise one block from the words of a control command,
    or a list of blocks (lists) from a plant file, added to `current`.
    `one_block` turns the words of one block into a tuple."""
    if not isinstance(args, (list, tuple)):
        args = str(args).split()
    if len(args) == 1 and str(args[0]).lower() == "off":
        return []
    if args and all(isinstance(a, (list, tuple)) for a in args):
        return [one_block(list(a)) for a in args]
    return list(current) + [one_block(list(args))]


class ExceptionBlock:
    """Requests touching registers FIRST to LAST get exception CODE: of the
    given functions only (all when none are given), only once the equipment
    has been sent `after` more requests (0: from the next one), and `times`
    times at most (0: for ever)."""

    def __init__(self, first, last, code, functions=(), after=0, times=0):
        self.first, self.last, self.code = first, last, code
        self.functions = tuple(functions)
        self.after = after
        self.times = times
        self.refused = 0

    def hits(self, function, first, count):
        """Whether this request is refused; counts it towards `after`."""
        if self.after > 0:
            self.after -= 1
            return False
        if self.functions and function not in self.functions:
            return False
        if self.times and self.refused >= self.times:
            return False
        if first <= self.last and first + count - 1 >= self.first:
            self.refused += 1
            return True
        return False

    def to_json(self):
        return [self.first, self.last, self.code, list(self.functions), self.after, self.times]


def exception_block(args):
    """FIRST LAST [CODE] [fn=F[,F...]] [after=N] [times=N]: requests touching
    the block get exception CODE (4); fn= limits it to those function codes,
    after= lets N requests pass first, times= refuses N requests only."""
    options = [a for a in args if "=" in str(a)]
    plain = [a for a in args if "=" not in str(a)]
    if len(plain) not in (2, 3):
        raise ValueError("exception takes FIRST LAST [CODE] [fn=F,...] [after=N] [times=N] or off")
    first, last = parse_int(plain[0], 0), parse_int(plain[1], 0)
    code = parse_int(plain[2], 1) if len(plain) == 3 else DEVICE_FAILURE
    functions, after, times = (), 0, 0
    for option in options:
        key, _, value = str(option).partition("=")
        if key == "fn":
            functions = tuple(parse_int(f, 1) for f in value.split(","))
        elif key == "after":
            after = parse_int(value, 0)
        elif key == "times":
            times = parse_int(value, 0)
        else:
            raise ValueError("unknown exception option %r" % key)
    if last < first or code > 255 or any(f > 127 for f in functions):
        raise ValueError("bad exception block")
    return ExceptionBlock(first, last, code, functions, after, times)


def resize_block(args):
    """FIRST LAST WORDS: reads touching the block answer WORDS registers more
    (fewer when negative) than asked for."""
    if len(args) != 3:
        raise ValueError("resize takes FIRST LAST WORDS or off")
    first, last, words = parse_int(args[0], 0), parse_int(args[1], 0), parse_int(args[2])
    if last < first or words == 0 or abs(words) > 120:
        raise ValueError("bad resize block")
    return (first, last, words)


def parse_days(args, current):
    """'off' clears; YYYY-MM-DD adds a day ('today' and 'yesterday' too)."""
    if not isinstance(args, (list, tuple)):
        args = [args]
    days = set(current)
    for a in args:
        a = str(a).lower()
        if a == "off":
            days = set()
        elif a == "today":
            days.add(sim_now().date())
        elif a == "yesterday":
            days.add(sim_now().date() - datetime.timedelta(days=1))
        else:
            days.add(datetime.date.fromisoformat(a))
    return days


# The simulated clock: real local time shifted by an offset that the plant
# file or the control interface may set.
_clock_offset = datetime.timedelta(0)


def set_sim_clock(when):
    """Makes the simulated clock read `when` (naive local time) now."""
    global _clock_offset
    _clock_offset = when - datetime.datetime.now()


def sim_now():
    return datetime.datetime.now() + _clock_offset


def day_seed(day, seed):
    """A repeatable number in [0, 1) for one day of one equipment."""
    x = math.sin(day.toordinal() * 12.9898 + seed * 78.233) * 43758.5453
    return x - math.floor(x)


def sun_fraction(day, minute, seed):
    """Part of the nominal power produced at a minute of the day: a sun arc
    from 06:00 to 20:00, dented by passing clouds that differ per day."""
    hours = minute / 60.0
    if hours <= 6.0 or hours >= 20.0:
        return 0.0
    arc = math.sin(math.pi * (hours - 6.0) / 14.0) ** 1.5
    cloudiness = 0.25 * day_seed(day, seed)
    clouds = 1.0 - cloudiness * (0.5 + 0.5 * math.sin(hours * 5.1 + seed))
    return max(0.0, arc * clouds)


class Equipment:
    """Register model of one equipment. Thread-safe for the few fields the
    FTP thread touches (uploads)."""

    def __init__(self, ident, kind=INVERTER, **opts):
        if kind not in KINDS:
            raise ValueError("unknown kind %r" % kind)
        self.id = ident
        self.kind = kind
        self.seed = int(opts.pop("seed", sum(ident.encode())))
        default_version = {INVERTER: 150, IXO: 150, STRINGBOX: 103, TVO: 123}[kind]
        self.version = int(opts.pop("version", default_version))
        if kind == IXO:
            default_type = "1.0.0" if self.version < 123 else "%d.%d.%d" % (
                self.version // 100, self.version // 10 % 10, self.version % 10)
        elif kind == STRINGBOX:
            default_type = "SB_%d.%d.%d" % (self.version // 100, self.version // 10 % 10,
                                            self.version % 10)
        else:
            default_type = "%d.%d.%d" % (self.version // 100, self.version // 10 % 10,
                                         self.version % 10)
        self.type_text = str(opts.pop("type_text", default_type))
        self.name = str(opts.pop("name", ident))
        self.nominal_power = int(opts.pop("nominal_power", 100000 if kind == TVO else 5000))
        self.phases = int(opts.pop("phases", 3))
        self.kvpac = int(opts.pop("kvpac", 100))
        self.type_code = int(opts.pop("type_code", 1))
        self.battery = bool(opts.pop("battery", False))
        self.qelt = bool(opts.pop("qelt", False))
        self.autoconsumo = bool(opts.pop("autoconsumo", False))
        self.accepts_commands = bool(opts.pop("accepts_commands", True))
        self.vnc = bool(opts.pop("vnc", False))
        self.probes = list(opts.pop("probes", [
            {"name": "Irradiance", "unit": "W/m2", "max": 1200},
            {"name": "Panel temp", "unit": "C", "max": 90},
        ]))[:4]
        self.base_energy = float(opts.pop("total_energy", self.nominal_power * 1.2))  # kWh
        self.serial = str(opts.pop("serial", "SN%06d" % (self.seed % 1000000)))
        self.result_code = int(opts.pop("result", DEFAULT_RESULT))
        if opts:
            raise ValueError("unknown equipment settings: %s" % ", ".join(sorted(opts)))
        self.faults = Faults()
        self.overrides = {}
        self.lock = threading.Lock()
        self.writes = []
        self.write_seq = 0
        self.uploads = []
        self.update_triggers = 0
        self.applies = 0
        self.requests = 0
        self.connections = 0
        self.dropped = 0          # requests dropped unanswered (queue full, protocol id)
        self.held = 0             # requests read and not yet answered, on all connections
        self.held_max = 0
        # What the equipment holds after commands (registers 140-147).
        self.config = [0x0000, 100, 100, 200, 2, 0xFFFF, 0xFFFF, 100]
        self.power_limit = 100    # per cent of the nominal power
        self.switched_on = True
        self.clock = [0] * 6      # registers 160-165
        self.readable, self.writable = self._maps()
        self._image, self._image_key = {}, None

    # --- identity of the firmware profile

    @property
    def old_modbus(self):
        if self.kind == IXO:
            return self.type_text == "1.0.0" and self.version < 123
        return self.kind == INVERTER and self.version < 123

    @property
    def discovery_type(self):
        return 3 if self.kind in (IXO, STRINGBOX) else 2

    def _maps(self):
        """Registers this firmware serves for reading and for writing."""
        v = self.version
        if self.kind == STRINGBOX:
            return span(20, 27) | {112, 128}, {112}
        if self.kind == TVO:
            return span(0, 3) | span(11, 85) | span(112, 112) | span(120, 128), {112}
        old = self.old_modbus
        read = span(6, 7 if old else 8) | span(79, 110) | {112, 116, 128}
        if old:
            read |= span(10, 40)
        else:
            read |= span(10, 51 if v >= 130 else 49)
        config = span(140, 147 if v >= 150 else 146)
        read |= config | span(160, 165)
        if not old or self.kind == IXO:
            read |= span(500, 499 + DAY_SAMPLES)
            read |= span(800, 870 if (self.kind == IXO and old) else 910)
        if v >= 126:
            read |= span(1000, 1009 if v >= 133 else 1007)
        if self.kind == IXO or v >= 133:
            read |= span(200, 202)
        return read, {112} | config | span(160, 165)

    # --- values over the day

    def day_power_kw(self, day, sample):
        """Power of 5-minute sample `sample` (from 05:00) of `day`, in kW."""
        minute = FIRST_SAMPLE_MIN + 5 * sample
        return self.nominal_power / 1000.0 * sun_fraction(day, minute, self.seed)

    def output_factor(self):
        if not self.switched_on:
            return 0.0
        return min(self.power_limit, 100) / 100.0

    def power_w(self, now):
        minute = now.hour * 60 + now.minute + now.second / 60.0
        return (self.nominal_power * sun_fraction(now.date(), minute, self.seed)
                * self.output_factor())

    def samples_until(self, now):
        minutes = now.hour * 60 + now.minute - FIRST_SAMPLE_MIN
        return max(0, min(DAY_SAMPLES, minutes // 5 + 1)) if minutes >= 0 else 0

    def daily_energy_kwh(self, now):
        done = self.samples_until(now)
        return sum(self.day_power_kw(now.date(), i) for i in range(done)) * 5 / 60.0

    def total_energy_kwh(self, now):
        days = (now.date() - datetime.date(2020, 1, 1)).days
        return self.base_energy + days * self.nominal_power / 1000.0 * 4.0 + \
            self.daily_energy_kwh(now)

    # --- the register image

    def registers(self, now=None):
        now = now or sim_now()
        # The image changes with the second and with what was written; a
        # busy plant reads the same image many times a second.
        key = (now.replace(microsecond=0), self.power_limit, self.switched_on,
               self.result_code, tuple(self.config), tuple(self.clock))
        if key != self._image_key:
            if self.kind == STRINGBOX:
                image = self._stringbox(now)
            elif self.kind == TVO:
                image = self._tvo(now)
            else:
                image = self._inverter(now)
            image.setdefault(112, 0)
            image[128] = self.version
            self._image, self._image_key = image, key
        regs = dict(self._image)
        regs.update(self.overrides)
        return regs

    def _inverter(self, now):
        r = {}
        p = self.power_w(now)
        frac = p / self.nominal_power if self.nominal_power else 0.0
        status8 = (0x0040 if self.accepts_commands else 0) | (0x0080 if self.vnc else 0) | \
            (0x0100 if self.autoconsumo else 0)
        r[6], r[7], r[8] = 0, 0, status8
        r[10] = u16(250 + 200 * frac)                          # 0.1 C
        for i in range(3):
            r[11 + i] = u16((5800 + 40 * i) * (1 if p > 0 else 0.1))   # 0.1 V
            r[14 + i] = u16(p / 3 / 580.0 * 10)                 # 0.1 A
            r[17 + i] = u16(p / self.phases / 230.0 * 10 if i < self.phases else 0)
            r[20 + i] = u16(2300 + 5 * i)
            r[24 + i] = u16(p / self.phases / 10.0 if i < self.phases else 0)   # 10 W
        r[23] = 5000
        r[27], r[28], r[29] = 0, 0, 0
        total = int(round(self.total_energy_kwh(now) * 10))
        r[30], r[31] = (total >> 16) & 0xFFFF, total & 0xFFFF
        r[32], r[33] = 0, 0
        r[34] = 1 if p > 0 else 2
        for i in range(35, 41):
            r[i] = 0
        for i in range(3):
            r[41 + i] = u16(int(p * 0.02 / 3 / 10))              # 0.01 kVAR
        for i in range(4):
            r[44 + i] = u16(int(frac * 800 * (i + 1))) if i < len(self.probes) else 0
        daily = int(round(self.daily_energy_kwh(now) * 10))
        r[48], r[49] = (daily >> 16) & 0xFFFF, daily & 0xFFFF
        r[50], r[51] = 0, 0
        ident = [0x0030 | (0x01 if self.phases == 1 else 0x03)]
        ident += text_registers("%06d" % self.nominal_power, 3)
        ident += text_registers(("SIM-%s %s" % (self.kind.upper(), self.serial)), 28)
        for i, value in enumerate(ident):
            r[79 + i] = value
        r[116] = self.result_code
        for i, value in enumerate(self.config):
            r[140 + i] = value
        for i, value in enumerate(self.clock):
            r[160 + i] = value
        r[200] = u16(p * 0.3 / 3 / 100) if self.autoconsumo else 0xFFFF
        r[201] = r[202] = u16(p * 0.3 / 3 / 100) if self.autoconsumo else 0
        done = self.samples_until(now)
        for i in range(DAY_SAMPLES):
            kw = self.day_power_kw(now.date(), i) if i < done else 0.0
            r[500 + i] = u16(round(kw * 10))
        r[800] = (self.type_code & 0x1FFF) | (0x2000 if self.battery else 0) | \
            (0x4000 if self.qelt else 0)
        r[801] = (1 << len(self.probes)) - 1
        for i in range(4):
            probe = self.probes[i] if i < len(self.probes) else {}
            for j, value in enumerate(low_byte_text(probe.get("name", ""), 16)):
                r[802 + 16 * i + j] = value
            r[866 + i] = u16(probe.get("max", 0))
            for j, value in enumerate(low_byte_text(probe.get("unit", ""), 10)):
                r[871 + 10 * i + j] = value
        r[870] = self.kvpac
        for i in range(10):
            r[1000 + i] = 0
        return r

    def _stringbox(self, now):
        frac = sun_fraction(now.date(), now.hour * 60 + now.minute, self.seed)
        r = {}
        for i in range(8):
            current = u16(round(frac * (80 + 3 * i)))       # 0.1 A
            r[20 + i] = swap16(current)                      # low byte first on the wire
        return r

    def _tvo(self, now):
        r = {i: 0 for i in range(0, 4)}
        minute = now.hour * 60 + now.minute
        load = 40 + 20 * math.sin(minute / 1440.0 * 2 * math.pi + self.seed)
        m = [0] * 75
        m[0:3] = [400, 401, 399]
        nominal_va = self.nominal_power           # VA
        phase_v = 230
        m[3:6] = [u16(nominal_va * load / 100 / 3 / phase_v * 10 * (1 + 0.01 * i))
                  for i in range(3)]
        m[6] = 500
        m[10:13] = [400, 400, 400]
        m[13] = 500
        m[14:17] = [phase_v] * 3
        m[20:23] = [u16(nominal_va * load / 100 / 3 / phase_v * 10)] * 3
        m[23:26] = [u16(nominal_va * load / 100 / 3 / phase_v * 14)] * 3
        m[26:29] = [u16(round(load)), u16(round(load + 2)), u16(round(load - 2))]
        m[29:32] = [u16(nominal_va * load / 100 / 3 / 100)] * 3
        m[32] = 500
        m[36] = 4320
        m[39] = 15
        m[40] = 100
        m[42] = 45
        m[50:53] = [28, 30, 29]
        m[66] = phase_v
        m[68] = u16(nominal_va / 100)             # 0.1 kVA
        for i, value in enumerate(m):
            r[11 + i] = value
        for i in range(120, 128):
            r[i] = 0                              # all status bytes clear
        return r

    def read(self, first, count):
        if count < 1 or count > 255 or first + count > 0x10000:
            raise ModbusError(ILLEGAL_VALUE)
        self._check_faults(3, first, count)
        if self.faults.conforming and count > MAX_READ_REGISTERS:
            raise ModbusError(ILLEGAL_VALUE)
        wanted = range(first, first + count)
        if any(reg not in self.readable for reg in wanted):
            raise ModbusError(ILLEGAL_ADDRESS)
        regs = self.registers()
        values = [regs.get(reg, 0) & 0xFFFF for reg in wanted]
        for lo, hi, words in self.faults.resize:
            if first <= hi and first + count - 1 >= lo:
                values = values + [0] * words if words > 0 else values[:max(1, count + words)]
                break
        return values

    def _check_faults(self, function, first, count):
        refused = None
        for block in self.faults.exception:
            if block.hits(function, first, count) and refused is None:
                refused = block.code
        if refused is not None:
            raise ModbusError(refused)

    def write(self, function, first, values, peer=""):
        self._check_faults(function, first, len(values))
        faults = self.faults
        if faults.clock_exception and first <= 165 and first + len(values) - 1 >= 160:
            raise ModbusError(faults.clock_exception)
        if faults.update_exception and first == 112 and values[:1] == [UPDATE_COMMAND]:
            raise ModbusError(faults.update_exception)
        if not values or any(first + i not in self.writable for i in range(len(values))):
            raise ModbusError(ILLEGAL_ADDRESS)
        with self.lock:
            self.write_seq += 1
            self.writes.append({
                "seq": self.write_seq,
                "time": datetime.datetime.now().isoformat(timespec="milliseconds"),
                "function": function, "register": first, "values": list(values),
                "peer": peer,
            })
        for i, value in enumerate(values):
            self._store(first + i, value)

    def _store(self, reg, value):
        if 140 <= reg <= 147:
            self.config[reg - 140] = value
        elif 160 <= reg <= 165:
            self.clock[reg - 160] = value
        elif reg == 112:
            if value == APPLY_COMMAND:
                self.applies += 1
                self._apply()
            elif value == UPDATE_COMMAND:
                self.update_triggers += 1

    def _apply(self):
        """Takes the command block into effect: power limit and on/off."""
        mask, power, onoff = self.config[0], self.config[1], self.config[4]
        if mask & 0x0001 and power != 0xFFFF:
            self.power_limit = power
        if mask & 0x0008 and onoff in (1, 2):
            self.switched_on = onoff == 2

    def summary(self):
        return {
            "id": self.id, "kind": self.kind, "name": self.name,
            "version": self.version, "type_text": self.type_text,
            "nominal_power": self.nominal_power, "old_modbus": self.old_modbus,
        }

    def state(self):
        with self.lock:
            writes = len(self.writes)
            uploads = list(self.uploads)
        return dict(self.summary(), **{
            "result": self.result_code, "config": list(self.config),
            "power_limit": self.power_limit, "switched_on": self.switched_on,
            "clock": list(self.clock), "applies": self.applies,
            "update_triggers": self.update_triggers, "writes": writes,
            "uploads": uploads, "requests": self.requests,
            "connections": self.connections, "dropped": self.dropped,
            "held": self.held, "held_max": self.held_max,
            "overrides": {str(k): v for k, v in sorted(self.overrides.items())},
            "faults": self.faults.to_json(),
        })

    def take_writes(self, clear=False):
        with self.lock:
            out = list(self.writes)
            if clear:
                self.writes.clear()
        return out

