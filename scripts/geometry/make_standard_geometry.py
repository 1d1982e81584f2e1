#!/usr/bin/env python3
"""Assemble assets/geometry/standard_geometry.cif from a monomer library.

Reads the per-residue entries of Debian's refmac-dictionary package
(/usr/share/refmac/monomers, LGPL-3), adds ideal x, y, z for every atom
(built along each entry's _chem_comp_tree from its own bonds, angles and
torsions, then relaxed against all of its restraints and checked), a
backbone class per atom, the C-terminal OXT of amino acids, and writes the
peptide links from standard published peptide geometry and the links
between two named residues (disulfide, N-glycosylation, glycosidic bonds)
from typical values of high-resolution structures. Where building along
the tree misses an entry's restraints (fused rings, many chiral centres),
the library's own coordinates are refined against them instead; every
entry's ideal coordinates are checked against its own bonds (to 0.02 A or
1.5 esd), angles (to 3 deg or 1.5 esd) and chiral centres, and the
generator stops when they miss.

Usage: make_standard_geometry.py [monomer dir] [output file]
A development tool: not run by the build or the tests.
"""

import math
import os
import sys

AMINO_ACIDS = ["ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS",
               "ILE", "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP",
               "TYR", "VAL", "MSE"]
OTHERS = ["HOH", "NA", "K", "MG", "CA", "ZN", "MN", "CL", "FE",
          # sugars of glycans, then the ligands most often found in deposits
          "NAG", "BMA", "MAN", "FUC", "GAL", "SO4", "PO4", "GOL", "EDO",
          "ACT", "PEG", "HEM", "ADP", "ATP", "NAD", "FAD"]

TETRAHEDRAL = math.degrees(math.acos(-1.0 / 3.0))

MAIN = {"N", "C"}
REPORTER = {"CA"}
BOTH = {"O", "OXT", "CB", "HA", "HA2", "HA3", "H", "H2", "H3"}

# distance along x between the ideal coordinates of consecutive entries,
# and the least gap between an entry and the next (larger entries)
ENTRY_SPACING = 25.0
ENTRY_GAP = 10.0

# peptide link geometry (standard published values)
PEPTIDE_CN = 1.329
ANGLE_CA_C_N = 116.2
ANGLE_C_N_CA = 121.7
ANGLE_O_C_N = 123.0
OMEGA_TRANS = 180.0
OMEGA_CIS = 0.0
PRO_C_N_CA = 119.3
PRO_C_N_CD = 128.4

# links between two named residues: the bond joins atom 1 of residue 1 to
# atom 2 of residue 2; each angle is centred on one of the two
DISULFIDE = ("SG", "SG", 2.031, 0.020)
DISULFIDE_ANGLE = ("CB", 104.2, 2.1)
GLYCOSYLATION = ("ND2", "C1", 1.439, 0.020)
GLYCOSYLATION_ND2 = [("CG", 124.0, 2.0), ("HD21", 118.0, 3.0),
                     ("HD22", 118.0, 3.0)]
GLYCOSYLATION_C1 = [("O5", 107.5, 2.5), ("C2", 112.0, 2.5), ("H1", 109.5, 3.0)]
GLYCOSIDIC_LENGTH = (1.439, 0.020)
GLYCOSIDIC_AT_O = 116.5, 3.0
# angles at the anomeric carbon C1 to the oxygen it binds, by anomer
GLYCOSIDIC_AT_C1 = {"ALPHA": [("O5", 111.5, 2.5), ("C2", 109.5, 3.0),
                              ("H1", 109.5, 3.0)],
                    "BETA": [("O5", 107.5, 2.5), ("C2", 108.5, 3.0),
                             ("H1", 109.5, 3.0)]}
# (residue whose oxygen is bound, its oxygen's number, sugar whose C1
# binds it, anomer of that sugar)
GLYCOSIDIC = [("NAG", 4, "NAG", "BETA"), ("NAG", 4, "BMA", "BETA"),
              ("NAG", 4, "GAL", "BETA"), ("NAG", 3, "GAL", "BETA"),
              ("NAG", 6, "FUC", "ALPHA"), ("NAG", 3, "FUC", "ALPHA"),
              ("BMA", 3, "MAN", "ALPHA"), ("BMA", 6, "MAN", "ALPHA"),
              ("BMA", 4, "NAG", "BETA"),
              ("MAN", 2, "MAN", "ALPHA"), ("MAN", 3, "MAN", "ALPHA"),
              ("MAN", 6, "MAN", "ALPHA"),
              ("MAN", 2, "NAG", "BETA"), ("MAN", 4, "NAG", "BETA"),
              ("MAN", 6, "NAG", "BETA"),
              ("GAL", 2, "FUC", "ALPHA")]


# ---------------------------------------------------------------- CIF text

