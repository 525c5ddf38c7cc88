// The edit_model operations that build a regular frame from nothing: `bays` spans of 6 m, `storeys` floors
// of 3.5 m, IPE 300 in S355, fixed bases, and a uniform load of 5 kN/m on every member in load case 1.
export function frameOperations(bays, storeys) {
  const id = (column, level) => level * (bays + 1) + column + 1;
  const nodes = [];
  for (let level = 0; level <= storeys; ++level)
    for (let column = 0; column <= bays; ++column) nodes.push({ x: 6 * column, y: 3.5 * level });
  const members = [];
  for (let level = 1; level <= storeys; ++level) {
    for (let column = 0; column <= bays; ++column)
      members.push({ start: id(column, level - 1), end: id(column, level), material_id: 1, section_id: 1 });
    for (let column = 0; column < bays; ++column)
      members.push({ start: id(column, level), end: id(column + 1, level), material_id: 1, section_id: 1 });
  }
  const operations = [
    { op: "add_material_from_catalog", name: "S355" },
    { op: "add_section_from_catalog", name: "IPE 300" },
    { op: "add_load_case", name: "Live" },
    { op: "add_nodes", nodes },
    { op: "add_members", members },
  ];
  for (let column = 0; column <= bays; ++column)
    operations.push({ op: "set_support", node: id(column, 0), ux: true, uy: true, rz: true });
  for (let member = 1; member <= members.length; ++member)
    operations.push({ op: "add_member_load", load_case: 1, member, load: { type: "uniform", qy: -5000 } });
  return operations;
}
