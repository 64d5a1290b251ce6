// The page side of the native bridge. Inside the program every page has a
// script message handler named "quorvel" that takes a call as the JSON text
// of {command, args} and answers it once, with the JSON text of a value
// (parsed here, so that object keys keep the order the native side wrote
// them in) or an error text; events arrive through the dispatcher that the
// shell calls on this page. In a plain browser there is no handler and
// `isDesktop` is false.

type EventHandler = (payload: unknown) => void;

interface ReplyingHandler {
  postMessage(message: unknown): Promise<unknown>;
}

interface NativeHost {
  webkit?: { messageHandlers?: Record<string, ReplyingHandler | undefined> };
  __quorvelEvent?: (event: string, payload: unknown) => void;
}

const host = globalThis as unknown as NativeHost;
const channel = host.webkit?.messageHandlers?.['quorvel'];

export const isDesktop: boolean = channel !== undefined;

/** Calls a native command; rejects with the native error text. */
export async function invoke<T = unknown>(command: string, args: object = {}): Promise<T> {
  if (!channel) throw 'Not available outside the desktop program';
  try {
    // The call goes as its JSON text, the form the native side reads it in:
    // handed over as an object, WebKit would first rebuild every object of
    // it in the native side's script engine, which for a records section of
    // 20,000 entries takes many times longer than the text.
    const reply = await channel.postMessage(JSON.stringify({ command, args }));
    return (typeof reply === 'string' ? JSON.parse(reply) : reply) as T;
  } catch (error) {
    throw error instanceof Error ? error.message : String(error);
  }
}

const listeners = new Map<string, Set<EventHandler>>();

host.__quorvelEvent = (event, payload) => {
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(error);
    }
  }
};

/**
 * Listens to a native event; the returned function stops listening. The
 * native side delivers an event only once the page listens to it.
 */
export async function listen<T = unknown>(event: string, handler: (payload: T) => void): Promise<() => void> {
  let handlers = listeners.get(event);
  if (!handlers) {
    handlers = new Set();
    listeners.set(event, handlers);
  }
  const wrapped = handler as EventHandler;
  handlers.add(wrapped);
  if (isDesktop && handlers.size === 1) await invoke('plugin:event|listen', { event });
  return () => {
    const set = listeners.get(event);
    if (!set?.delete(wrapped) || set.size > 0) return;
    listeners.delete(event);
    if (isDesktop) invoke('plugin:event|unlisten', { event }).catch(() => {});
  };
}