def tokenise(text):
    tokens = []
    for line in text.splitlines():
        if line.startswith(";"):
            raise ValueError("multi-line text fields are not expected")
        i = 0
        n = len(line)
        while i < n:
            c = line[i]
            if c.isspace():
                i += 1
            elif c == "#":
                break
            elif c in "'\"":
                j = i + 1
                while j < n and not (line[j] == c and (j + 1 == n or line[j + 1].isspace())):
                    j += 1
                tokens.append(line[i + 1:j])
                i = j + 1
            else:
                j = i
                while j < n and not line[j].isspace():
                    j += 1
                tokens.append(line[i:j])
                i = j
    return tokens


def read_blocks(path):
    """Returns {block name: {category: [row dicts]}}."""
    tokens = tokenise(open(path).read())
    blocks = {}
    block = None
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if t.startswith("data_"):
            block = blocks.setdefault(t[5:], {})
            i += 1
        elif t == "loop_":
            i += 1
            tags = []
            while i < len(tokens) and tokens[i].startswith("_"):
                tags.append(tokens[i])
                i += 1
            values = []
            while i < len(tokens) and not tokens[i].startswith("_") \
                    and tokens[i] != "loop_" and not tokens[i].startswith("data_"):
                values.append(tokens[i])
                i += 1
            cat = tags[0].split(".")[0]
            names = [tg.split(".", 1)[1] for tg in tags]
            rows = [dict(zip(names, values[k:k + len(names)]))
                    for k in range(0, len(values), len(names))]
            block.setdefault(cat, []).extend(rows)
        elif t.startswith("_"):
            cat, _, name = t.partition(".")
            if block is None:
                block = blocks.setdefault("", {})
            rows = block.setdefault(cat, [{}])
            rows[0][name] = tokens[i + 1]
            i += 2
        else:
            i += 1
    return blocks


# ---------------------------------------------------------------- vectors

def sub(a, b): return [a[0] - b[0], a[1] - b[1], a[2] - b[2]]
def add(a, b): return [a[0] + b[0], a[1] + b[1], a[2] + b[2]]
def mul(a, s): return [a[0] * s, a[1] * s, a[2] * s]
def dot(a, b): return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]
def norm(a): return math.sqrt(dot(a, a))
def unit(a):
    n = norm(a)
    return mul(a, 1.0 / n) if n > 1e-12 else [0.0, 0.0, 0.0]
def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2],
            a[0] * b[1] - a[1] * b[0]]


def angle_at(a, b, c):
    u, v = unit(sub(a, b)), unit(sub(c, b))
    return math.degrees(math.acos(max(-1.0, min(1.0, dot(u, v)))))


def torsion(p0, p1, p2, p3):
    b1, b2, b3 = sub(p1, p0), sub(p2, p1), sub(p3, p2)
    n1, n2 = cross(b1, b2), cross(b2, b3)
    x = dot(n1, n2)
    y = dot(cross(n1, unit(b2)), n2)
    return -math.degrees(math.atan2(y, x))


def place(a, b, c, length, ang, tors):
    """Position d with |cd| = length, angle bcd = ang, torsion abcd = tors."""
    bc = unit(sub(c, b))
    n = unit(cross(sub(b, a), bc))
    m = cross(n, bc)
    th, ph = math.radians(ang), math.radians(tors)
    d2 = [-length * math.cos(th), length * math.sin(th) * math.cos(ph),
          length * math.sin(th) * math.sin(ph)]
    return add(c, add(mul(bc, d2[0]), add(mul(m, d2[1]), mul(n, d2[2]))))


def chiral_volume(c, a, b, d):
    return dot(sub(a, c), cross(sub(b, c), sub(d, c)))


def wrap(x):
    while x > 180: x -= 360
    while x <= -180: x += 360
    return x


# ---------------------------------------------------------------- entries

def fix_restraints(entry):
    """Mends the library entries whose restraints no coordinates can meet.
    HEM holds its iron off centre (Fe-N 1.85 to 2.09 A,
    Fe-N-C 117 and 133 deg at one nitrogen) against a flat, symmetric ring:
    the four Fe-N bonds take their mean, and the two Fe-N-C angles at each
    nitrogen take the mean of the pair."""
    if entry.code == "HEM":
        iron = [k for k, bd in enumerate(entry.bonds) if "FE" in bd[:2]]
        mean = sum(entry.bonds[k][2] for k in iron) / len(iron)
        for k in iron:
            a, b, d, sd = entry.bonds[k]
            entry.bonds[k] = (a, b, mean, sd)
        pairs = {}
        for k, (a, b, c, v, sd) in enumerate(entry.angles):
            if "FE" in (a, c) and b != "FE":
                pairs.setdefault(b, []).append(k)
        for ks in pairs.values():
            mean = sum(entry.angles[k][3] for k in ks) / len(ks)
            for k in ks:
                a, b, c, v, sd = entry.angles[k]
                entry.angles[k] = (a, b, c, mean, sd)


