#!/usr/bin/env python3
"""Random plane frames for checking analyses over many shapes.

    bench/random_frames.py COUNT SUBDIVISIONS OUTDIR [--seed S]

Writes COUNT project files OUTDIR/f00.json ... of about 5 to 60 frame members: 1 to 4 bays and 1 to 6 storeys,
each 1 to 8 m, some beams split at a node, now and then a brace; steel, concrete and timber; four sections drawn
from five shapes (some turned 90 degrees); fixed, pinned, inclined-roller and spring supports at the feet (the
first fixed); load case 1 gravity (nodal, uniform, point and thermal member loads, sometimes self-weight) and
load case 2 wind, and one combination; `member_subdivisions` SUBDIVISIONS. The same seed gives the same frames.
For example, every frame's buckling documents from two builds:
    for f in OUTDIR/*.json; do cmp <(A buckling $f --modes 3) <(B buckling $f --modes 3) || echo $f; done
"""
import argparse, json, math, os, random

ap = argparse.ArgumentParser()
ap.add_argument("count", type=int)
ap.add_argument("sub", type=int)
ap.add_argument("outdir")
ap.add_argument("--seed", type=int, default=70)
a = ap.parse_args()
os.makedirs(a.outdir, exist_ok=True)

MATERIALS = [{"id": 1, "name": "steel", "young_modulus": 210e9, "poisson_ratio": 0.3, "density": 7850.0, "thermal_expansion": 1.2e-5},
             {"id": 2, "name": "concrete", "young_modulus": 33e9, "poisson_ratio": 0.2, "density": 2500.0, "thermal_expansion": 1e-5},
             {"id": 3, "name": "timber", "young_modulus": 11e9, "poisson_ratio": 0.35, "density": 450.0, "thermal_expansion": 5e-6}]

def section(rng, sid):
    kind = rng.choice(["circular", "hollow_circular", "i_profile", "hollow_rectangular", "rectangular"])
    r = lambda lo, hi: round(rng.uniform(lo, hi), 4)
    if kind == "circular": shape = {"type": kind, "diameter": r(0.1, 0.4)}
    elif kind == "hollow_circular": shape = {"type": kind, "diameter": r(0.15, 0.4), "thickness": r(0.005, 0.015)}
    elif kind == "i_profile":
        h = r(0.2, 0.6); shape = {"type": kind, "height": h, "flange_width": r(0.1, 0.3), "web_thickness": r(0.006, 0.015),
                                   "flange_thickness": r(0.01, 0.025), "root_radius": r(0.0, 0.02)}
    elif kind == "hollow_rectangular": shape = {"type": kind, "width": r(0.12, 0.3), "height": r(0.12, 0.4), "thickness": r(0.005, 0.015)}
    else: shape = {"type": kind, "width": r(0.15, 0.4), "height": r(0.2, 0.6)}
    s = {"id": sid, "name": f"S{sid} {kind}", "shape": shape}
    if rng.random() < 0.15: s["rotated_90"] = True
    return s

