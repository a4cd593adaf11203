// The tools' own words for what the page does: the names of the files they write and the
// statistics vokpak prints, so that a file packed here reads as one packed at the console.

const RECORD = 48;

/** Whether `name` is restored ('unpack': a packed file, .zvk) or packed ('pack': anything else). */
export function modeOf(name) {
  return /\.zvk$/i.test(name) ? 'unpack' : 'pack';
}

/** The name of the result: vokpak's (the name up to its first dot, then .zvk), or for a packed
 * file its name with .obj in place of .zvk. */
export function outputName(name, mode) {
  if (mode === 'unpack') return name.replace(/\.zvk$/i, '') + '.obj';
  const dot = name.indexOf('.');
  return (dot < 0 ? name : name.slice(0, dot)) + '.zvk';
}

/** vokpak's three lines for `bytesRead` bytes read: the bytes of whole byte pairs, three
 * quarters of them rounded up, and the share saved rounded down; exact for any size. */
export function packStatistics(bytesRead) {
  const n = BigInt(bytesRead) & ~1n;
  const w = n - n / 4n;
  const p = n > 0n ? ((n - w) * 100n) / n : 0n;
  return [`Bytes Read    = ${n}`, `Bytes Written = ${w}`, `Compressed by: ${p}%`];
}

/** The counts of a restore (vokunpak itself prints nothing on success). */
export function unpackStatistics(bytesRead, bytesWritten) {
  return [`Bytes Read    = ${bytesRead}`, `Bytes Written = ${bytesWritten}`];
}

/** vokpak's warning for the bytes after the last whole record, or null when there are none. */
export function trailingWarning(name, bytesRead) {
  const trailing = bytesRead % RECORD;
  if (trailing === 0) return null;
  const bytes = trailing === 1 ? 'byte' : 'bytes';
  return `vokpak: ${name}: warning: ${trailing} ${bytes} after the last whole 48-byte record ` +
         'not packed';
}