class Entry:
    def __init__(self, code, block):
        self.code = code
        self.block = block
        self.atoms = [r["atom_id"] for r in block.get("_chem_comp_atom", [])]
        self.elements = {r["atom_id"]: r["type_symbol"]
                         for r in block.get("_chem_comp_atom", [])}
        self.bonds = [(r["atom_id_1"], r["atom_id_2"], float(r["value_dist"]),
                       float(r["value_dist_esd"]))
                      for r in block.get("_chem_comp_bond", [])]
        self.angles = [(r["atom_id_1"], r["atom_id_2"], r["atom_id_3"],
                        float(r["value_angle"]), float(r["value_angle_esd"]))
                       for r in block.get("_chem_comp_angle", [])]
        fix_restraints(self)
        self.torsions = [(r["atom_id_1"], r["atom_id_2"], r["atom_id_3"],
                          r["atom_id_4"], float(r["value_angle"]),
                          float(r["value_angle_esd"]), int(r["period"]))
                         for r in block.get("_chem_comp_tor", [])]
        self.chirals = [(r["atom_id_centre"], r["atom_id_1"], r["atom_id_2"],
                         r["atom_id_3"], r["volume_sign"].lower())
                        for r in block.get("_chem_comp_chir", [])]
        planes = {}
        for r in block.get("_chem_comp_plane_atom", []):
            planes.setdefault(r["plane_id"], []).append(r["atom_id"])
        self.planes = [p for p in planes.values() if len(p) >= 4]
        self.tree = [(r["atom_id"], r["atom_back"], r["connect_type"])
                     for r in block.get("_chem_comp_tree", [])]
        self.xyz = {}

    def add_oxt(self):
        """Amino acids carry the C-terminal oxygen too, so that the last
        residue of a chain is fully restrained."""
        if "OXT" in self.atoms:
            return
        self.atoms.append("OXT")
        self.elements["OXT"] = "O"
        self.bonds.append(("C", "OXT", 1.231, 0.020))
        ca_c_o = next(a[3] for a in self.angles
                      if {a[0], a[2]} == {"CA", "O"} and a[1] == "C")
        self.angles.append(("CA", "C", "OXT", 118.0, 2.0))
        self.angles.append(("O", "C", "OXT", 360.0 - ca_c_o - 118.0, 2.0))
        self.tree.append(("OXT", "C", "."))
        if "N" in self.atoms:
            self.torsions.append(("N", "CA", "C", "OXT", 180.0, 20.0, 0))

    def ring_bond(self, a, b):
        """True when a and b are also joined by a path avoiding their bond."""
        links = {}
        for x, y, d, s in self.bonds:
            if {x, y} != {a, b}:
                links.setdefault(x, set()).add(y)
                links.setdefault(y, set()).add(x)
        seen, todo = {a}, [a]
        while todo:
            n = todo.pop()
            for m in links.get(n, ()):
                if m == b:
                    return True
                if m not in seen:
                    seen.add(m)
                    todo.append(m)
        return False

    # restraint terms: (kind, atoms, target, sigma)
    def terms(self):
        out = []
        for a, b, d, s in self.bonds:
            out.append(("bond", (a, b), d, max(s, 0.01)))
        for a, b, c, v, s in self.angles:
            out.append(("angle", (a, b, c), v, max(s, 0.5)))
        for a, b, c, d, v, s, p in self.torsions:
            if s < 30:
                # inside a ring the listed value itself holds (other periods
                # would not close it); period 0 marks a fixed torsion
                period = 1 if p == 0 or self.ring_bond(b, c) else p
                out.append(("torsion", (a, b, c, d), (v, period),
                            max(s, 2.0)))
        for c, a, b, d, sign in self.chirals:
            if sign.startswith("pos") or sign.startswith("neg"):
                out.append(("chiral", (c, a, b, d),
                            1 if sign.startswith("pos") else -1, 0.2))
        for p in self.planes:
            out.append(("plane", tuple(p), 0.0, 0.1))
        return out


def plane_normal(points):
    """Normal of the least-squares plane through centred points: the
    eigenvector of the smallest eigenvalue of their scatter matrix, found by
    power iteration on (trace - scatter)."""
    c = [[sum(p[i] * p[j] for p in points) for j in range(3)] for i in range(3)]
    tr = c[0][0] + c[1][1] + c[2][2]
    m = [[(tr if i == j else 0.0) - c[i][j] for j in range(3)] for i in range(3)]
    v = [0.577, 0.577, 0.577]
    for _ in range(60):
        w = [sum(m[i][j] * v[j] for j in range(3)) for i in range(3)]
        n = norm(w)
        if n < 1e-12:
            break
        v = mul(w, 1.0 / n)
    return v


