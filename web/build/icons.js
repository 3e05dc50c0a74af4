// The hosted page's icons, drawn here rather than kept as files: a rising line on black, as the
// page's favicon draws it. They are PNGs: a browser makes a whole document of an SVG icon to draw
// it, on the page's own thread.
'use strict';

const zlib = require('node:zlib');

// The icon drawn is a line through these points, on a square 16 wide.
const ICON_LINE = [[2, 12], [6, 8], [9, 11], [14, 4]];

const CRC_TABLE = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k += 1) {
    c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  }
  return c >>> 0;
});

function crc32(bytes) {
  let c = 0xffffffff;
  for (const byte of bytes) {
    c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8);
  }
  return (c ^ 0xffffffff) >>> 0;
}

function pngChunk(type, data) {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'ascii');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

// The icon drawn at `size` pixels square, the line's edges smoothed, as a PNG.
function iconPng(size) {
  const scale = size / 16;
  const halfWidth = 1 * scale;
  const rows = [];
  for (let y = 0; y < size; y += 1) {
    const row = Buffer.alloc(1 + size * 3);  // filter type 0, then RGB
    for (let x = 0; x < size; x += 1) {
      const px = (x + 0.5) / scale;
      const py = (y + 0.5) / scale;
      let distance = Infinity;
      for (let i = 0; i + 1 < ICON_LINE.length; i += 1) {
        const [ax, ay] = ICON_LINE[i];
        const [bx, by] = ICON_LINE[i + 1];
        const t = Math.max(0, Math.min(1, ((px - ax) * (bx - ax) + (py - ay) * (by - ay)) /
                                              ((bx - ax) ** 2 + (by - ay) ** 2)));
        distance = Math.min(distance, Math.hypot(px - ax - t * (bx - ax), py - ay - t * (by - ay)));
      }
      const cover = Math.max(0, Math.min(1, halfWidth - distance * scale + 0.5));
      row[1 + x * 3] = Math.round(0x33 * cover);
      row[2 + x * 3] = Math.round(0xcc * cover);
      row[3 + x * 3] = Math.round(0x33 * cover);
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(size, 0);
  header.writeUInt32BE(size, 4);
  header.set([8, 2, 0, 0, 0], 8);  // 8 bits a channel, RGB
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    pngChunk('IHDR', header),
    pngChunk('IDAT', zlib.deflateSync(Buffer.concat(rows), {level: 9})),
    pngChunk('IEND', Buffer.alloc(0)),
  ]);
}

module.exports = {iconPng};
