#!/usr/bin/env python3
"""Buckling of structures whose load factors lie close together, counted over many projects.

    bench/buckling_close_spectra.py PROGRAM [--modes 1,2,3] [--subdivisions 4,20,100] [--sets pairs,triples]
                                    [--swap] [--jobs 4]

Two sets of projects of pinned columns of 4 m (E = 200 GPa, A = 0.01 m^2), side by side, each carrying its own
load at the head:
  pairs    two equal columns (I = 1e-4 m^4) loaded k * 1.001 kN and k kN, k = 13 .. 212 (with --swap, k kN first):
           every load factor of one column lies exactly 1e-3 from one of the other's;
  triples  three columns loaded 13 kN whose I differ in steps of 0.1 %, from I0 = 1e-4 (1 + 0.01 j), j = 0 .. 49.
Each project runs `PROGRAM buckling --modes N` at each number of subdivisions; a run counts as failed unless it ends
with status 0 and its load factors lie within 1e-6 of the reference: the columns do not interact, so the reference
is each column's own lowest critical loads from a dense generalized eigen-solve of its cubic elements (bending
stiffness and consistent geometric stiffness, as the program discretizes it) divided by its load. Prints, per set,
subdivisions and mode count, the failures, their messages and the largest relative difference of the runs that
ended. Needs Debian's python3-numpy and python3-scipy.
"""
import argparse
import json
import os
import subprocess
import tempfile
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import scipy.linalg

YOUNG = 200e9  # Pa
LENGTH = 4.0  # m
UNITS = {"length": "m", "section_dimension": "mm", "force": "kN", "moment": "kN·m", "distributed_load": "kN/m",
         "stress": "MPa", "displacement": "mm", "rotation": "mrad"}


def project(inertias, loads_n, subdivisions):
    """Columns 2 m apart, each pinned at its foot and held sideways at its head; one section per distinct I."""
    sections, nodes, members, supports, nodal = [], [], [], [], []
    for i, (inertia, load) in enumerate(zip(inertias, loads_n)):
        section = 1 + inertias.index(inertia)
        if section == i + 1:
            sections.append({"id": section, "name": f"I {inertia:g}",
                             "shape": {"type": "generic", "area": 0.01, "inertia": inertia}})
        foot, head = 2 * i + 1, 2 * i + 2
        nodes += [{"id": foot, "x": 2.0 * i, "y": 0.0}, {"id": head, "x": 2.0 * i, "y": LENGTH}]
        members.append({"id": i + 1, "type": "frame2d", "start_node": foot, "end_node": head, "material_id": 1,
                        "section_id": section})
        supports += [{"node_id": foot, "ux": True, "uy": True, "rz": False},
                     {"node_id": head, "ux": True, "uy": False, "rz": False}]
        nodal.append({"id": i + 1, "load_case_id": 1, "node_id": head, "fx": 0.0, "fy": -load, "mz": 0.0})
    return {"format_version": 1, "project": {"name": "Columns side by side"}, "units": UNITS,
            "materials": [{"id": 1, "name": "Steel", "young_modulus": YOUNG, "poisson_ratio": 0.3, "density": 0.0}],
            "sections": sections, "nodes": nodes, "members": members, "supports": supports,
            "load_cases": [{"id": 1, "name": "Axial loads", "active": True}], "nodal_loads": nodal,
            "analysis": {"order": "first_order", "second_order": {"member_subdivisions": subdivisions}}}


_critical = {}