def term_energy(term, xyz):
    kind, names, target, sigma = term
    if kind == "plane":
        # planes bind the atoms placed so far, so rings grow flat and close
        names = [n for n in names if n in xyz]
        if len(names) < 4:
            return 0.0
    elif any(n not in xyz for n in names):
        return 0.0
    p = [xyz[n] for n in names]
    if kind == "bond":
        return ((norm(sub(p[0], p[1])) - target) / sigma) ** 2
    if kind == "angle":
        return ((angle_at(*p) - target) / sigma) ** 2
    if kind == "torsion":
        value, period = target
        t = torsion(*p)
        step = 360.0 / period
        diff = min(abs(wrap(t - value - k * step)) for k in range(period))
        return (diff / sigma) ** 2
    if kind == "chiral":
        v = chiral_volume(*p)
        if v * target >= 0.3:
            return 0.0
        return ((v * target - 0.3) / sigma) ** 2
    if kind == "plane":
        centre = mul([sum(q[i] for q in p) for i in range(3)], 1.0 / len(p))
        nrm = plane_normal([sub(q, centre) for q in p])
        return sum((dot(sub(q, centre), nrm) / sigma) ** 2 for q in p)
    return 0.0


def build(entry):
    atoms = entry.atoms
    xyz = entry.xyz
    bonded = {}
    lengths = {}
    for a, b, d, s in entry.bonds:
        bonded.setdefault(a, []).append(b)
        bonded.setdefault(b, []).append(a)
        lengths[(a, b)] = lengths[(b, a)] = d
    angle_of = {}
    for a, b, c, v, s in entry.angles:
        angle_of[(a, b, c)] = angle_of[(c, b, a)] = v
    terms = entry.terms()

    back = {t[0]: t[1] for t in entry.tree if t[2] != "ADD"}
    order = [t[0] for t in entry.tree if t[2] != "ADD" and t[0] in atoms]
    order += [a for a in atoms if a not in order]
    # heavy atoms first, so that a chiral centre's hand is settled by its
    # heavy neighbours before hydrogens fill the remaining places
    # heavy atoms first, and substituents of a ring only once the ring is
    # closed, so they take the place the ring leaves free
    ring = {a for a in atoms
            if any(entry.ring_bond(a, n) for n in bonded.get(a, []))}
    heavy = [a for a in order if entry.elements[a] != "H"]
    centres = {c[0] for c in entry.chirals}
    late = [a for a in heavy if a not in ring and back.get(a) in ring
            and back.get(a) not in centres]
    order = [a for a in heavy if a not in late] + late + \
            [a for a in order if entry.elements[a] == "H"]

    def parent_of(name):
        b = back.get(name)
        if b in xyz:
            return b
        for n in bonded.get(name, []):
            if n in xyz:
                return n
        return None

    for sweep in range(3):
        place_all(entry, order, parent_of, bonded, lengths, angle_of, terms,
                  sweep > 0)

    relax(entry, terms)


def place_all(entry, order, parent_of, bonded, lengths, angle_of, terms,
              again):
    """Places atoms along the tree, each at the torsion that best fits the
    restraints to atoms already placed; a second sweep re-places every atom
    with the whole entry in view."""
    xyz = entry.xyz
    for name in order:
        if again:
            if order.index(name) < 3:
                continue
            del xyz[name]
        placed = list(xyz)
        if not placed:
            xyz[name] = [0.0, 0.0, 0.0]
            continue
        b = parent_of(name)
        if b is None:
            # unbonded atom (e.g. water hydrogens listed first): park it
            xyz[name] = [2.0 * len(placed), 0.0, 0.0]
            continue
        length = lengths.get((b, name), 1.5)
        a = parent_of(b) if len(placed) > 1 else None
        if a is None or a == name:
            others = [n for n in bonded.get(b, []) if n in xyz and n != name]
            a = others[0] if others else None
        if a is None:
            xyz[name] = add(xyz[b], [0.0, 0.0, length])
            continue
        ang = angle_of.get((a, b, name), 109.5)
        refs = [n for n in bonded.get(a, []) if n in xyz and n not in (b, name)]
        refs += [n for n in bonded.get(b, []) if n in xyz and n not in (a, name)]
        if not refs:
            # a third, fictitious point fixes the frame of the first angle
            d = add(xyz[a], [1.0, 1.0, 0.0]) if abs(xyz[a][2] - xyz[b][2]) > 1e-6 \
                else add(xyz[a], [0.0, 1.0, 1.0])
        else:
            d = xyz[refs[0]]
        local = [t for t in terms if name in t[1]]
        best, best_e = None, None
        for step in range(0, 360, 2):
            trial = place(d, xyz[a], xyz[b], length, ang, float(step))
            xyz[name] = trial
            e = sum(term_energy(t, xyz) for t in local)
            if best_e is None or e < best_e:
                best, best_e = trial, e
        xyz[name] = best


