import { describe, expect, it } from 'vitest';

import { buildMapperQuery, isMapperPage, mapperPageUrl, readMapperQuery } from './mapperQuery';

describe('mapper page address', () => {
  it.each([['Flash & Cards'], ['A#B'], ['x=1&mapper=0'], ['100% focus'], ['Deck + Review?'], ['Ünïcødé  名前']])(
    'carries the name %j unchanged and adds no parameter',
    (name) => {
      const url = mapperPageUrl('set_1', name);
      expect(url.startsWith('/?mapper=1&')).toBe(true);
      const search = url.slice(1);
      expect([...new URLSearchParams(search).keys()]).toEqual(['mapper', 'profileId', 'appName', 'targetIdentifier']);
      expect(isMapperPage(search)).toBe(true);
      expect(readMapperQuery(search)).toEqual({ profileId: 'set_1', appName: name, targetIdentifier: name });
      // What the address bar shows must not be cut by a fragment.
      expect(new URL(url, 'wrenlow://localhost').hash).toBe('');
    },
  );

  it('sends blanks as "+" so the host takes the address', () => {
    expect(buildMapperQuery('a b', 'c d')).toBe('mapper=1&profileId=a+b&appName=c+d&targetIdentifier=c+d');
  });

  it.each([
    ['?mapper=1', true],
    ['?mapper=true', false],
    ['?mapper=01', false],
    ['?mapper=1%20', false],
    ['', false],
    ['?profileId=1', false],
  ])('chooses the mapper for %j: %s', (search, expected) => {
    expect(isMapperPage(search)).toBe(expected);
  });

  it('fills missing or empty values', () => {
    expect(readMapperQuery('?mapper=1')).toEqual({
      profileId: '',
      appName: 'Focused app',
      targetIdentifier: 'Focused app',
    });
    expect(readMapperQuery('?mapper=1&appName=&targetIdentifier=')).toEqual({
      profileId: '',
      appName: 'Focused app',
      targetIdentifier: 'Focused app',
    });
    expect(readMapperQuery('?appName=Deck&targetIdentifier=')).toMatchObject({
      appName: 'Deck',
      targetIdentifier: 'Deck',
    });
    expect(readMapperQuery('?appName=Deck&targetIdentifier=deck.exe')).toMatchObject({ targetIdentifier: 'deck.exe' });
  });
});
