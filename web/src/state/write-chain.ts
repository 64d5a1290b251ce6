// Runs tasks one at a time in the order they were queued. A failing task does
// not stop the chain: its failure goes to its own caller only.

export class WriteChain {
  #tail: Promise<unknown> = Promise.resolve();

  /** Queues the task; the result settles as the task does. */
  run<T>(task: () => Promise<T>): Promise<T> {
    const result = this.#tail.then(task);
    this.#tail = result.catch(() => undefined);
    return result;
  }

  /** Settles once every task queued so far has settled; never fails. */
  idle(): Promise<void> {
    return this.#tail.then(() => undefined);
  }
}
