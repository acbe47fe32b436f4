import { describe, expect, it } from 'vitest';

import type { ControlSet } from '../controls/controlSet';
import { binding, controlSet } from '../controls/testing/fixtures';
import type { BootstrapData } from '../service/serviceTypes';
import type { GestureKey } from '../tracking/vocabulary';
import { SIGNED_OUT_TEXT, loadMapperData, saveScreenAreas, type MapperDeps } from './mapperActions';
import { readMapperQuery } from './mapperQuery';
import { createMapperStore } from './mapperStore';
import type { MapperDraft } from './mapperTypes';

const QUERY = readMapperQuery('?mapper=1&profileId=set-2&appName=Deck');
const SET_1 = controlSet([], [], 'set-1');
const SET_2 = controlSet([binding('smile', [])], [{ layout: 'DESKTOP_LANDSCAPE', regions: [] }], 'set-2');

function bootstrap(fields: Partial<BootstrapData> = {}): BootstrapData {
  return {
    protocol: { version: 1, minSupported: 1 },
    account: {},
    device: { id: 'dev' },
    profile: SET_1,
    profiles: [SET_1, SET_2],
    gestures: [
      { key: 'head_up', displayName: 'Head Up', globallyEnabled: false },
      { key: 'smile', displayName: 'Big Smile', globallyEnabled: true },
      { key: 'eye_up', displayName: 'Eye Up', globallyEnabled: true },
    ],
    ...fields,
  };
}

/** Fake outside world: the service keeps what was PUT; each step can be made to fail. */
function fakeDeps() {
  const log: string[] = [];
  const service = {
    stored: new Map<string, ControlSet>(),
    answerWithout: false,
    saveFails: null as unknown,
    loseAnswer: false,
  };
  const fail = { emit: null as unknown, close: null as unknown, bootstrap: null as unknown };
  const deps: MapperDeps = {
    async fetchBootstrap() {
      log.push('fetchBootstrap');
      if (fail.bootstrap !== null) throw fail.bootstrap;
      return bootstrap();
    },
    async saveControlSet(set) {
      log.push(`save ${set.id}`);
      if (service.saveFails !== null) throw service.saveFails;
      service.stored.set(set.id, structuredClone(set));
      if (service.loseAnswer) throw new TypeError('Load failed');
      return (service.answerWithout ? {} : { profile: structuredClone(set) }) as { profile: ControlSet };
    },
    async emit(event, payload) {
      log.push(`emit ${event} ${JSON.stringify(payload)}`);
      if (fail.emit !== null) throw fail.emit;
    },
    async closeWindow() {
      log.push('close');
      if (fail.close !== null) throw fail.close;
    },
  };
  return { deps, log, service, fail };
}

function drafted(): MapperDraft[] {
  return [
    { region: { id: 'region_a', name: 'A', x: 0.1, y: 0.1, width: 0.2, height: 0.2 }, name: 'A', gestureKey: 'smile' },
    {
      region: { id: 'region_b', name: 'B', x: 0.5, y: 0.5, width: 0.2, height: 0.2 },
      name: 'B',
      gestureKey: 'eye_up' as GestureKey,
    },
  ];
}

async function loadedStore(deps: MapperDeps) {
  const store = createMapperStore(QUERY.profileId);
  await loadMapperData(deps, store, QUERY);
  store.patch({ drafts: drafted() });
  return store;
}

describe('loadMapperData', () => {
  it('takes the sets, the queried set and the globally enabled gestures in order', async () => {
    const { deps } = fakeDeps();
    const store = await loadedStore(deps);
    expect(store.get()).toMatchObject({
      mapperControlSets: [SET_1, SET_2],
      mapperSetId: 'set-2',
      gestureOptions: [
        { key: 'smile', displayName: 'Big Smile' },
        { key: 'eye_up', displayName: 'Eye Up' },
      ],
      nextGesture: 'smile',
      mapperError: null,
    });
  });

  it('falls back to the first set and the single default set', async () => {
    const { deps } = fakeDeps();
    deps.fetchBootstrap = async () => bootstrap({ profiles: [], gestures: [] });
    const store = createMapperStore('missing');
    await loadMapperData(deps, store, readMapperQuery('?profileId=missing'));
    expect(store.get()).toMatchObject({ mapperControlSets: [SET_1], mapperSetId: 'set-1', nextGesture: 'head_left' });
  });

  it.each([
    [new Error('NOT_CONNECTED'), SIGNED_OUT_TEXT],
    [new Error('UPDATE_REQUIRED'), 'UPDATE_REQUIRED'],
    [new Error(''), 'Could not load Control Sets.'],
    [undefined, 'Could not load Control Sets.'],
  ])('shows a load failure (%s) and offers no set', async (reason, text) => {
    const { deps, fail } = fakeDeps();
    fail.bootstrap = reason ?? 0;
    const store = createMapperStore('set-2');
    await loadMapperData(deps, store, QUERY);
    expect(store.get()).toMatchObject({ mapperError: text, mapperControlSets: [] });
  });
});

