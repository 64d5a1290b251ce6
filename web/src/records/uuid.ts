// Record identifiers: UUID version 7 (a 48-bit millisecond time, then random
// bits), so identifiers made later sort later.

/** Fills the array with random bytes. */
export type RandomSource = (bytes: Uint8Array) => void;

/** The platform's secure random source. */
export const secureRandom: RandomSource = (bytes) => {
  crypto.getRandomValues(bytes);
};

const HEX = Array.from({ length: 256 }, (_, i) => i.toString(16).padStart(2, '0'));
const TWO_TO_48 = 2 ** 48;

/** A new identifier for the instant (whole ms, taken modulo 2^48 as the format's field holds). */
export function uuidV7(instant: number = Date.now(), random: RandomSource = secureRandom): string {
  const bytes = new Uint8Array(16);
  random(bytes);
  let ms = Math.floor(instant) % TWO_TO_48;
  if (!Number.isFinite(ms)) ms = 0;
  if (ms < 0) ms += TWO_TO_48;
  for (let i = 5; i >= 0; i--) {
    bytes[i] = ms % 256;
    ms = Math.floor(ms / 256);
  }
  bytes[6] = ((bytes[6] ?? 0) & 0x0f) | 0x70;
  bytes[8] = ((bytes[8] ?? 0) & 0x3f) | 0x80;
  let text = '';
  for (let i = 0; i < 16; i++) {
    if (i === 4 || i === 6 || i === 8 || i === 10) text += '-';
    text += HEX[bytes[i] ?? 0];
  }
  return text;
}
