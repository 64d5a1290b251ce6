// Years of records in the real program, driven through its page: at 2,500,
// 10,000 and 20,000 records, prints what a load_state and a records save with
// one change cost the page, the whole path of a mark from the Today screen's
// button, from Ctrl+Alt+P and from the tray's menu (each call it makes), and
// for each of these the longest time the program's main loop left a window
// manager's ping unanswered meanwhile.
// Run through bench/records.sh, which gives it a display, a session bus and a
// window manager.

import { execFileSync } from 'node:child_process';
import { MAKKAH, saveSection, settings } from '../tests/e2e/fixtures.mjs';
import { Program, runTool, startPing, startTool, waitUntil } from '../tests/e2e/harness.mjs';

const SIZES = (process.env.QUORVEL_BENCH_SIZES ?? '2500,10000,20000').split(',').map(Number);
const RUNS = Number(process.env.QUORVEL_BENCH_RUNS ?? 5);
const PRAYERS = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

/**
 * A place whose dhuhr window is open now, whatever the time of day: Makkah's
 * latitude at the longitude where it is half past one in the afternoon, in
 * the whole-hour zone of that longitude.
 */
function placeWithDhuhrOpen() {
  const now = new Date();
  const utcHours = now.getUTCHours() + now.getUTCMinutes() / 60;
  let longitude = 15 * (13.5 - utcHours);
  if (longitude > 180) longitude -= 360;
  if (longitude < -180) longitude += 360;
  const offset = Math.round(longitude / 15);
  // The Etc zones' sign is the reverse of the offset's.
  const timezone = offset === 0 ? 'Etc/GMT' : `Etc/GMT${offset > 0 ? '-' : '+'}${Math.abs(offset)}`;
  return { ...MAKKAH, longitude: Math.round(longitude * 100) / 100, timezone };
}

/** The date key of `time` in a whole-hour Etc zone. */
function dateAt(time, timezone) {
  return new Intl.DateTimeFormat('en-CA', { timeZone: timezone }).format(new Date(time));
}

/**
 * Stores `count` records of the days before today at the place, the newest
 * first. Built in the page: WebDriver is slow to carry large values.
 */
async function seedRecords(program, count, today) {
  const stored = await program.session.executeAsync(
    `const [count, today, done] = arguments;
     const prayers = ['fajr', 'dhuhr', 'asr', 'maghrib', 'isha'];
     const records = {};
     const day = new Date(today + 'T00:00:00Z');
     const updatedAt = Date.now() - 86400000;
     for (let i = 0; i < count; i++) {
       if (i % 5 === 0) day.setUTCDate(day.getUTCDate() - 1);
       const date = day.toISOString().slice(0, 10);
       const prayer = prayers[i % 5];
       records[date + ':' + prayer] = {
         id: '0190a0b0-c0d0-7e0f-8a0b-' + (i + 1).toString(16).padStart(12, '0'),
         date, prayer, status: ['on_time', 'late', 'missed'][i % 3],
         updatedAt, deletedAt: i % 40 === 0 ? updatedAt : null,
       };
     }
     window.webkit.messageHandlers.quorvel
       .postMessage({ command: 'save_state', args: { key: 'records', value: records, id: '01890a5d-ac96-774b-bcce-b302099a8003' } })
       .then(() => done('stored'), (error) => done(error.message));`,
    count,
    today,
  );
  if (stored !== 'stored') throw new Error(`seeding the records: ${stored}`);
}

/** The number of stored records, and whether today's dhuhr is live. */
function storedRecords(program, today) {
  return program.session.executeAsync(
    `const [today, done] = arguments;
     window.webkit.messageHandlers.quorvel.postMessage({ command: 'load_state', args: {} }).then((text) => {
       const records = JSON.parse(text).records;
       const dhuhr = records[today + ':dhuhr'];
       done({ count: Object.keys(records).length, dhuhrLive: dhuhr !== undefined && dhuhr.deletedAt === null });
     });`,
    today,
  );
}

