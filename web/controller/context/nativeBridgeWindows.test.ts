// The two window wrappers of the native bridge: the compact shapes on this page's window and the
// screen mapper over a target.
import { describe, expect, it } from 'vitest';

import type { MapperShell } from '../../mapper/openScreenMapper';
import { ShellWindow } from '../../shell/window';
import { createNativeBridge, type Invoke } from './nativeBridge';
import { RecordingWindow } from '../testing/recordingWindow';

const noCommands: Invoke = () => Promise.reject('no commands in this test');

describe('native bridge windows', () => {
  it('shapes the current window and rejects with the failing step text', async () => {
    const window = new RecordingWindow({
      name: null,
      position: { x: 0, y: 0 },
      size: { width: 1920, height: 1080 },
      scaleFactor: 1,
    });
    const noMapper = {} as MapperShell;
    const bridge = createNativeBridge(noCommands, { current: () => window, mapperShell: noMapper });
    await bridge.setCompactMode(true);
    expect(window.calls).toEqual([
      'setSize 360x132',
      'setAlwaysOnTop true',
      'currentMonitor',
      'setPosition 1540,28',
      'setFocusable false',
    ]);
    window.failAt('setAlwaysOnTop', 'No window is labelled "main".');
    await expect(bridge.setCompactMode(false)).rejects.toBe('No window is labelled "main".');
  });

  it('opens the mapper over the target with the set id in its address', async () => {
    const created: unknown[] = [];
    const mapperShell: MapperShell = {
      getWindow: async () => null,
      availableMonitors: async () => [],
      createWebviewWindow: async (label, options) => {
        created.push([label, options.url, options.x, options.y, options.width, options.height]);
        return new ShellWindow(label);
      },
    };
    const bridge = createNativeBridge(noCommands, { current: () => new RecordingWindow(null), mapperShell });
    const target = {
      appName: 'deck',
      title: 'Deck',
      processPath: '/usr/bin/deck',
      x: 10,
      y: 20,
      width: 800,
      height: 600,
    };
    await bridge.openScreenMapper(target, 'set-7');
    expect(created).toEqual([
      ['mapper', '/?mapper=1&profileId=set-7&appName=deck&targetIdentifier=deck', 10, 20, 800, 600],
    ]);
  });
});
