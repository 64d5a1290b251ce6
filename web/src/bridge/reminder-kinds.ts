// The kinds of reminder the native scheduler sends with "reminder".

export const REMINDER_KINDS = ['pre', 'start', 'closing', 'repeat', 'jumuah', 'iftar', 'fasting'] as const;
export type ReminderKind = (typeof REMINDER_KINDS)[number];