def relax(entry, terms, cycles=3000):
    xyz = entry.xyz
    names = list(xyz)
    by_atom = {n: [t for t in terms if n in t[1]] for n in names}
    step = 0.02
    for cycle in range(cycles):
        moved = 0.0
        for n in names:
            local = by_atom[n]
            if not local:
                continue
            e0 = sum(term_energy(t, xyz) for t in local)
            grad = [0.0, 0.0, 0.0]
            h = 1e-4
            for i in range(3):
                xyz[n][i] += h
                grad[i] = (sum(term_energy(t, xyz) for t in local) - e0) / h
                xyz[n][i] -= h
            g = norm(grad)
            if g < 1e-9:
                continue
            move = mul(grad, -min(step, 0.5 * e0 / (g * g) if g > 0 else 0) / 1.0)
            trial = add(xyz[n], move)
            old = xyz[n]
            xyz[n] = trial
            if sum(term_energy(t, xyz) for t in local) > e0:
                xyz[n] = old
            else:
                moved = max(moved, norm(move))
        if moved < 1e-6:
            break


def library_coordinates(entry):
    """The library's own x, y, z of the entry, when every atom has them."""
    xyz = {}
    for r in entry.block.get("_chem_comp_atom", []):
        try:
            xyz[r["atom_id"]] = [float(r[k]) for k in ("x", "y", "z")]
        except (KeyError, ValueError):
            return None
    return xyz if set(xyz) == set(entry.atoms) else None


def refine(entry, terms, cycles=3000):
    """Steepest descent atom by atom, each step shortened until it lowers
    the energy: for coordinates that are close already, and restraints
    that cannot all be met at once. Plane normals are taken afresh once a
    cycle, so that large planes stay cheap."""
    xyz = entry.xyz
    names = list(xyz)
    by_atom = {n: [t for t in terms if n in t[1]] for n in names}
    planes = [t for t in terms if t[0] == "plane"]
    normals = {}

    def energy(local):
        e = 0.0
        for t in local:
            if t[0] != "plane":
                e += term_energy(t, xyz)
                continue
            p = [xyz[n] for n in t[1]]
            centre = mul([sum(q[i] for q in p) for i in range(3)], 1.0 / len(p))
            nrm = normals[t[1]]
            e += sum((dot(sub(q, centre), nrm) / t[3]) ** 2 for q in p)
        return e

    for cycle in range(cycles):
        for t in planes:
            p = [xyz[n] for n in t[1]]
            centre = mul([sum(q[i] for q in p) for i in range(3)], 1.0 / len(p))
            normals[t[1]] = plane_normal([sub(q, centre) for q in p])
        moved = 0.0
        for n in names:
            local = by_atom[n]
            if not local:
                continue
            e0 = energy(local)
            grad = [0.0, 0.0, 0.0]
            h = 1e-5
            for i in range(3):
                xyz[n][i] += h
                grad[i] = (energy(local) - e0) / h
                xyz[n][i] -= h
            g = norm(grad)
            if g < 1e-9:
                continue
            old = xyz[n]
            length = min(0.05, 0.5 * e0 / g)
            for halving in range(12):
                trial = add(old, mul(grad, -length / g))
                xyz[n] = trial
                if energy(local) < e0:
                    moved = max(moved, length)
                    break
                length *= 0.5
            else:
                xyz[n] = old
        if moved < 1e-5:
            break


# what the ideal coordinates may miss a restraint by: 0.02 A and 3 deg, or
# 1.5 esd where that is more (the library's fused rings of nucleotides
# cannot be met closer)
def bond_allowance(esd): return max(0.02, 1.5 * esd)
def angle_allowance(esd): return max(3.0, 1.5 * esd)


def misses(entry):
    """Largest deviations of the ideal coordinates from the entry's bonds
    and angles, each as a share of its allowance, and the chiral centres of
    the wrong hand."""
    xyz = entry.xyz
    worst_bond = max([abs(norm(sub(xyz[a], xyz[b])) - d) / bond_allowance(s)
                      for a, b, d, s in entry.bonds] or [0])
    worst_angle = max([abs(angle_at(xyz[a], xyz[b], xyz[c]) - v)
                       / angle_allowance(s)
                       for a, b, c, v, s in entry.angles] or [0])
    bad_chiral = [c for c, a, b, d, sign in entry.chirals
                  if (sign.startswith("pos") and chiral_volume(xyz[c], xyz[a], xyz[b], xyz[d]) <= 0)
                  or (sign.startswith("neg") and chiral_volume(xyz[c], xyz[a], xyz[b], xyz[d]) >= 0)]
    return worst_bond, worst_angle, bad_chiral


def meets(worst):
    return worst[0] <= 1.0 and worst[1] <= 1.0 and not worst[2]


def check(entry):
    """Stops the generator when the ideal coordinates miss the entry's own
    restraints."""
    worst = misses(entry)
    if not meets(worst):
        raise SystemExit("%s: ideal coordinates miss their restraints "
                         "(bond %.2f, angle %.2f of the allowance, "
                         "chirality %s)" % ((entry.code,) + worst))
    return worst[0], worst[1]


