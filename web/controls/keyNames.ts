/**
 * Key names as shown to the user. These serve only the texts that describe actions: the native
 * side always receives key names exactly as the Control Set stores them.
 */

/** Case-sensitive aliases: "Ctrl" becomes "Control", "ctrl" stays as it is. */
export const KEY_ALIASES: Readonly<Record<string, string>> = {
  ' ': 'Space',
  Spacebar: 'Space',
  Ctrl: 'Control',
  OS: 'Meta',
  Esc: 'Escape',
  Left: 'ArrowLeft',
  Right: 'ArrowRight',
  Up: 'ArrowUp',
  Down: 'ArrowDown',
};

export function normaliseKeyName(name: string): string {
  const alias = Object.prototype.hasOwnProperty.call(KEY_ALIASES, name) ? KEY_ALIASES[name] : name;
  // Single characters are letters or symbols typed as one key: show them upper-cased (c -> C).
  return alias.length === 1 ? alias.toUpperCase() : alias;
}

/** Normalised names without empty ones and without repeats, first occurrence kept. */
export function uniqueKeyNames(names: readonly string[]): string[] {
  const seen = new Set<string>();
  for (const name of names) {
    const shown = normaliseKeyName(name);
    if (shown !== '') seen.add(shown);
  }
  return [...seen];
}

export function chordText(names: readonly string[]): string {
  return uniqueKeyNames(names).join(' + ');
}