def frame(index):
    rng = random.Random(a.seed * 1000 + index)
    while True:
        bays, storeys = rng.randint(1, 4), rng.randint(1, 6)
        columns = (bays + 1) * storeys
        beams = bays * storeys
        if 5 <= columns + beams <= 55: break
    xs = [0.0]
    for _ in range(bays): xs.append(round(xs[-1] + rng.uniform(1.0, 8.0), 3))
    ys = [0.0]
    for _ in range(storeys): ys.append(round(ys[-1] + rng.uniform(1.0, 8.0), 3))
    nodes, nid = [], {}
    for s in range(storeys + 1):
        for b in range(bays + 1):
            nid[(s, b)] = len(nodes) + 1
            nodes.append({"id": len(nodes) + 1, "x": xs[b], "y": ys[s]})
    members = []
    def add(n1, n2, **extra):
        m = {"id": len(members) + 1, "type": "frame2d", "start_node": n1, "end_node": n2,
             "material_id": rng.randint(1, 3), "section_id": rng.randint(1, 4)}
        if rng.random() < 0.3: m["theory"] = "timoshenko"
        m.update(extra)
        members.append(m)
    for s in range(storeys):
        for b in range(bays + 1): add(nid[(s, b)], nid[(s + 1, b)])
    for s in range(1, storeys + 1):
        for b in range(bays):
            n1, n2 = nid[(s, b)], nid[(s, b + 1)]
            if rng.random() < 0.25 and len(members) < 58:
                t = round(rng.uniform(0.25, 0.75), 3)
                nodes.append({"id": len(nodes) + 1, "x": round(xs[b] + t * (xs[b + 1] - xs[b]), 3), "y": ys[s]})
                add(n1, len(nodes)); add(len(nodes), n2)
            else:
                add(n1, n2)
    if rng.random() < 0.3 and len(members) < 60:
        add(nid[(0, 0)], nid[(1, 1)])
    supports = []
    for b in range(bays + 1):
        kind = rng.random()
        n = nid[(0, b)]
        if b == 0 or kind < 0.5: supports.append({"node_id": n, "ux": True, "uy": True, "rz": True})
        elif kind < 0.75: supports.append({"node_id": n, "ux": True, "uy": True, "rz": False})
        elif kind < 0.88: supports.append({"node_id": n, "ux": False, "uy": True, "rz": True, "angle": round(rng.uniform(-0.5, 0.5), 4)})
        else: supports.append({"node_id": n, "ux": True, "uy": False, "rz": True, "springs": [0.0, round(rng.uniform(5e7, 5e8)), 0.0]})
    load_cases = [{"id": 1, "name": "LC1", "active": True, "category": "dead"},
                  {"id": 2, "name": "LC2", "active": True, "category": "wind"}]
    if rng.random() < 0.5: load_cases[0]["include_self_weight"] = True
    nodal, mloads = [], []
    for s in range(1, storeys + 1):
        for b in range(bays + 1):
            if rng.random() < 0.6:
                nodal.append({"id": len(nodal) + 1, "load_case_id": 1, "node_id": nid[(s, b)],
                              "fx": round(rng.uniform(-5e3, 5e3), 1), "fy": round(-rng.uniform(2e4, 3e5), 1),
                              "mz": round(rng.uniform(-5e3, 5e3), 1) if rng.random() < 0.2 else 0.0})
        nodal.append({"id": len(nodal) + 1, "load_case_id": 2, "node_id": nid[(s, 0)], "fx": round(rng.uniform(1e3, 3e4), 1), "fy": 0.0, "mz": 0.0})
    for m in members:
        r = rng.random()
        if r < 0.3:
            mloads.append({"id": len(mloads) + 1, "load_case_id": 1, "member_id": m["id"], "coordinate_system": "global",
                           "load": {"type": "uniform", "qx": 0.0, "qy": round(-rng.uniform(1e3, 3e4), 1)}})
        elif r < 0.4:
            mloads.append({"id": len(mloads) + 1, "load_case_id": 1, "member_id": m["id"], "coordinate_system": "local",
                           "load": {"type": "concentrated_force", "position": 0.2, "fx": 0.0, "fy": round(rng.uniform(-2e4, 2e4), 1)}})
        elif r < 0.45:
            mloads.append({"id": len(mloads) + 1, "load_case_id": 1, "member_id": m["id"], "coordinate_system": "local",
                           "load": {"type": "thermal", "delta_t_uniform": round(rng.uniform(-30, 30), 2), "delta_t_gradient": round(rng.uniform(-10, 10), 2)}})
    project = {"format_version": 1, "project": {"name": f"Random frame {index}"},
               "units": {"length": "m", "section_dimension": "mm", "force": "kN", "moment": "kN·m", "distributed_load": "kN/m",
                         "stress": "MPa", "displacement": "mm", "rotation": "rad"},
               "materials": MATERIALS, "sections": [section(rng, i) for i in range(1, 5)], "nodes": nodes,
               "members": members, "supports": supports, "load_cases": load_cases, "nodal_loads": nodal,
               "member_loads": mloads,
               "load_combinations": [{"id": 1, "name": "C1", "factors": [{"load_case_id": 1, "factor": 1.35}, {"load_case_id": 2, "factor": 1.5}]}],
               "analysis": {"order": "first_order", "second_order": {"member_subdivisions": a.sub}}}
    return project

for i in range(a.count):
    p = frame(i)
    json.dump(p, open(os.path.join(a.outdir, f"f{i:02d}.json"), "w"), indent=1, ensure_ascii=False)
    print(f"f{i:02d}: {len(p['members'])} members")
