// The table of inputs and the exact texts the native checks refuse them with
// (tests/shared/native-checks.json), run against the in-memory double of the
// native side. The C++ tests run the same table against the program, so the
// double agrees with the real checks by construction.

import { applyPatch, type Operation } from 'fast-json-patch';
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import type { Command, CommandArgs } from '../src/state/native.ts';
import { FakeNative } from './fake-native.ts';
import {
  readTracking,
  Refusal,
  validateMetadata,
  validatePlace,
  validateRecords,
  validateSettings,
  validateTracking,
  type Json,
} from './native-checks.ts';

interface Case {
  name: string;
  check?: string;
  command?: Command;
  window?: string;
  from?: string;
  input?: Json;
  patch?: Operation[];
  error: string | null;
  nativeOnly?: string;
}

const table = JSON.parse(readFileSync(new URL('../../tests/shared/native-checks.json', import.meta.url), 'utf8')) as {
  fixtures: Record<string, Json>;
  cases: Case[];
};

function inputOf(entry: Case): Json {
  const input = structuredClone(entry.from === undefined ? entry.input : table.fixtures[entry.from]) as Json;
  return entry.patch ? (applyPatch(input, entry.patch).newDocument as Json) : input;
}

const CHECKS: Record<string, (input: Json) => void> = {
  place: validatePlace,
  settings: validateSettings,
  records: (input) => validateRecords(input, new Set()),
  metadata: (input) => validateMetadata(input as { [key: string]: Json }, new Set()),
  tracking: (input) => validateTracking(readTracking(input)),
};

function refusalOf(check: (input: Json) => void, input: Json): string | null {
  try {
    check(input);
    return null;
  } catch (error) {
    if (error instanceof Refusal) return error.message;
    throw error;
  }
}

async function commandRefusal(entry: Case & { command: Command }): Promise<string | null> {
  const native = new FakeNative(() => 1772323200000); // 2026-03-01
  native.window = entry.window ?? 'main';
  try {
    await native.invoke(entry.command, inputOf(entry) as unknown as CommandArgs[Command]);
    return null;
  } catch (error) {
    if (typeof error === 'string') return error;
    throw error;
  }
}

// A page's JSON cannot tell 5.0 from 5; those cases run on the native side only.
const cases = table.cases.filter((entry) => entry.nativeOnly === undefined);

describe('the native checks, as the in-memory native side applies them', () => {
  it('has cases to run', () => {
    expect(cases.length).toBeGreaterThan(0);
  });

  it.each(cases.filter((entry) => entry.check !== undefined).map((entry) => [entry.name, entry] as const))(
    '%s',
    (_, entry) => {
      const check = CHECKS[entry.check as string];
      if (!check) throw new Error(`no check named ${entry.check}`);
      expect(refusalOf(check, inputOf(entry))).toBe(entry.error);
    },
  );

  it.each(
    cases
      .filter((entry): entry is Case & { command: Command } => entry.command !== undefined)
      .map((entry) => [entry.name, entry] as const),
  )('%s', async (_, entry) => {
    expect(await commandRefusal(entry)).toBe(entry.error);
  });
});
