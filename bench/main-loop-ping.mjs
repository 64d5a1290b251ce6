// How long the program's main loop leaves a window manager's ping
// unanswered: the benchmarks' measure of a main loop held up.

import { spawn } from 'node:child_process';
import { once } from 'node:events';
import { createInterface } from 'node:readline';
import { desktopTool, visibleWindows, waitUntil } from '../tests/e2e/harness.mjs';

/** The longest unanswered ping of the program's main loop since the last reading. */
export async function startPing() {
  const window = await waitUntil(() => visibleWindows('Quorvel')[0], {
    what: 'a window of the program',
  });
  const child = spawn(desktopTool, ['ping', window], {
    stdio: ['pipe', 'pipe', 'inherit'],
  });
  const lines = createInterface({ input: child.stdout });
  const pending = [];
  lines.on('line', (line) => pending.shift()?.(Number(line.split(' ')[1])));
  const read = () =>
    new Promise((resolve) => {
      pending.push(resolve);
      child.stdin.write('\n');
    });
  await read();
  return {
    read,
    stop: async () => {
      child.stdin.end();
      await once(child, 'exit');
    },
  };
}
