// Reads the code points a TrueType/OpenType font maps to glyphs, from its cmap table (formats 4
// and 12), so the font checks do not have to trust the tool that wrote fonts.json.
export function codePoints(font) {
  const tables = font.readUInt16BE(4);
  let cmap = -1;
  for (let i = 0; i < tables; ++i) {
    const rec = 12 + i * 16;
    if (font.toString('latin1', rec, rec + 4) === 'cmap') cmap = font.readUInt32BE(rec + 8);
  }
  if (cmap < 0) throw new Error('font has no cmap table');
  const subtables = [];
  for (let i = 0; i < font.readUInt16BE(cmap + 2); ++i) {
    const rec = cmap + 4 + i * 8;
    const platform = font.readUInt16BE(rec), encoding = font.readUInt16BE(rec + 2);
    const at = cmap + font.readUInt32BE(rec + 4);
    if (platform === 3 || platform === 0) subtables.push({ format: font.readUInt16BE(at), at, platform, encoding });
  }
  // The full-repertoire table when there is one, else the BMP one.
  const table = subtables.find((t) => t.format === 12) ?? subtables.find((t) => t.format === 4);
  if (!table) throw new Error('font has no Unicode cmap in format 4 or 12');
  const points = new Set();
  if (table.format === 12) {
    const groups = font.readUInt32BE(table.at + 12);
    for (let g = 0; g < groups; ++g) {
      const rec = table.at + 16 + g * 12;
      const start = font.readUInt32BE(rec), end = font.readUInt32BE(rec + 4), glyph = font.readUInt32BE(rec + 8);
      for (let c = start; c <= end; ++c) if (glyph + (c - start) !== 0) points.add(c);
    }
    return points;
  }
  const at = table.at, segX2 = font.readUInt16BE(at + 6);
  const ends = at + 14, starts = ends + segX2 + 2, deltas = starts + segX2, offsets = deltas + segX2;
  for (let s = 0; s < segX2 / 2; ++s) {
    const end = font.readUInt16BE(ends + s * 2), start = font.readUInt16BE(starts + s * 2);
    const delta = font.readInt16BE(deltas + s * 2), offsetAt = offsets + s * 2, offset = font.readUInt16BE(offsetAt);
    for (let c = start; c <= end && c !== 0xffff; ++c) {
      let glyph;
      if (offset === 0) glyph = (c + delta) & 0xffff;
      else {
        glyph = font.readUInt16BE(offsetAt + offset + (c - start) * 2);
        if (glyph !== 0) glyph = (glyph + delta) & 0xffff;
      }
      if (glyph !== 0) points.add(c);
    }
  }
  return points;
}
