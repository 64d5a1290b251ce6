// A small WebDriver client: plain HTTP to WebKitWebDriver, which starts the
// program and drives its pages.

export class WebDriverError extends Error {
  constructor(command, value) {
    super(`${command}: ${value?.error ?? 'error'}: ${value?.message ?? ''}`);
    this.value = value;
  }
}

export class Session {
  constructor(baseUrl, id) {
    this.baseUrl = baseUrl;
    this.id = id;
  }

  static async create(baseUrl, capabilities) {
    const value = await request(baseUrl, 'POST', '/session', {
      capabilities: { alwaysMatch: capabilities },
    });
    return new Session(baseUrl, value.sessionId);
  }

  command(method, path, body) {
    return request(this.baseUrl, method, `/session/${this.id}${path}`, body);
  }

  /** Runs a function body in the page; `arguments` are the given args. */
  execute(script, ...args) {
    return this.command('POST', '/execute/sync', { script, args });
  }

  /** Runs a function body whose last argument is the callback that ends it. */
  executeAsync(script, ...args) {
    return this.command('POST', '/execute/async', { script, args });
  }

  async find(selector) {
    const value = await this.command('POST', '/element', { using: 'css selector', value: selector });
    return Object.values(value)[0];
  }

  async click(selector) {
    const element = await this.find(selector);
    await this.command('POST', `/element/${element}/click`, {});
  }

  async type(selector, text) {
    const element = await this.find(selector);
    await this.command('POST', `/element/${element}/value`, { text });
  }

  windowHandles() {
    return this.command('GET', '/window/handles');
  }

  switchTo(handle) {
    return this.command('POST', '/window', { handle });
  }

  url() {
    return this.command('GET', '/url');
  }

  async delete() {
    try {
      await request(this.baseUrl, 'DELETE', `/session/${this.id}`);
    } catch {
      // The program may already be gone.
    }
  }
}

async function request(baseUrl, method, path, body) {
  const response = await fetch(baseUrl + path, {
    method,
    headers: body === undefined ? {} : { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  const text = await response.text();
  const parsed = text ? JSON.parse(text) : {};
  if (!response.ok) throw new WebDriverError(`${method} ${path}`, parsed.value);
  return parsed.value;
}