def small_rings(entry):
    """Rings of five and six atoms, each as its atoms in ring order."""
    links = {}
    for a, b, d, sd in entry.bonds:
        links.setdefault(a, set()).add(b)
        links.setdefault(b, set()).add(a)
    rings = {}

    def walk(path):
        if len(path) > 6:
            return
        for n in links.get(path[-1], ()):
            if n == path[0] and len(path) >= 5:
                rings.setdefault(frozenset(path), list(path))
            elif n not in path and n > path[0]:
                walk(path + [n])

    for start in links:
        walk([start])
    return list(rings.values())


def consistent_angles(entry):
    """Makes the angles of an entry meetable by some coordinates, each
    group shifted by equal shares: the six angles about a four-bonded atom
    may sum to six tetrahedral angles at most, the three about a flat
    three-bonded atom to 360 deg, and the angles inside a ring of n atoms
    to (n - 2) 180 deg at most, exactly that when the ring is flat (a
    four-bonded atom in a plane, as the iron of a haem, is left be). The
    library gives some entries more (phosphates with 119.9 deg between
    their oxygens, a ribose with 111 deg at every carbon)."""
    index = {}
    for k, (a, b, c, v, sd) in enumerate(entry.angles):
        index[(a, b, c)] = index[(c, b, a)] = k
    neighbours = {}
    for a, b, d, sd in entry.bonds:
        neighbours.setdefault(a, []).append(b)
        neighbours.setdefault(b, []).append(a)
    flat = set()
    for p in entry.planes:
        flat |= set(p)

    groups = []
    for centre, ns in neighbours.items():
        ks = [index.get((ns[i], centre, ns[j])) for i in range(len(ns))
              for j in range(i + 1, len(ns))]
        if None in ks:
            continue
        if len(ns) == 4 and centre not in flat:
            groups.append((ks, 6 * TETRAHEDRAL, False))
        elif len(ns) == 3 and centre in flat:
            groups.append((ks, 360.0, True))
    for ring in small_rings(entry):
        n = len(ring)
        ks = [index.get((ring[i - 1], ring[i], ring[(i + 1) % n]))
              for i in range(n)]
        if None not in ks:
            groups.append((ks, (n - 2) * 180.0, set(ring) <= flat))

    angles = [list(x) for x in entry.angles]
    for sweep in range(50):
        for ks, limit, exact in groups:
            excess = sum(angles[k][3] for k in ks) - limit
            if excess > 1e-6 or (exact and excess < -1e-6):
                for k in ks:
                    angles[k][3] -= excess / len(ks)
    entry.angles = [tuple(x) for x in angles]


def make_coordinates(entry):
    """Ideal coordinates built along the tree; where those miss the
    restraints (fused rings, many chiral centres), the library's own
    coordinates refined against them."""
    build(entry)
    if meets(misses(entry)):
        return
    start = library_coordinates(entry)
    if start is None:
        return
    consistent_angles(entry)
    entry.xyz = start
    refine(entry, entry.terms())


# ---------------------------------------------------------------- output

def q(text):
    if text == "" or any(c.isspace() for c in text) or text[0] in "_#$'\"[];":
        return '"' + text + '"'
    return text


def backbone_class(entry, name):
    if entry.code not in AMINO_ACIDS:
        return "."
    if name in REPORTER:
        return "reporter"
    if name in MAIN:
        return "main"
    if name in BOTH:
        return "both"
    return "side"


