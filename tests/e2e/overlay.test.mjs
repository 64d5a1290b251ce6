// The overlay window on the X server: a reminder shows it at the top centre
// of the work area, over the window the user works in, without taking the focus.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import {
  Program,
  activeWindow,
  pictureSpread,
  startTool,
  visibleWindows,
  waitUntil,
  windowGeometry,
} from './harness.mjs';

const MINUTE = 60000;
const PANEL = 30; // a panel along the top of the screen takes this much

function workArea() {
  const out = execFileSync('xprop', ['-root', '_NET_WORKAREA'], { encoding: 'utf8' });
  return out.split('=')[1].split(',').slice(0, 4).map(Number);
}

function overrideRedirect(id) {
  return /Override Redirect State: yes/.test(execFileSync('xwininfo', ['-id', id], { encoding: 'utf8' }));
}

test('a reminder shows the overlay without taking the focus', async () => {
  const panel = startTool('panel', String(PANEL));
  let other;
  let program;
  try {
    await panel.line(/^panel$/);
    await waitUntil(() => workArea()[1] === PANEL, { what: 'the panel to shrink the work area' });
    program = await Program.launch();

    // Another program's window, where the user works.
    other = spawn('xmessage', ['-geometry', '640x220+320+40', 'Another program, still in use'], {
      stdio: 'ignore',
    });
    const [otherId] = await waitUntil(() => visibleWindows('xmessage').length === 1 && visibleWindows('xmessage'), {
      what: 'the other window',
    });
    execFileSync('xdotool', ['windowactivate', '--sync', otherId]);
    const active = await waitUntil(() => activeWindow() === otherId && otherId, { what: 'the focus' });

    // A window that opened a minute ago: its start reminder falls due at once.
    const now = Date.now();
    const date = new Date(now).toISOString().slice(0, 10);
    const windows = [
      { date, prayer: 'asr', start: now - MINUTE, displayTime: '15:30', end: now + 60 * MINUTE, marked: false },
    ];
    const published = await program.invoke('set_schedule', { windows, options: { locale: 'en' } });
    assert.deepEqual(published, { ok: true, value: null });

    const overlay = await waitUntil(
      () => visibleWindows('Quorvel').find((id) => windowGeometry(id).height === 88),
      { what: 'the overlay' },
    );
    const [, areaTop] = workArea();
    const screenWidth = 1280;
    assert.deepEqual(windowGeometry(overlay), {
      x: Math.trunc((screenWidth - 520) / 2),
      y: areaTop + 24,
      width: 520,
      height: 88,
    });
    // No window manager handles it, so none can give it the focus.
    assert.ok(overrideRedirect(overlay));
    assert.equal(activeWindow(), active);
    const shot = program.screenshot('overlay-over-window');
    assert.ok(pictureSpread(shot) > 0.01);

    // The showing ends by itself after 12 seconds; the focus never moved.
    await waitUntil(() => !visibleWindows('Quorvel').includes(overlay), {
      what: 'the overlay to hide',
      timeout: 20000,
    });
    assert.equal(activeWindow(), active);
  } finally {
    other?.kill();
    panel.stop();
    await program?.close();
  }
});
