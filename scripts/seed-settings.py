#!/usr/bin/python3
"""Writes a settings folder that holds a simulated plant.

Reads the simulator's ready lines (EQUIP id=... kind=... address=... modbus=...
ftp=... type=...) on standard input and writes, under CONFIG/Norvel/:
  KalmoDataControl.ini  the registry of equipment (six aligned lists) and the
                        plant list, as the program stores them;
  <key>.ini             per equipment, the IXO and TVO kind flags.
Each --plant NAME holds every equipment; --plant NAME=KIND,KIND only the
equipment of those kinds (inverter, ixo, stringbox, tvo), so that the same
simulated equipment may stand in several plants. The plant list holds the
plants in the order given (the first-use dialog offers the first one), then
"LOCAL".
Only the demo and the tests use it; it never touches the user's own folder
unless told to write there.
"""
import argparse
import json
import os
import sys


def ini_text(value):
    # QSettings quotes values that hold commas
    return '"' + value.replace('\\', '\\\\').replace('"', '\\"') + '"'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--config', required=True, help='the XDG_CONFIG_HOME to fill')
    ap.add_argument('--plant', action='append',
                    help='NAME or NAME=KIND,KIND... (repeatable; default SIM)')
    ap.add_argument('--names', help='the simulator\'s plant file, for the equipment names')
    args = ap.parse_args()

    names = {}
    if args.names:
        with open(args.names) as f:
            for e in json.load(f).get('equipment', []):
                if 'id' in e:
                    names[e['id']] = e.get('name', e['id'])
    equipment = []
    for line in sys.stdin:
        line = line.strip()
        if not line.startswith('EQUIP '):
            continue
        fields = dict(f.split('=', 1) for f in line.split()[1:] if '=' in f)
        equipment.append(fields)
    if not equipment:
        sys.exit('seed-settings: no EQUIP lines on standard input')
    plants = []
    for spec in args.plant or ['SIM']:
        name, _, kinds = spec.partition('=')
        if not name or name == 'LOCAL' or any(c in name for c in ',-/\\'):
            sys.exit('seed-settings: bad plant name %r' % name)
        plants.append((name, set(kinds.split(',')) if kinds else None))

    folder = os.path.join(args.config, 'Norvel')
    os.makedirs(folder, exist_ok=True)
    lists = {k: [] for k in ('InvList', 'InvListNames', 'InvListDnsNames', 'InvListVers',
                             'InvListPorts', 'InvListFtpPorts')}
    members = [(e, plant) for plant, kinds in plants for e in equipment
               if kinds is None or e['kind'] in kinds]
    for e, plant in members:
        key = '%s-%s-%s' % (e['address'], e['modbus'], plant)
        version = e.get('type', '---')
        if e['kind'] == 'stringbox' and not version.startswith('SB_'):
            version = 'SB_' + version
        lists['InvList'].append(key)
        lists['InvListNames'].append(names.get(e['id'], e['id']).replace(',', ' '))
        lists['InvListDnsNames'].append('NO_DNS_NAME')
        lists['InvListVers'].append(version)
        lists['InvListPorts'].append(e['modbus'])
        lists['InvListFtpPorts'].append(e['ftp'] if e.get('ftp', '-') != '-' else '21')
        with open(os.path.join(folder, key + '.ini'), 'w') as f:
            f.write('[inv]\n')
            f.write('IsIXO=%s\n' % ('true' if e['kind'] in ('ixo', 'stringbox') else 'false'))
            f.write('IsTVO=%s\n' % ('true' if e['kind'] == 'tvo' else 'false'))
            f.write('IsExcluded=false\n')

    with open(os.path.join(folder, 'KalmoDataControl.ini'), 'w') as f:
        f.write('[app]\n')
        f.write('PlantList=%s\n' % ini_text(''.join(p + ',' for p, _ in plants) + 'LOCAL,'))
        for name, items in lists.items():
            f.write('Inverters\\%s=%s\n' % (name, ini_text(''.join(i + ',' for i in items))))


if __name__ == '__main__':
    main()
