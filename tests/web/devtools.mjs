// A headless Chromium driven over its DevTools protocol through a pipe (--remote-debugging-pipe):
// commands go in on the browser's descriptor 3 and answers and events come out of its descriptor
// 4, each message one JSON text ended by a NUL byte. No port is opened and nothing is installed.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, join } from 'node:path';

/** The browser to drive: VOKPAK_CHROMIUM when set, else the first Chromium on PATH; null when
 * there is none. */
export function findChromium() {
  if (process.env.VOKPAK_CHROMIUM) return process.env.VOKPAK_CHROMIUM;
  const names = ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable'];
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of names) {
      try {
        accessSync(join(dir, name), constants.X_OK);
        return join(dir, name);
      } catch {
        // not here
      }
    }
  }
  return null;
}

/** A session of the protocol: commands of the browser, or of one page when `sessionId` is set. */
class Session {
  constructor(browser, sessionId) {
    this.browser = browser;
    this.sessionId = sessionId;
  }
  send(method, params = {}) {
    return this.browser.command(method, params, this.sessionId);
  }
  /** The first event `method` of this session for which `accept` holds. */
  waitFor(method, accept = () => true) {
    return this.browser.event(method, this.sessionId, accept);
  }
  /** Calls `fn` with every event `method` of this session. */
  listen(method, fn) {
    this.browser.listen(method, this.sessionId, fn);
  }
  /** The value of `expression` in the page, its promise awaited; a thrown error rejects. */
  async evaluate(expression) {
    const r = await this.send('Runtime.evaluate',
                              { expression, awaitPromise: true, returnByValue: true });
    if (r.exceptionDetails) {
      const d = r.exceptionDetails;
      throw new Error(`in the page: ${d.exception?.description ?? d.text}`);
    }
    return r.result.value;
  }
}

export class Browser {
  #process;
  #profile;
  #next = 1;
  #pending = new Map();
  #waiters = [];
  #listeners = [];
  #input = Buffer.alloc(0);

  /** Starts the browser at `path`, with a new empty profile, on no network but loopback. */
  static async start(path) {
    const browser = new Browser();
    browser.#profile = mkdtempSync(join(tmpdir(), 'vokpak-chromium-'));
    const args = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update',
                  '--disable-sync', `--user-data-dir=${browser.#profile}`,
                  '--remote-debugging-pipe', 'about:blank'];
    // Chromium's sandbox refuses to run as root; a user's run keeps it.
    if (process.getuid?.() === 0) args.unshift('--no-sandbox');
    const child = spawn(path, args, { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
    browser.#process = child;
    let log = '';
    child.stderr.on('data', (d) => { log = (log + d).slice(-4000); });
    child.stdio[4].on('data', (d) => browser.#receive(d));
    const ended = new Promise((resolve) => child.once('exit', resolve));
    ended.then((code) => {
      for (const { reject } of browser.#pending.values()) {
        reject(new Error(`the browser ended (${code}): ${log}`));
      }
      browser.#pending.clear();
    });
    browser.ended = ended;
    await browser.command('Browser.getVersion');
    return browser;
  }

  #receive(data) {
    this.#input = Buffer.concat([this.#input, data]);
    let end;
    while ((end = this.#input.indexOf(0)) >= 0) {
      const message = JSON.parse(this.#input.subarray(0, end).toString('utf8'));
      this.#input = this.#input.subarray(end + 1);
      if (message.id !== undefined) {
        const call = this.#pending.get(message.id);
        this.#pending.delete(message.id);
        if (message.error) call.reject(new Error(`${call.method}: ${message.error.message}`));
        else call.resolve(message.result);
      } else {
        for (const l of this.#listeners) {
          const mine = l.method === message.method && l.sessionId === message.sessionId;
          if (mine) l.fn(message.params);
        }
        this.#waiters = this.#waiters.filter((w) => {
          if (w.method !== message.method || w.sessionId !== message.sessionId) return true;
          if (!w.accept(message.params)) return true;
          w.resolve(message.params);
          return false;
        });
      }
    }
  }

  command(method, params = {}, sessionId = undefined) {
    const id = this.#next++;
    const message = { id, method, params };
    if (sessionId) message.sessionId = sessionId;
    return new Promise((resolve, reject) => {
      this.#pending.set(id, { resolve, reject, method });
      this.#process.stdio[3].write(JSON.stringify(message) + '\0');
    });
  }

  // The first event `method` of the session for which `accept` holds, within a minute.
  event(method, sessionId, accept) {
    return new Promise((resolve, reject) => {
      const waiter = { method, sessionId, accept };
      const timer = setTimeout(() => {
        this.#waiters = this.#waiters.filter((w) => w !== waiter);
        reject(new Error(`no ${method} within a minute`));
      }, 60000);
      waiter.resolve = (params) => {
        clearTimeout(timer);
        resolve(params);
      };
      this.#waiters.push(waiter);
    });
  }

  /** Calls `fn` with every event `method` of the session `sessionId`. */
  listen(method, sessionId, fn) {
    this.#listeners.push({ method, sessionId, fn });
  }

  /** The browser's own session. */
  get session() {
    return new Session(this, undefined);
  }

  /** A new page at about:blank, as a session of its own. */
  async newPage() {
    const { targetId } = await this.command('Target.createTarget', { url: 'about:blank' });
    const { sessionId } = await this.command('Target.attachToTarget', { targetId, flatten: true });
    return new Session(this, sessionId);
  }

  /** Ends the browser and removes its profile. */
  async close() {
    // Asked to close, the browser ends its own processes; killed, they could outlive it and
    // still be writing to its profile.
    const killer = setTimeout(() => this.#process.kill('SIGKILL'), 10000);
    this.command('Browser.close').catch(() => {});
    await this.ended;
    clearTimeout(killer);
    rmSync(this.#profile, { recursive: true, force: true, maxRetries: 10 });
  }
}
