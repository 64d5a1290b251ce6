// The pages' speed under the script engine's code tiers: all of them (the
// engine's default), with the last optimising tier off (JSC_useFTLJIT=0),
// with both optimising tiers off (JSC_useDFGJIT=0, as the program starts)
// and with the JIT off (JSC_useJIT=0). The web process inherits the program's
// environment, so the setting reaches the pages. Run through script-tiers.sh.
//
// Each round starts the program once per setting, in turn, with a chosen
// city and fresh folders, and reads in the page:
//   - first screen: navigation start to the first screen drawn (its mark);
//   - calendar: opening it (its script loaded and drawn), then each step to
//     the next month;
//   - city search: opening the picker until the full catalogue answers, then
//     each keystroke of a few names typed letter by letter (the search, the
//     update and the layout of the results).
// Prints the medians per setting and their ratios to all tiers, in wall
// time and in the web process's CPU time (all its threads, the compiler's
// among them): on a busy machine the CPU time is the steadier figure.

import { execFileSync } from 'node:child_process';
import { copyFileSync, mkdirSync, readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Program, makeHome, processTree, spawnProgram, waitUntil } from '../tests/e2e/harness.mjs';

const rounds = Number(process.argv[2] ?? 5);
// The program turns the optimising tiers off unless its environment says
// otherwise: "all tiers" asks for them back.
const ALL_SETTINGS = [
  { name: 'all tiers', env: { JSC_useDFGJIT: '1' } },
  { name: 'FTL off', env: { JSC_useDFGJIT: '1', JSC_useFTLJIT: '0' } },
  { name: 'DFG off', env: { JSC_useDFGJIT: '0' } },
  { name: 'JIT off', env: { JSC_useJIT: '0' } },
];
// QUORVEL_TIERS="all tiers,DFG off" measures only those.
const chosen = process.env.QUORVEL_TIERS?.split(',');
const SETTINGS = ALL_SETTINGS.filter((setting) => !chosen || chosen.includes(setting.name));
const NAMES = ['london', 'mecca', 'jakarta', 'new york', 'karachi', 'istanbul', 'kuala lumpur', 'cairo'];
const MONTH_STEPS = 12;

const PLACE = {
  countryCode: 'GB',
  detail: 'England, United Kingdom',
  id: 2643743,
  latitude: 51.50853,
  longitude: -0.12574,
  method: 'muslimWorldLeague',
  name: 'London',
  timezone: 'Europe/London',
};

/** A database that holds a chosen city, made once and copied for every start. */
async function templateDatabase() {
  const home = makeHome();
  const first = spawnProgram({ home });
  const database = join(home.dataDir, 'quorvel.db');
  const sql = (statement) => execFileSync('sqlite3', [database, statement], { encoding: 'utf8' }).trim();
  try {
    await waitUntil(() => sql("SELECT value FROM meta WHERE key='schema_version'") === '3', {
      what: 'the database',
      timeout: 30000,
    });
  } finally {
    first.child.kill();
    await first.exited;
  }
  const json = JSON.stringify(PLACE).replaceAll("'", "''");
  sql(`INSERT INTO location VALUES('London','GB',51.50853,-0.12574,'Europe/London','manual','${json}',
       '01890a5d-ac96-774b-bcce-b302099a8057',1,NULL); PRAGMA wal_checkpoint(TRUNCATE);`);
  return { database, remove: home.remove };
}

/** The web process of the program: the child that is not the network process. */
function webProcess(program) {
  const comm = (pid) => readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  const pid = processTree(program.pid)
    .slice(1)
    .find((child) => comm(child).startsWith('WebKitWebProces'));
  if (pid === undefined) throw new Error('no web process');
  return pid;
}

/** CPU time of every thread of a process so far, in ms (from the scheduler's statistics, in ns). */
function cpuMs(pid) {
  let ns = 0;
  for (const task of readdirSync(`/proc/${pid}/task`)) {
    try {
      ns += Number(readFileSync(`/proc/${pid}/task/${task}/schedstat`, 'utf8').split(' ')[0]);
    } catch {
      // a thread that has just ended
    }
  }
  return ns / 1e6;
}

// Runs in the page: resolves with what `measure` returns, or an error text.
const inPage = (body) => `
  const done = arguments[arguments.length - 1];
  const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
  const waitFor = async (find, limit = 20000) => {
    const start = performance.now();
    for (;;) {
      const found = find();
      if (found) return found;
      if (performance.now() - start > limit) throw new Error('timed out');
      await new Promise((resolve) => setTimeout(resolve, 1));
    }
  };
  (async () => { ${body} })().then(done, (error) => done({ error: String(error) }));`;

