export interface LayoutFindings {
  brokenWords: string[];
  sideways: string[];
  cut: string[];
}

export function layoutFindings(): Promise<LayoutFindings>;