/** Records every native call of the page and every native event, with their times. */
const INSTRUMENT = `
  const channel = window.webkit.messageHandlers.quorvel;
  if (!window.__benchCalls) {
    window.__benchCalls = [];
    const post = channel.postMessage.bind(channel);
    channel.postMessage = (message) => {
      // The pages send a call as the JSON text of {command, args}.
      const command = typeof message === 'string' ? /^{"command":"([^"]*)"/.exec(message)?.[1] : message.command;
      const entry = { command, start: performance.now(), end: null };
      window.__benchCalls.push(entry);
      const settled = post(message);
      settled.then(() => (entry.end = performance.now()), () => (entry.end = performance.now()));
      return settled;
    };
    const deliver = window.__quorvelEvent;
    window.__quorvelEvent = (event, payload) => {
      window.__benchCalls.push({ command: 'event ' + event, start: performance.now(), end: performance.now() });
      deliver?.(event, payload);
    };
  }
  window.__benchCalls.length = 0;`;

/** Waits until the page's calls since the last reset include a finished `set_schedule`; returns them. */
async function callsUntilSchedule(program) {
  const calls = await waitUntil(
    async () => {
      const seen = await program.execute('return window.__benchCalls;');
      const done = seen.find((call) => call.command === 'set_schedule' && call.end !== null);
      return done && seen.every((call) => call.end !== null) ? seen : null;
    },
    { what: 'the schedule after the mark', timeout: 120000, interval: 20 },
  );
  // Let the page finish anything the schedule started.
  await new Promise((done) => setTimeout(done, 300));
  return program.execute('return window.__benchCalls;');
}

function describeCalls(calls) {
  const first = Math.min(...calls.map((call) => call.start));
  const last = Math.max(...calls.map((call) => call.end));
  const steps = calls.map((call) =>
    call.command.startsWith('event ') ? call.command : `${call.command} ${ms(call.end - call.start)}`,
  );
  return `${steps.join(', ')}; ${ms(last - first)} from the first call to the last answer`;
}

/** Round trips of one command from the page: the call, its answer and parsing it. */
function timeLoad(program) {
  return program.session.executeAsync(
    `const done = arguments[0];
     const start = performance.now();
     window.webkit.messageHandlers.quorvel.postMessage(JSON.stringify({ command: 'load_state', args: {} })).then(
       (text) => {
         window.__benchState = JSON.parse(text);
         done({ ms: performance.now() - start, records: Object.keys(window.__benchState.records).length });
       },
       (error) => done({ error: error.message }));`,
  );
}

/** A records save with one record newer, as a change on the Today screen sends it. */
function timeSaveOne(program, run) {
  return program.session.executeAsync(
    `const [run, done] = arguments;
     const records = window.__benchState.records;
     const key = Object.keys(records)[run % 7];
     const start = performance.now();
     const changed = { ...records, [key]: { ...records[key], status: 'late', updatedAt: Date.now() + run } };
     const id = '0190a0b0-c0d0-7e0f-8a0b-' + String(900000 + run).padStart(12, '0');
     window.webkit.messageHandlers.quorvel
       .postMessage(JSON.stringify({ command: 'save_state', args: { key: 'records', value: changed, id } }))
       .then(
         () => done({ ms: performance.now() - start }),
         (error) => done({ error: error.message }));`,
    run,
  );
}

/**
 * Launches the program, stores a place whose dhuhr is open now and `count`
 * - 1 records before today (the mark of today's dhuhr makes the count), and
 * runs `body` with the page showing the mark button and the main loop pinged.
 */
async function withRecords(count, body) {
  const program = await Program.launch();
  try {
    // A save of many records may take long in a slow build.
    await program.session.command('POST', '/timeouts', { script: 600000 });
    await program.waitFor('#app');
    const place = placeWithDhuhrOpen();
    const today = dateAt(Date.now(), place.timezone);
    await saveSection(program, 'place', place, '01890a5d-ac96-774b-bcce-b302099a8001');
    await saveSection(program, 'settings', settings(), '01890a5d-ac96-774b-bcce-b302099a8002');
    await seedRecords(program, count - 1, today);
    await program.session.command('POST', '/refresh', {});
    await program.waitFor('button.mark-now', { timeout: 60000 });
    const ping = await startPing();
    await body(program, ping);
    const stored = await storedRecords(program, today);
    if (stored.count !== count || !stored.dhuhrLive) {
      throw new Error(`the marks did not land: ${JSON.stringify(stored)}`);
    }
    await ping.stop();
  } finally {
    await program.close();
  }
}

