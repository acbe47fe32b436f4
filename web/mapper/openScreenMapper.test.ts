import { describe, expect, it } from 'vitest';

import type { WebviewWindowOptions } from '../shell/webviewWindow';
import { ShellWindow, type Monitor } from '../shell/window';
import { openScreenMapper, type MapperShell } from './openScreenMapper';

const MONITOR: Monitor = {
  name: 'X-1',
  position: { x: 0, y: 0 },
  size: { width: 2400, height: 1350 },
  scaleFactor: 1.25,
};
const TARGET = {
  appName: 'Deck & Co #2',
  x: 300,
  y: 150,
  width: 1200,
  height: 800,
  title: 'Deck',
  processPath: '/usr/bin/deck',
};

function fakeShell(
  options: { open?: boolean; closeFails?: boolean; monitors?: Monitor[] | 'fail'; createFails?: string } = {},
) {
  const calls: string[] = [];
  const created: Array<[string, WebviewWindowOptions]> = [];
  const shell: MapperShell = {
    async getWindow(label) {
      calls.push(`getWindow ${label}`);
      if (!options.open) return null;
      return {
        close: async () => {
          calls.push(`close ${label}`);
          if (options.closeFails) throw 'No window is labelled "mapper".';
        },
      };
    },
    async availableMonitors() {
      calls.push('availableMonitors');
      if (options.monitors === 'fail') throw 'monitors unavailable';
      return options.monitors ?? [MONITOR];
    },
    async createWebviewWindow(label, opts) {
      calls.push(`create ${label}`);
      created.push([label, opts]);
      if (options.createFails) throw options.createFails;
      return new ShellWindow(label);
    },
  };
  return { shell, calls, created };
}

describe('openScreenMapper', () => {
  it('closes the open mapper first, then opens one over the target with the query', async () => {
    const { shell, calls, created } = fakeShell({ open: true });
    const window = await openScreenMapper(TARGET, 'set 1', shell);
    expect(window.label).toBe('mapper');
    expect(calls).toEqual(['getWindow mapper', 'close mapper', 'availableMonitors', 'create mapper']);
    expect(created).toEqual([
      [
        'mapper',
        {
          url: '/?mapper=1&profileId=set+1&appName=Deck+%26+Co+%232&targetIdentifier=Deck+%26+Co+%232',
          title: 'Wrenlow screen mapper',
          x: 240,
          y: 120,
          width: 960,
          height: 640,
          decorations: false,
          transparent: true,
          alwaysOnTop: true,
          resizable: false,
          skipTaskbar: true,
          focus: true,
        },
      ],
    ]);
  });

  it('goes on when the old mapper cannot be closed, and places at scale 1 without monitors', async () => {
    const { shell, created } = fakeShell({ open: true, closeFails: true, monitors: 'fail' });
    await openScreenMapper(TARGET, 'set-1', shell);
    expect(created[0][1]).toMatchObject({ x: 300, y: 150, width: 1200, height: 800 });
  });

  it('rejects with the host text when the window cannot be made', async () => {
    const { shell } = fakeShell({
      createFails: 'A window labelled "mapper" is already open; close it first or choose another label.',
    });
    await expect(openScreenMapper(TARGET, 'set-1', shell)).rejects.toBe(
      'A window labelled "mapper" is already open; close it first or choose another label.',
    );
  });
});