def critical_loads(ei, elements):
    """The critical loads P (N) of a pinned column of `elements` cubic elements, ascending."""
    if (ei, elements) not in _critical:
        h = LENGTH / elements
        k = ei / h**3 * np.array([[12, 6 * h, -12, 6 * h], [6 * h, 4 * h * h, -6 * h, 2 * h * h],
                                  [-12, -6 * h, 12, -6 * h], [6 * h, 2 * h * h, -6 * h, 4 * h * h]])
        g = 1 / (30 * h) * np.array([[36, 3 * h, -36, 3 * h], [3 * h, 4 * h * h, -3 * h, -h * h],
                                     [-36, -3 * h, 36, -3 * h], [3 * h, -h * h, -3 * h, 4 * h * h]])
        dofs = 2 * (elements + 1)
        stiffness, geometric = np.zeros((dofs, dofs)), np.zeros((dofs, dofs))
        for e in range(elements):
            stiffness[2 * e:2 * e + 4, 2 * e:2 * e + 4] += k
            geometric[2 * e:2 * e + 4, 2 * e:2 * e + 4] += g
        free = [d for d in range(dofs) if d not in (0, 2 * elements)]
        values = scipy.linalg.eigh(stiffness[np.ix_(free, free)], geometric[np.ix_(free, free)], eigvals_only=True)
        _critical[(ei, elements)] = sorted(v for v in values if v > 0)
    return _critical[(ei, elements)]


def reference(inertias, loads_n, subdivisions, modes):
    factors = []
    for inertia, load in zip(inertias, loads_n):
        factors += [p / load for p in critical_loads(YOUNG * inertia, subdivisions)[:modes]]
    return sorted(factors)[:modes]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("--modes", default="1,2,3")
    parser.add_argument("--subdivisions", default="4,20,100")
    parser.add_argument("--sets", default="pairs,triples")
    parser.add_argument("--swap", action="store_true", help="the pairs' k kN column first")
    parser.add_argument("--jobs", type=int, default=4)
    args = parser.parse_args()
    work = tempfile.mkdtemp(prefix="buckling_close_spectra_")

    cases = []
    for subdivisions in map(int, args.subdivisions.split(",")):
        for modes in map(int, args.modes.split(",")):
            if "pairs" in args.sets:
                for k in range(13, 213):
                    loads = [k * 1000.0, k * 1001.0] if args.swap else [k * 1001.0, k * 1000.0]
                    cases.append(("pairs", f"pair{k}", [1e-4, 1e-4], loads, subdivisions, modes))
            if "triples" in args.sets:
                for j in range(50):
                    i0 = 1e-4 * (1 + 0.01 * j)
                    cases.append(("triples", f"triple{j}", [i0, i0 * 1.001, i0 * 1.002], [13000.0] * 3,
                                  subdivisions, modes))

    def run(case):
        _, name, inertias, loads, subdivisions, modes = case
        path = os.path.join(work, f"{name}_{subdivisions}_{modes}.json")
        with open(path, "w") as f:
            json.dump(project(inertias, loads, subdivisions), f)
        done = subprocess.run([args.program, "buckling", path, "--modes", str(modes)], capture_output=True, text=True)
        os.remove(path)
        document = json.loads(done.stdout) if done.stdout.startswith("{") else {}
        if done.returncode != 0:
            return f"status {done.returncode}: {document.get('error', done.stderr.strip())}", None
        found = [m["load_factor"] for m in document["modes"]]
        expected = reference(inertias, loads, subdivisions, modes)
        if len(found) != len(expected):
            return f"{len(found)} modes instead of {len(expected)}", None
        worst = max(abs(f - e) / e for f, e in zip(found, expected))
        return ("ok" if worst <= 1e-6 else f"off by {worst:.1e}"), worst

    with ThreadPoolExecutor(args.jobs) as pool:
        results = list(pool.map(run, cases))
    summary = {}
    for case, (verdict, worst) in zip(cases, results):
        entry = summary.setdefault((case[0], case[4], case[5]), {"runs": 0, "failed": 0, "worst": 0.0, "why": {}})
        entry["runs"] += 1
        if worst is not None:
            entry["worst"] = max(entry["worst"], worst)
        if verdict != "ok":
            entry["failed"] += 1
            entry["why"][verdict] = entry["why"].get(verdict, 0) + 1
    for (name, subdivisions, modes), entry in summary.items():
        print(f"{name:8s} {subdivisions:3d} subdivisions, {modes} modes: {entry['failed']:3d} of {entry['runs']} failed;"
              f" largest difference {entry['worst']:.1e}" + "".join(f"; {n} x {w}" for w, n in entry["why"].items()))


if __name__ == "__main__":
    main()