def write_entry(out, entry, shift):
    """Entries sit side by side, shift apart along x: the reader knots a
    dictionary's atoms, and entries on top of one another would bond."""
    c = entry.code
    out.append("data_comp_%s" % c)
    out.append("#")
    out.append("loop_")
    for tag in ("comp_id", "atom_id", "type_symbol", "x", "y", "z",
                "backbone_type"):
        out.append("_chem_comp_atom.%s" % tag)
    for a in entry.atoms:
        x, y, z = entry.xyz[a]
        x += shift
        out.append("%-4s %-5s %-3s %8.3f %8.3f %8.3f %s"
                   % (c, q(a), entry.elements[a], x, y, z,
                      backbone_class(entry, a)))
    if entry.tree:
        out.append("loop_")
        for tag in ("comp_id", "atom_id", "atom_back", "connect_type"):
            out.append("_chem_comp_tree.%s" % tag)
        for a, b, t in entry.tree:
            out.append("%-4s %-5s %-5s %s" % (c, q(a), q(b), t))
    if entry.bonds:
        out.append("loop_")
        for tag in ("comp_id", "atom_id_1", "atom_id_2", "value_dist",
                    "value_dist_esd"):
            out.append("_chem_comp_bond.%s" % tag)
        for a, b, d, s in entry.bonds:
            out.append("%-4s %-5s %-5s %6.3f %6.3f" % (c, q(a), q(b), d, s))
    if entry.angles:
        out.append("loop_")
        for tag in ("comp_id", "atom_id_1", "atom_id_2", "atom_id_3",
                    "value_angle", "value_angle_esd"):
            out.append("_chem_comp_angle.%s" % tag)
        for a, b, cc, v, s in entry.angles:
            out.append("%-4s %-5s %-5s %-5s %8.3f %6.3f"
                       % (c, q(a), q(b), q(cc), v, s))
    if entry.torsions:
        out.append("loop_")
        for tag in ("comp_id", "atom_id_1", "atom_id_2", "atom_id_3",
                    "atom_id_4", "value_angle", "value_angle_esd", "period"):
            out.append("_chem_comp_tor.%s" % tag)
        for a, b, cc, d, v, s, p in entry.torsions:
            out.append("%-4s %-5s %-5s %-5s %-5s %8.3f %6.3f %d"
                       % (c, q(a), q(b), q(cc), q(d), v, s, p))
    if entry.chirals:
        out.append("loop_")
        for tag in ("comp_id", "atom_id_centre", "atom_id_1", "atom_id_2",
                    "atom_id_3", "volume_sign"):
            out.append("_chem_comp_chir.%s" % tag)
        for cc, a, b, d, sign in entry.chirals:
            out.append("%-4s %-5s %-5s %-5s %-5s %s"
                       % (c, q(cc), q(a), q(b), q(d), sign))
    if entry.planes:
        out.append("loop_")
        for tag in ("comp_id", "plane_id", "atom_id", "dist_esd"):
            out.append("_chem_comp_plane_atom.%s" % tag)
        for k, p in enumerate(entry.planes):
            for a in p:
                out.append("%-4s plan-%d %-5s 0.020" % (c, k + 1, q(a)))
    out.append("#")


def residue_links(entries):
    """Links between two named residues: (id, name, residue 1, atom 1,
    residue 2, atom 2, length, esd, angles as (a, centre, c, value, esd)).
    Angles naming an atom an entry lacks are left out."""
    links = []

    def has(code, name):
        return name in entries[code].atoms

    def angles_at(code, centre, far, rows):
        return [(a, centre, far, v, sd) for a, v, sd in rows if has(code, a)]

    a1, a2, d, sd = DISULFIDE
    ang = [(DISULFIDE_ANGLE[0], "SG", "SG") + DISULFIDE_ANGLE[1:]]
    links.append(("SS", "disulfide bridge", "CYS", a1, "CYS", a2, d, sd, ang))

    a1, a2, d, sd = GLYCOSYLATION
    ang = angles_at("ASN", a1, a2, GLYCOSYLATION_ND2) + \
          angles_at("NAG", a2, a1, GLYCOSYLATION_C1)
    links.append(("NAG-ASN", "N-glycosylation", "ASN", a1, "NAG", a2, d, sd,
                  ang))

    for acceptor, n, donor, anomer in GLYCOSIDIC:
        oxygen, carbon = "O%d" % n, "C%d" % n
        for code, name in ((acceptor, oxygen), (acceptor, carbon),
                           (donor, "C1")):
            if not has(code, name):
                raise SystemExit("%s has no atom %s" % (code, name))
        ang = [(carbon, oxygen, "C1") + GLYCOSIDIC_AT_O]
        ang += angles_at(donor, "C1", oxygen, GLYCOSIDIC_AT_C1[anomer])
        link_id = "%s-%s-%s1-%d" % (donor, acceptor, anomer, n)
        name = "%s(%s1-%d)%s" % (donor, anomer.lower(), n, acceptor)
        links.append((link_id, name, acceptor, oxygen, donor, "C1")
                     + GLYCOSIDIC_LENGTH + (ang,))
    return links


