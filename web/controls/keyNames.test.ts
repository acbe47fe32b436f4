import { describe, expect, it } from 'vitest';
import { chordText, normaliseKeyName, uniqueKeyNames } from './keyNames';

describe('normaliseKeyName', () => {
  it.each([
    [' ', 'Space'],
    ['Spacebar', 'Space'],
    ['Ctrl', 'Control'],
    ['ctrl', 'ctrl'],
    ['OS', 'Meta'],
    ['Esc', 'Escape'],
    ['Left', 'ArrowLeft'],
    ['Right', 'ArrowRight'],
    ['Up', 'ArrowUp'],
    ['Down', 'ArrowDown'],
    ['c', 'C'],
    ['/', '/'],
    ['Enter', 'Enter'],
    ['', ''],
    // Names of Object.prototype members are ordinary key names, not aliases.
    ['constructor', 'constructor'],
    ['toString', 'toString'],
  ])('%j -> %j', (name, expected) => {
    expect(normaliseKeyName(name)).toBe(expected);
  });
});

describe('chordText', () => {
  it.each<[string[], string]>([
    [['Ctrl', 'c'], 'Control + C'],
    [['Shift', 'Shift', ''], 'Shift'],
    [['c', 'C', 'Control', 'Ctrl'], 'C + Control'],
    [[], ''],
  ])('%j -> %j', (names, expected) => {
    expect(chordText(names)).toBe(expected);
  });

  it('drops duplicates after normalising and keeps the first occurrence', () => {
    expect(uniqueKeyNames(['Esc', 'a', 'Escape', 'A'])).toEqual(['Escape', 'A']);
  });
});
