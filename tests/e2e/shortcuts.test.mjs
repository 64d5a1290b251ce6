// The global shortcuts of the real program, pressed on the X server.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import {
  Program,
  alive,
  spawnProgram,
  startTool,
  stderrLine,
  stopProgram,
  waitUntil,
} from './harness.mjs';

const MINUTE = 60000;

/** A schedule whose dhuhr window of today is open now. */
function scheduleOpenNow() {
  const now = Date.now();
  const date = new Date(now).toISOString().slice(0, 10);
  return {
    date,
    windows: [
      {
        date,
        prayer: 'dhuhr',
        start: now - 5 * MINUTE,
        displayTime: '12:00',
        end: now + 60 * MINUTE,
        marked: false,
      },
    ],
    options: { locale: 'en', sound: false },
  };
}

test('Ctrl+Alt+P while a prayer window is open writes an on-time record', async () => {
  const program = await Program.launch();
  try {
    // Record what reaches the main page.
    await program.execute(`
      window.__seen = [];
      const deliver = window.__quorvelEvent;
      window.__quorvelEvent = (event, payload) => {
        window.__seen.push(event);
        deliver?.(event, payload);
      };`);
    assert.equal((await program.invoke('plugin:event|listen', { event: 'records-changed' })).ok, true);
    const { date, windows, options } = scheduleOpenNow();
    // The main page publishes its own (empty) schedule once it has loaded,
    // which may replace ours: publish and press again until the mark lands.
    const record = await waitUntil(
      async () => {
        const published = await program.invoke('set_schedule', { windows, options });
        assert.deepEqual(published, { ok: true, value: null });
        execFileSync('xdotool', ['key', 'ctrl+alt+p']);
        await new Promise((done) => setTimeout(done, 300));
        const state = await program.invoke('load_state');
        return Object.values(state.value.records).find(
          (r) => r.date === date && r.prayer === 'dhuhr' && r.status === 'on_time',
        );
      },
      { what: 'the on-time record', interval: 500 },
    );
    assert.equal(record.deletedAt, null);
    await waitUntil(() => program.execute('return window.__seen.includes("records-changed");'), {
      what: '"records-changed" on the main page',
    });
  } finally {
    await program.close();
  }
});

test('a shortcut that another program holds is reported and the others still work', async () => {
  const grab = startTool('grab', 'h');
  let program;
  try {
    await grab.line(/^grabbed$/);
    program = spawnProgram();
    const line = await stderrLine(program, /^Shortcut /);
    assert.match(line, /^Shortcut Ctrl\+Alt\+H unavailable: .+/);
    // Ctrl+Alt+P and Ctrl+Alt+O were registered; the program runs on.
    await new Promise((done) => setTimeout(done, 500));
    assert.equal(program.stderr().match(/^Shortcut /gm).length, 1);
    assert.ok(alive(program.child.pid));
  } finally {
    if (program) await stopProgram(program);
    grab.stop();
  }
});
