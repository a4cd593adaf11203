// The page's words for what it does: the names of the files it writes and the statistics and
// warnings it shows, vokpak's own taken from the package, so that a file packed here reads as
// one packed at the console.
import { packedName, packStatistics, trailingWarning } from './vokpak/index.js';

export { packStatistics, trailingWarning };

const packed = /\.zvk$/i;

/** Whether `name` is restored ('unpack': a packed file, .zvk) or packed ('pack': anything else). */
export function modeOf(name) {
  return packed.test(name) ? 'unpack' : 'pack';
}

/** The name of the result: vokpak's, or for a packed file its name with .obj in place of .zvk. */
export function outputName(name, mode) {
  return mode === 'unpack' ? name.replace(packed, '') + '.obj' : packedName(name);
}

/** The counts of a restore (vokunpak itself prints nothing on success). */
export function unpackStatistics(bytesRead, bytesWritten) {
  return [`Bytes Read    = ${bytesRead}`, `Bytes Written = ${bytesWritten}`];
}