async function measure(count) {
  const lines = [];
  await withRecords(count, async (program, ping) => {
    const loads = [];
    const saves = [];
    let longestLoad = 0;
    let longestSave = 0;
    for (let run = 0; run < RUNS; run++) {
      const load = await timeLoad(program);
      if (load.error || load.records !== count - 1) throw new Error(`load_state: ${JSON.stringify(load)}`);
      loads.push(load.ms);
      longestLoad = Math.max(longestLoad, await ping.read());
      const save = await timeSaveOne(program, run);
      if (save.error) throw new Error(`save_state: ${save.error}`);
      saves.push(save.ms);
      longestSave = Math.max(longestSave, await ping.read());
    }
    lines.push(`  load_state from the page: median ${ms(median(loads))} over ${RUNS} runs`);
    lines.push(`    main loop unanswered: at most ${ms(longestLoad)}`);
    lines.push(`  save_state records, one newer: median ${ms(median(saves))} over ${RUNS} runs`);
    lines.push(`    main loop unanswered: at most ${ms(longestSave)}`);

    // The page starts again from what is stored now.
    await program.session.command('POST', '/refresh', {});
    await program.waitFor('button.mark-now', { timeout: 60000 });
    await ping.read();

    // Ctrl+Alt+P: the native mark, "records-changed", the reload, the schedule.
    await program.execute(INSTRUMENT);
    const pressed = Date.now();
    execFileSync('xdotool', ['key', 'ctrl+alt+p']);
    const shortcut = await callsUntilSchedule(program);
    // From the key press to the last answer, in the page's clock made wall time.
    const origin = await program.execute('return performance.timeOrigin;');
    const shortcutWall = origin + Math.max(...shortcut.map((call) => call.end)) - pressed;
    lines.push(`  Ctrl+Alt+P: ${describeCalls(shortcut)}; ${ms(shortcutWall)} from the key press`);
    lines.push(`    main loop unanswered: at most ${ms(await ping.read())}`);

    // The Today screen's list un-marks dhuhr, then its button marks it again.
    await program.execute(INSTRUMENT);
    await program.click('ol.prayers li:nth-child(2) button.mark');
    const unmark = await callsUntilSchedule(program);
    lines.push(`  Today, un-mark from the list: ${describeCalls(unmark)}`);
    lines.push(`    main loop unanswered: at most ${ms(await ping.read())}`);
    await program.waitFor('button.mark-now', { timeout: 20000 });
    await ping.read();
    await program.execute(INSTRUMENT);
    await program.click('button.mark-now');
    const mark = await callsUntilSchedule(program);
    lines.push(`  Today, the mark button: ${describeCalls(mark)}`);
    lines.push(`    main loop unanswered: at most ${ms(await ping.read())}`);
  });

  // The tray's item, in a program of its own: one native mark per showing,
  // and Ctrl+Alt+P has had this one.
  const panel = startTool('watch');
  try {
    await panel.line(/^watching /);
    await withRecords(count, async (program, ping) => {
      const [, bus, path] = (await panel.line(/^item /)).split(' ');
      await program.execute(INSTRUMENT);
      runTool('click', bus, path, 'Mark prayed');
      const tray = await callsUntilSchedule(program);
      lines.push(`  the tray's "Mark prayed": ${describeCalls(tray)}`);
      lines.push(`    main loop unanswered: at most ${ms(await ping.read())}`);
    });
  } finally {
    panel.stop();
  }
  return lines;
}

for (const count of SIZES) {
  console.log(`${count.toLocaleString('en')} records:`);
  for (const line of await measure(count)) console.log(line);
}