def write_links(out, h_angle, links):
    out.append("data_link_list")
    out.append("#")
    out.append('# Link ids of links that join any residue name the residue codes')
    out.append('# a link applies to: "." any residue, "NOT PRO" all but proline,')
    out.append('# PRO proline only. The bond and the angles at C belong to the')
    out.append('# residue before the bond; the angles at N to the one after it.')
    out.append('# A link with two residue codes joins those residues only: its')
    out.append('# bond joins atom_id_1 of comp_id_1 to atom_id_2 of comp_id_2, and')
    out.append('# each of its angles is centred on one of those two atoms.')
    out.append('# Link ids are double-quoted.')
    out.append("loop_")
    out.append("_chem_link.id")
    out.append("_chem_link.comp_id_1")
    out.append("_chem_link.comp_id_2")
    out.append("_chem_link.name")
    out.append("\".\" . . 'peptide bond, carbonyl side'")
    out.append("\"NOT PRO\" . . 'trans/cis peptide, amide side'")
    out.append("\"PRO\" . . 'peptide to proline, amide side'")
    for link in links:
        out.append("\"%s\" %s %s '%s'" % (link[0], link[2], link[4], link[1]))
    out.append("loop_")
    for tag in ("link_id", "atom_id_1", "atom_id_2", "value_dist",
                "value_dist_esd"):
        out.append("_chem_link_bond.%s" % tag)
    out.append("\".\" C N %.3f 0.014" % PEPTIDE_CN)
    for link in links:
        out.append("\"%s\" %s %s %.3f %.3f" % ((link[0], link[3], link[5])
                                            + link[6:8]))
    out.append("loop_")
    for tag in ("link_id", "atom_id_1", "atom_id_2", "atom_id_3",
                "value_angle", "value_angle_esd"):
        out.append("_chem_link_angle.%s" % tag)
    out.append("\".\" CA C N %.1f 2.0" % ANGLE_CA_C_N)
    out.append("\".\" O C N %.1f 1.6" % ANGLE_O_C_N)
    out.append("\"NOT PRO\" C N CA %.1f 1.8" % ANGLE_C_N_CA)
    out.append("\"NOT PRO\" C N H %.1f 3.0" % h_angle)
    out.append("\"PRO\" C N CA %.1f 1.5" % PRO_C_N_CA)
    out.append("\"PRO\" C N CD %.1f 2.1" % PRO_C_N_CD)
    for link in links:
        for a, b, c, v, sd in link[8]:
            out.append("\"%s\" %s %s %s %.1f %.1f" % (link[0], q(a), q(b), q(c),
                                                    v, sd))
    out.append("loop_")
    for tag in ("link_id", "id", "atom_id_1", "atom_id_2", "atom_id_3",
                "atom_id_4", "value_angle", "value_angle_esd", "period"):
        out.append("_chem_link_tor.%s" % tag)
    out.append("\".\" omega_trans CA C N CA %.1f 5.0 1" % OMEGA_TRANS)
    out.append("\".\" omega_cis CA C N CA %.1f 5.0 1" % OMEGA_CIS)
    out.append("#")


def main():
    monomers = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/refmac/monomers"
    target = sys.argv[2] if len(sys.argv) > 2 else os.path.join(
        os.path.dirname(__file__), "..", "..", "assets", "geometry",
        "standard_geometry.cif")

    out = []
    out.append("# Standard restraint dictionary of Kelvo.")
    out.append("#")
    out.append("# Residue entries are taken from the monomer library of the Debian")
    out.append("# package refmac-dictionary (/usr/share/refmac/monomers), which is")
    out.append("# distributed under the GNU Lesser General Public License, version 3")
    out.append("# (LGPL-3); this file, derived from it, is distributed under the same")
    out.append("# licence. Added here: ideal x, y, z of every atom, computed from each")
    out.append("# entry's own bonds, angles, torsions, chiral centres and planes along")
    out.append("# its _chem_comp_tree; a backbone class per atom; the C-terminal OXT")
    out.append("# of amino acids; peptide links from standard published geometry")
    out.append("# (C-N %.3f A, CA-C-N %.1f, C-N-CA %.1f, O=C-N %.1f deg, omega 180/0);"
               % (PEPTIDE_CN, ANGLE_CA_C_N, ANGLE_C_N_CA, ANGLE_O_C_N))
    out.append("# and links between two named residues (disulfide, N-glycosylation,")
    out.append("# glycosidic bonds) from typical values of high-resolution structures.")
    out.append("# Where building along the tree misses an entry's restraints, the")
    out.append("# library's own coordinates are refined against them instead, after")
    out.append("# its angles are shifted by equal shares to where some coordinates")
    out.append("# can meet them (angles about an atom, angles inside a ring); HEM's")
    out.append("# iron is set in the middle of its ring.")
    out.append("# Entries are placed at least %.0f A apart along x so that their"
               % ENTRY_GAP)
    out.append("# atoms never meet when the dictionary's own atoms are knotted.")
    out.append("# Generated by scripts/geometry/make_standard_geometry.py; do not edit.")
    out.append("#")

    h_angle = None
    entries = {}
    right = None
    for number, code in enumerate(AMINO_ACIDS + OTHERS):
        path = os.path.join(monomers, code[0].lower(), code + ".cif")
        blocks = read_blocks(path)
        entry = Entry(code, blocks["comp_" + code])
        if code in AMINO_ACIDS:
            entry.add_oxt()
        make_coordinates(entry)
        worst = check(entry)
        sys.stderr.write("%-4s %2d atoms, worst bond %.2f, angle %.2f of "
                         "the allowance\n" % (code, len(entry.atoms),
                                              worst[0], worst[1]))
        xs = [p[0] for p in entry.xyz.values()]
        shift = ENTRY_SPACING * number
        if right is not None:
            shift = max(shift, right + ENTRY_GAP - min(xs))
        right = shift + max(xs)
        write_entry(out, entry, shift)
        entries[code] = entry
        if code == "ALA":
            ca_n_h = next(a[3] for a in entry.angles
                          if a[1] == "N" and {a[0], a[2]} == {"H", "CA"})
            h_angle = 360.0 - ANGLE_C_N_CA - ca_n_h

    write_links(out, h_angle, residue_links(entries))
    open(target, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
