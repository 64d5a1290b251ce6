export interface LayoutFindings {
  brokenWords: string[];
  sideways: string[];
  cut: string[];
  timeOrder: string[];
  loneYears: string[];
  overArch: string[];
  splitGroups: string[];
  focusRings: string[];
  overTitleBar: string[];
}

export function layoutFindings(): Promise<LayoutFindings>;