describe('saveScreenAreas', () => {
  it('saves the set once, tells every window, then closes', async () => {
    const { deps, log, service } = fakeDeps();
    const store = await loadedStore(deps);
    await saveScreenAreas(deps, store, QUERY);
    expect(log).toEqual([
      'fetchBootstrap',
      'save set-2',
      'emit wrenlow://profiles-updated {"profileId":"set-2"}',
      'close',
    ]);
    const saved = service.stored.get('set-2')!;
    expect(saved).toMatchObject({ targetLabel: 'Deck', targetIdentifier: 'Deck', autoSwitch: true });
    expect(saved.layouts[0].regions.map((r) => r.id)).toEqual(['region_a', 'region_b']);
    expect(store.get().mapperControlSets[1]).toEqual(saved);
    expect(store.get().mapperSaving).toBe(true); // the window is going away
  });

  it.each([
    [
      'the service refuses',
      (f: ReturnType<typeof fakeDeps>) => (f.service.saveFails = new Error('TERMS_ACCEPTANCE_REQUIRED')),
      'TERMS_ACCEPTANCE_REQUIRED',
    ],
    [
      'the answer is lost after the service took it',
      (f: ReturnType<typeof fakeDeps>) => (f.service.loseAnswer = true),
      'Load failed',
    ],
    [
      'a 2xx answer has no profile',
      (f: ReturnType<typeof fakeDeps>) => (f.service.answerWithout = true),
      'Could not save these screen areas.',
    ],
    [
      'the event fails',
      (f: ReturnType<typeof fakeDeps>) => (f.fail.emit = 'Command plugin:event|emit not allowed by ACL'),
      'Command plugin:event|emit not allowed by ACL',
    ],
    [
      'the close fails',
      (f: ReturnType<typeof fakeDeps>) => (f.fail.close = new Error('')),
      'Could not save these screen areas.',
    ],
  ])('keeps the drafts when %s, and a retry adds nothing twice', async (_what, breakIt, text) => {
    const fake = fakeDeps();
    const store = await loadedStore(fake.deps);
    breakIt(fake);
    await saveScreenAreas(fake.deps, store, QUERY);
    expect(store.get()).toMatchObject({ mapperError: text, mapperSaving: false, drafts: drafted() });
    expect(store.get().mapperControlSets.every((set) => typeof set === 'object' && set !== null)).toBe(true);

    Object.assign(fake.service, { saveFails: null, loseAnswer: false, answerWithout: false });
    Object.assign(fake.fail, { emit: null, close: null });
    await saveScreenAreas(fake.deps, store, QUERY);
    expect(store.get().mapperError).toBeNull();
    expect(fake.log.slice(-2)).toEqual(['emit wrenlow://profiles-updated {"profileId":"set-2"}', 'close']);
    const saved = fake.service.stored.get('set-2')!;
    expect(saved.layouts[0].regions.map((r) => r.id)).toEqual(['region_a', 'region_b']);
    const clicks = saved.bindings.map((b) =>
      b.actions.filter((a) => a.kind === 'MOUSE_CLICK_REGION').map((a) => a.config.regionId),
    );
    expect(clicks).toEqual([['region_a'], ['region_b']]);
  });

  it.each(['CONTROLLER_AUTH_EXPIRED', 'NOT_CONNECTED'])(
    'a save refused with %s says to connect again, keeps the drafts and tells the controller window',
    async (code) => {
      const fake = fakeDeps();
      const store = await loadedStore(fake.deps);
      fake.service.saveFails = new Error(code);
      await saveScreenAreas(fake.deps, store, QUERY);
      expect(store.get()).toMatchObject({ mapperError: SIGNED_OUT_TEXT, mapperSaving: false, drafts: drafted() });
      expect(fake.log.at(-1)).toBe('emit wrenlow://profiles-updated {}');
    },
  );

  it('does nothing without drafts, without a set, or while a save runs', async () => {
    const { deps, log } = fakeDeps();
    const store = createMapperStore('set-2');
    store.patch({ drafts: drafted() });
    await saveScreenAreas(deps, store, QUERY); // no set loaded
    await loadMapperData(deps, store, QUERY);
    store.patch({ drafts: [] });
    await saveScreenAreas(deps, store, QUERY);
    store.patch({ drafts: drafted(), mapperSaving: true });
    await saveScreenAreas(deps, store, QUERY);
    expect(log).toEqual(['fetchBootstrap']);
  });
});
