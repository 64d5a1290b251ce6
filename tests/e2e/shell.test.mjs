// The desktop shell of the real program: pages, the bridge, grants, windows.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { Program, pictureSpread, visibleWindows, waitUntil } from './harness.mjs';

let program;
before(async () => {
  program = await Program.launch();
});
after(async () => {
  await program?.close();
});

test('the main page runs its script and answers through the bridge', async () => {
  // Inside the program the page draws its own title bar; a fresh data folder
  // starts at the choice of the city.
  await program.waitFor('header.titlebar');
  await program.waitFor('input[type="search"]');
  assert.deepEqual(await program.invoke('plugin:app|version'), { ok: true, value: '0.2.1' });
  // The window comes onto the screen once its page is painted there.
  await waitUntil(() => visibleWindows('Quorvel').length > 0, { what: 'the main window' });
  const shot = await program.screenshot('main-page');
  assert.ok(pictureSpread(shot) > 0.01, 'the main page is not blank');
});

test("the windows' class is the desktop entry's StartupWMClass", async () => {
  // The desktop finds the launcher entry (its name, icon, pinned place) of a
  // window by this class.
  const entry = readFileSync(process.env.QUORVEL_DESKTOP_ENTRY, 'utf8');
  const wmClass = entry.match(/^StartupWMClass=(.+)$/m)[1];
  assert.equal(wmClass, 'com.quorvel.desktop');
  const [main] = await waitUntil(() => visibleWindows('Quorvel').length > 0 && visibleWindows('Quorvel'), {
    what: 'the main window',
  });
  const property = execFileSync('xprop', ['-id', main, 'WM_CLASS'], { encoding: 'utf8' }).trim();
  assert.equal(property, `WM_CLASS(STRING) = "${wmClass}", "${wmClass}"`);
});

test('pages load only files of the program', async () => {
  const status = await program.session.executeAsync(
    `const done = arguments[0];
     fetch('/assets/missing.js').then((r) => done('status ' + r.status), () => done('refused'));`,
  );
  assert.equal(status, 'refused');
});

/** Shows a reminder, so that the overlay's page (loaded for its showings) is there. */
async function loadOverlayPage(program) {
  const now = Date.now();
  const windows = [
    { date: new Date(now).toISOString().slice(0, 10), prayer: 'asr', start: now - 60000, displayTime: '15:30', end: now + 3600000, marked: false },
  ];
  await waitUntil(
    async () => {
      await program.invoke('set_schedule', { windows, options: { locale: 'en', sound: false } });
      await program.use('overlay');
      const loaded = await program
        .execute(`return location.pathname.endsWith('/overlay.html') && document.readyState === 'complete';`)
        .catch(() => false);
      await program.use('main');
      return loaded;
    },
    { what: 'the overlay page', interval: 2500, timeout: 30000 },
  );
  // The showing ends by itself; the tests after this one count the windows.
  await waitUntil(() => visibleWindows('Quorvel').length <= 1, { what: 'the overlay to hide', timeout: 30000 });
}

test('the policy lets no fetch leave the program, neither to ipc: nor to ipc.localhost', async () => {
  // The bridge is WebKit's message handler: nothing of the pages needs these.
  await loadOverlayPage(program);
  for (const page of ['main', 'overlay']) {
    await program.use(page);
    try {
      const seen = await program.session.executeAsync(
        `const [page, done] = arguments;
         const blocked = [];
         document.addEventListener('securitypolicyviolation', (event) =>
           blocked.push(event.effectiveDirective + ' ' + event.blockedURI));
         const header = fetch('/' + page + '.html').then((reply) => reply.headers.get('content-security-policy'));
         const meta = document.querySelector('meta[http-equiv="Content-Security-Policy"]').content;
         Promise.allSettled([fetch('ipc://localhost/load_state'), fetch('http://ipc.localhost/load_state')])
           .then(() => header)
           .then((header) => setTimeout(() => done({ blocked: [...new Set(blocked)].sort(), header, meta }), 200));`,
        page === 'main' ? 'index' : 'overlay',
      );
      assert.deepEqual(
        seen.blocked,
        ['connect-src http://ipc.localhost/load_state', 'connect-src ipc://localhost/load_state'],
        page,
      );
      // The policy the program sends with the page, and the one the page carries.
      for (const policy of [seen.header, seen.meta]) {
        assert.match(policy, /(^|; )connect-src 'self'(;|$)/, page);
        assert.doesNotMatch(policy, /ipc/, page);
      }
    } finally {
      await program.use('main');
    }
  }
});

test('the shell refuses an unknown command and what a window is not granted', async () => {
  assert.deepEqual(await program.invoke('no_such_command'), {
    ok: false,
    error: 'Unknown command: no_such_command',
  });
  await loadOverlayPage(program);
  await program.use('overlay');
  try {
    for (const command of ['plugin:window|minimize', 'plugin:window|close', 'plugin:app|version']) {
      assert.deepEqual(await program.invoke(command), { ok: false, error: 'Not allowed' }, command);
    }
    // The label comes from the view, whatever the page claims.
    const claimed = await program.session.executeAsync(
      `const done = arguments[0];
       window.webkit.messageHandlers.quorvel
         .postMessage({ command: 'plugin:window|minimize', args: {}, window: 'main', label: 'main' })
         .then(() => done('ok'), (e) => done(e.message));`,
    );
    assert.equal(claimed, 'Not allowed');
    assert.deepEqual(await program.invoke('plugin:event|listen', { event: 'reminder' }), {
      ok: true,
      value: null,
    });
  } finally {
    await program.use('main');
  }
});

test("the title bar's own buttons reach the shell from the page", async () => {
  const [id] = await waitUntil(
    () => {
      const shown = visibleWindows('Quorvel');
      return shown.length === 1 && shown;
    },
    { what: 'the main window' },
  );
  await program.click('header.titlebar button[aria-label="Minimize"]');
  await waitUntil(() => visibleWindows('Quorvel').length === 0, { what: 'the window to minimise' });
  execFileSync('xdotool', ['windowactivate', id]);
  await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the window to come back' });
});

test('closing the main window hides it and the program lives on', async () => {
  await waitUntil(() => visibleWindows('Quorvel').length === 1, { what: 'the main window' });
  assert.deepEqual(await program.invoke('plugin:window|close'), { ok: true, value: null });
  await waitUntil(() => visibleWindows('Quorvel').length === 0, { what: 'the window to hide' });
  process.kill(program.pid, 0);
  // Its page is still there and still answers.
  assert.deepEqual(await program.invoke('plugin:app|version'), { ok: true, value: '0.2.1' });
});