async function measure(program) {
  await program.waitFor('nav');
  const web = webProcess(program);
  const startCpu = cpuMs(web);
  const firstScreen = await program.execute(`return performance.getEntriesByName('first-screen')[0]?.startTime ?? null;`);
  // The start's trace: when each file was fetched (and how often), and the page's marks.
  const trace = await program.execute(`
    const trace = {};
    for (const entry of performance.getEntriesByType('resource')) {
      const name = entry.name.split('/').pop().replace(/-[A-Za-z0-9_-]{8}\\.(js|css)$/, '.$1');
      const seen = trace[name];
      trace[name] = seen ? [seen[0], seen[1], seen[2] + 1] : [entry.fetchStart, entry.responseEnd, 1];
    }
    for (const mark of performance.getEntriesByType('mark')) trace[mark.name] = [mark.startTime];
    return trace;`);

  const calendarCpu = cpuMs(web);
  const calendar = await program.session.executeAsync(
    inPage(`
      const t0 = performance.now();
      document.querySelectorAll('nav .view')[1].click();
      await waitFor(() => document.querySelector('.calendar-view .grid .day'));
      void document.body.offsetHeight;
      const open = performance.now() - t0;
      const steps = [];
      for (let i = 0; i < ${MONTH_STEPS}; i += 1) {
        const next = document.querySelectorAll('.month-bar .step.arrow')[1];
        const before = document.querySelector('.month-heading').textContent;
        const s0 = performance.now();
        next.click();
        await waitFor(() => document.querySelector('.month-heading').textContent !== before);
        void document.body.offsetHeight;
        steps.push(performance.now() - s0);
      }
      document.querySelectorAll('nav .view')[0].click();
      await waitFor(() => document.querySelector('[data-place-opener]'));
      return { open, steps };`),
  );
  if (calendar.error) throw new Error(`calendar: ${calendar.error}`);
  const searchCpu = cpuMs(web);

  const search = await program.session.executeAsync(
    inPage(`
      const t0 = performance.now();
      document.querySelector('[data-place-opener]').click();
      const field = await waitFor(() => document.querySelector('input[type="search"]'));
      const type = async (query) => {
        const s0 = performance.now();
        field.value = query;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        await settle();
        void document.body.offsetHeight;
        return performance.now() - s0;
      };
      await type('mecca');
      await waitFor(() => document.querySelector('.results button'));
      return { ready: performance.now() - t0 };`),
  );
  if (search.error) throw new Error(`search: ${search.error}`);
  const keysCpu = cpuMs(web);
  const typing = await program.session.executeAsync(
    inPage(`
      const field = document.querySelector('input[type="search"]');
      const type = async (query) => {
        const s0 = performance.now();
        field.value = query;
        field.dispatchEvent(new Event('input', { bubbles: true }));
        await settle();
        void document.body.offsetHeight;
        return performance.now() - s0;
      };
      const keys = [];
      for (const name of ${JSON.stringify(NAMES)}) {
        await type('');
        for (let i = 1; i <= name.length; i += 1) keys.push(await type(name.slice(0, i)));
      }
      return { keys };`),
  );
  if (typing.error) throw new Error(`typing: ${typing.error}`);
  const endCpu = cpuMs(web);
  return {
    cpu: { start: startCpu, calendar: searchCpu - calendarCpu, catalogue: keysCpu - searchCpu, keys: endCpu - keysCpu },
    trace,
    firstScreen,
    calendarOpen: calendar.open, monthSteps: calendar.steps, catalogue: search.ready, keys: typing.keys };
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor((sorted.length - 1) / 2)];
};
const quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
};

const template = await templateDatabase();
const results = new Map(SETTINGS.map((setting) => [setting.name, []]));
try {
  for (let round = 1; round <= rounds; round += 1) {
    for (const setting of SETTINGS) {
      const home = makeHome();
      Object.assign(home.env, setting.env);
      mkdirSync(home.dataDir, { recursive: true });
      copyFileSync(template.database, join(home.dataDir, 'quorvel.db'));
      const program = await Program.launch({ home });
      try {
        results.get(setting.name).push(await measure(program));
      } finally {
        await program.close();
      }
    }
    process.stderr.write(`round ${round} of ${rounds}\n`);
  }
} finally {
  template.remove();
}

const summary = (runs) => ({
  'first screen drawn': median(runs.map((run) => run.firstScreen)),
  'calendar opened': median(runs.map((run) => run.calendarOpen)),
  'month step': median(runs.flatMap((run) => run.monthSteps)),
  'catalogue ready': median(runs.map((run) => run.catalogue)),
  keystroke: median(runs.flatMap((run) => run.keys)),
  'keystroke p90': quantile(runs.flatMap((run) => run.keys), 0.9),
  'CPU: start until Today': median(runs.map((run) => run.cpu.start)),
  'CPU: calendar': median(runs.map((run) => run.cpu.calendar)),
  'CPU: catalogue': median(runs.map((run) => run.cpu.catalogue)),
  'CPU: keystrokes': median(runs.map((run) => run.cpu.keys)),
});
const base = summary(results.get(SETTINGS[0].name));
// The first setting's start's trace: ms from navigation start, medians; "×2" for a file fetched twice.
const traces = results.get(SETTINGS[0].name).map((run) => run.trace);
const names = [...new Set(traces.flatMap((trace) => Object.keys(trace)))];
const traced = names.map((name) => {
  const entries = traces.map((trace) => trace[name]).filter(Boolean);
  const times = entries[0].map((_, at) => median(entries.map((entry) => entry[at])));
  const [start, end, count] = times;
  return { start, text: end === undefined ? `${name} ${start.toFixed(1)}` : `${name} ${start.toFixed(1)}–${end.toFixed(1)}${count > 1 ? ` ×${count}` : ''}` };
});
console.log(`trace: ${traced.sort((a, b) => a.start - b.start).map((entry) => entry.text).join('; ')}`);
console.log(`${rounds} rounds; medians in ms, ratio to ${SETTINGS[0].name}`);
for (const setting of SETTINGS) {
  const figures = summary(results.get(setting.name));
  const line = Object.entries(figures)
    .map(([what, value]) => `${what} ${value.toFixed(1)} (${(value / base[what]).toFixed(2)})`)
    .join(', ');
  console.log(`${setting.name}: ${line}`);
}
