#!/usr/bin/env python3
"""Assemble assets/geometry/standard_geometry.cif from a monomer library.

Reads the per-residue entries of Debian's refmac-dictionary package
(/usr/share/refmac/monomers, LGPL-3), adds ideal x, y, z for every atom
(built along each entry's _chem_comp_tree from its own bonds, angles and
torsions, then relaxed against all of its restraints and checked), a
backbone class per atom, the C-terminal OXT of amino acids, and writes the
peptide links from standard published peptide geometry.

Usage: make_standard_geometry.py [monomer dir] [output file]
A development tool: not run by the build or the tests.
"""

import math
import os
import sys

AMINO_ACIDS = ["ALA", "ARG", "ASN", "ASP", "CYS", "GLN", "GLU", "GLY", "HIS",
               "ILE", "LEU", "LYS", "MET", "PHE", "PRO", "SER", "THR", "TRP",
               "TYR", "VAL", "MSE"]
OTHERS = ["HOH", "NA", "K", "MG", "CA", "ZN", "MN", "CL", "FE"]

MAIN = {"N", "C"}
REPORTER = {"CA"}
BOTH = {"O", "OXT", "CB", "HA", "HA2", "HA3", "H", "H2", "H3"}

# distance along x between the ideal coordinates of consecutive entries
ENTRY_SPACING = 25.0

# peptide link geometry (standard published values)
PEPTIDE_CN = 1.329
ANGLE_CA_C_N = 116.2
ANGLE_C_N_CA = 121.7
ANGLE_O_C_N = 123.0
OMEGA_TRANS = 180.0
OMEGA_CIS = 0.0
PRO_C_N_CA = 119.3
PRO_C_N_CD = 128.4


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


def check(entry):
    """Largest deviations of the ideal coordinates from the restraints."""
    xyz = entry.xyz
    worst_bond = max([abs(norm(sub(xyz[a], xyz[b])) - d)
                      for a, b, d, s in entry.bonds] or [0])
    worst_angle = max([abs(angle_at(xyz[a], xyz[b], xyz[c]) - v)
                       for a, b, c, v, s in entry.angles] or [0])
    bad_chiral = [c for c, a, b, d, sign in entry.chirals
                  if (sign.startswith("pos") and chiral_volume(xyz[c], xyz[a], xyz[b], xyz[d]) <= 0)
                  or (sign.startswith("neg") and chiral_volume(xyz[c], xyz[a], xyz[b], xyz[d]) >= 0)]
    if worst_bond > 0.02 or worst_angle > 3.0 or bad_chiral:
        raise SystemExit("%s: ideal coordinates miss their restraints "
                         "(bond %.3f, angle %.2f, chirality %s)"
                         % (entry.code, worst_bond, worst_angle, bad_chiral))
    return worst_bond, worst_angle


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


def write_links(out, h_angle):
    out.append("data_link_list")
    out.append("#")
    out.append('# Link ids name the residue codes a link applies to: "." any')
    out.append('# residue, "NOT PRO" all but proline, PRO proline only. Link ids')
    out.append('# are double-quoted. The bond and the angles at C belong to the')
    out.append('# residue before the bond; the angles at N to the one after it.')
    out.append("loop_")
    out.append("_chem_link.id")
    out.append("_chem_link.name")
    out.append("\".\" 'peptide bond, carbonyl side'")
    out.append("\"NOT PRO\" 'trans/cis peptide, amide side'")
    out.append("\"PRO\" 'peptide to proline, amide side'")
    out.append("loop_")
    for tag in ("link_id", "atom_id_1", "atom_id_2", "value_dist",
                "value_dist_esd"):
        out.append("_chem_link_bond.%s" % tag)
    out.append("\".\" C N %.3f 0.014" % PEPTIDE_CN)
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
    out.append("# of amino acids; and peptide links from standard published geometry")
    out.append("# Entries are placed %.0f A apart along x so that their atoms never"
               % ENTRY_SPACING)
    out.append("# meet when the dictionary's own atoms are knotted.")
    out.append("# (C-N %.3f A, CA-C-N %.1f, C-N-CA %.1f, O=C-N %.1f deg, omega 180/0)."
               % (PEPTIDE_CN, ANGLE_CA_C_N, ANGLE_C_N_CA, ANGLE_O_C_N))
    out.append("# Generated by scripts/geometry/make_standard_geometry.py; do not edit.")
    out.append("#")

    h_angle = None
    for number, code in enumerate(AMINO_ACIDS + OTHERS):
        path = os.path.join(monomers, code[0].lower(), code + ".cif")
        blocks = read_blocks(path)
        entry = Entry(code, blocks["comp_" + code])
        if code in AMINO_ACIDS:
            entry.add_oxt()
        build(entry)
        worst = check(entry)
        sys.stderr.write("%-4s %2d atoms, worst bond %.3f A, angle %.2f deg\n"
                         % (code, len(entry.atoms), worst[0], worst[1]))
        write_entry(out, entry, ENTRY_SPACING * number)
        if code == "ALA":
            ca_n_h = next(a[3] for a in entry.angles
                          if a[1] == "N" and {a[0], a[2]} == {"H", "CA"})
            h_angle = 360.0 - ANGLE_C_N_CA - ca_n_h

    write_links(out, h_angle)
    open(target, "w").write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
