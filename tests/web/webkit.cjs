// WebKit, the engine of Safari and of every browser on an iPhone or iPad, as Debian's WebKitGTK
// gives it: its MiniBrowser driven over the W3C WebDriver protocol (plain HTTP, with Node's fetch)
// by WebKit's own WebKitWebDriver, in an X display of its own (Xvfb). Each launch starts both on
// free numbers and ends them at close.
//
// It offers the part of puppeteer's Browser and Page that the tests of every engine use, so that
// one test plays in all three. What WebDriver can't do is left out and fails loudly: a script run
// before the page's own, touch, the network's speed, the browser's processor time.
//
// WEBKIT_DRIVER names the driver (/usr/bin/WebKitWebDriver otherwise), XVFB the X server (Xvfb).
'use strict';

const childProcess = require('node:child_process');
const net = require('node:net');

const DRIVER = process.env.WEBKIT_DRIVER || '/usr/bin/WebKitWebDriver';
const XVFB = process.env.XVFB || 'Xvfb';
const SCREEN = {width: 2560, height: 1600};

// WebDriver's names for the keys that are not characters.
const KEYS = {
  Backspace: '\uE003', Tab: '\uE004', Enter: '\uE007', Shift: '\uE008', Control: '\uE009',
  Alt: '\uE00A', Escape: '\uE00C', Meta: '\uE03D',
};
// A character typed as puppeteer types it: \r and \n are Enter, DEL is Backspace.
const TYPED = {'\r': KEYS.Enter, '\n': KEYS.Enter, '\x7f': KEYS.Backspace, '\b': KEYS.Backspace,
  '\t': KEYS.Tab};

// A key as puppeteer names it (Control, Tab, KeyC, Digit1, a character) in WebDriver's terms.
function keyValue(name) {
  if (KEYS[name]) {
    return KEYS[name];
  }
  const code = name.match(/^(?:Key|Digit)(.)$/);
  if (code) {
    return code[1].toLowerCase();
  }
  if ([...name].length !== 1) {
    throw new Error(`webkit.cjs: no key named ${name}`);
  }
  return TYPED[name] || name;
}

function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// The process groups still running (the displays, the drivers with their browsers): ended with the tests too, however they end.
const running = new Set();
process.on('exit', () => {
  for (const child of running) {
    endGroup(child);
  }
});

function endGroup(child) {
  running.delete(child);
  try {
    process.kill(-child.pid, 'SIGKILL');
  } catch (gone) {
    // ended already
  }
}

// Xvfb on a display that no other server has: it chooses, and says which on a pipe.
function startDisplay() {
  const server = childProcess.spawn(XVFB, ['-displayfd', '3', '-screen', '0',
                                           `${SCREEN.width}x${SCREEN.height}x24`,
                                           '-nolisten', 'tcp'],
                                    {stdio: ['ignore', 'ignore', 'pipe', 'pipe'], detached: true});
  running.add(server);
  return new Promise((resolve, reject) => {
    let said = '';
    let errors = '';
    server.stderr.on('data', (data) => {
      errors += data;
    });
    server.stdio[3].on('data', (data) => {
      said += data;
      if (said.includes('\n')) {
        resolve({process: server, display: `:${said.trim()}`});
      }
    });
    server.on('error', reject);
    server.on('exit', (code) => reject(new Error(`${XVFB} ended (${code}): ${errors}`)));
  });
}

function freePort() {
  return new Promise((resolve, reject) => {
    const probe = net.createServer();
    probe.on('error', reject);
    probe.listen(0, '127.0.0.1', () => {
      const {port} = probe.address();
      probe.close(() => resolve(port));
    });
  });
}

// The driver on a free port, ready for a session. A port taken between the choice and the start
// is given up for another.
async function startDriver(display, env) {
  for (let attempt = 1; ; attempt += 1) {
    const port = await freePort();
    // In a process group of its own, with the browser it starts and the browser's helpers: all
    // of them end together.
    const driver = childProcess.spawn(DRIVER, [`--port=${port}`], {
      env: {...process.env, ...env, DISPLAY: display}, stdio: 'ignore', detached: true});
    running.add(driver);
    let ended = false;
    driver.on('exit', () => {
      ended = true;
    });
    driver.on('error', () => {
      ended = true;
    });
    for (let waited = 0; !ended && waited < 10000; waited += 50) {
      try {
        const status = await (await fetch(`http://127.0.0.1:${port}/status`)).json();
        if (status.value.ready) {
          return {process: driver, url: `http://127.0.0.1:${port}`};
        }
      } catch (notYet) {
        // not listening yet
      }
      await sleep(50);
    }
    endGroup(driver);
    if (attempt === 3) {
      throw new Error(`${DRIVER} did not start`);
    }
  }
}

class WebDriverError extends Error {}

// One WebDriver session: its commands one at a time, each in the window it is for.
class Session {
  constructor(url, id) {
    this.url = `${url}/session/${id}`;
    this.queue = Promise.resolve();
    this.window = null;
  }

  async send(method, path, body) {
    const response = await fetch(this.url + path, {
      method,
      headers: {'Content-Type': 'application/json; charset=utf-8'},
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const {value} = await response.json();
    if (!response.ok) {
      throw new WebDriverError(`WebDriver ${method} ${path}: ${value.error}: ${value.message}`);
    }
    return value;
  }

  // `path` in the window `handle` (null: whichever is current), after the commands before it.
  command(handle, method, path, body) {
    const run = async () => {
      if (handle && this.window !== handle) {
        await this.send('POST', '/window', {handle});
        this.window = handle;
      }
      return this.send(method, path, body);
    };
    const result = this.queue.then(run);
    this.queue = result.catch(() => {});
    return result;
  }
}

// The script that runs `fn` (a function, or a string of an expression) with the arguments given
// and returns what it returns, a promise's value once it settles.
function script(fn, preamble = '', argumentsGiven = 'arguments') {
  return typeof fn === 'function' ? `${preamble}return (${fn}).apply(null, ${argumentsGiven});` :
                                    `${preamble}return (${fn});`;
}

class Keyboard {
  constructor(page) {
    this.page = page;
  }

  keys(actions) {
    return this.page.command('POST', '/actions', {actions: [{type: 'key', id: 'keyboard', actions}]});
  }

  down(name) {
    return this.keys([{type: 'keyDown', value: keyValue(name)}]);
  }

  up(name) {
    return this.keys([{type: 'keyUp', value: keyValue(name)}]);
  }

  press(name) {
    const value = keyValue(name);
    return this.keys([{type: 'keyDown', value}, {type: 'keyUp', value}]);
  }

  type(text) {
    const actions = [];
    for (const character of text) {
      const value = keyValue(character);
      actions.push({type: 'keyDown', value}, {type: 'keyUp', value});
    }
    return this.keys(actions);
  }
}

class Page {
  constructor(browser, handle) {
    this.browser = browser;
    this.handle = handle;
    this.keyboard = new Keyboard(this);
  }

  command(method, path, body) {
    return this.browser.session.command(this.handle, method, path, body);
  }

  async goto(url) {
    await this.command('POST', '/url', {url});
  }

  async reload() {
    await this.command('POST', '/refresh', {});
  }

  // Leaving a page that asks first is always accepted (the session's prompts are), as the tests
  // that listen for a dialog accept it; nothing tells them of it.
  on() {}

  evaluate(fn, ...args) {
    return this.command('POST', '/execute/sync', {script: script(fn), args});
  }

  async waitForFunction(fn, options = {}, ...args) {
    const timeout = options.timeout ?? 30000;
    const polling = typeof options.polling === 'number' ? options.polling : 20;
    const started = Date.now();
    for (;;) {
      const value = await this.evaluate(fn, ...args);
      if (value) {
        return value;
      }
      if (Date.now() - started > timeout) {
        throw new Error(`waiting failed: ${timeout} ms exceeded`);
      }
      await sleep(polling);
    }
  }

  $eval(selector, fn, ...args) {
    return this.command('POST', '/execute/sync', {
      script: script(fn, 'const found = document.querySelector(arguments[0]);' +
                         'if (!found) throw new Error("no element " + arguments[0]);',
                     '[found, ...Array.from(arguments).slice(1)]'),
      args: [selector, ...args],
    });
  }

  $$eval(selector, fn, ...args) {
    return this.command('POST', '/execute/sync', {
      script: script(fn, '', '[Array.from(document.querySelectorAll(arguments[0])), ' +
                             '...Array.from(arguments).slice(1)]'),
      args: [selector, ...args],
    });
  }

  async click(selector) {
    const found = await this.command('POST', '/element', {using: 'css selector', value: selector});
    const id = found[Object.keys(found)[0]];
    await this.command('POST', `/element/${id}/click`, {});
  }

  // The window sized so that the page has `width` by `height` CSS pixels (WebKitGTK's window is
  // never narrower than 447), and centred on the display, where its pointer rests: with no window
  // manager, the window under the pointer has the keyboard's focus, as a player's window has, and
  // only then does the page show where its focus is (:focus-within).
  async setViewport({width, height}) {
    let inner = {width, height};
    for (let tries = 0; tries < 3; tries += 1) {
      const rect = await this.command('GET', '/window/rect');
      const seen = await this.evaluate(() => ({width: innerWidth, height: innerHeight}));
      if (seen.width === width && seen.height === height) {
        return;
      }
      inner = {width: rect.width + width - seen.width, height: rect.height + height - seen.height};
      inner.x = Math.round(SCREEN.width / 2 - inner.width / 2);
      inner.y = Math.round(SCREEN.height / 2 - inner.height / 2);
      await this.command('POST', '/window/rect', inner);
    }
  }

  // The window's page as a PNG, base64.
  screenshot() {
    return this.command('GET', '/screenshot');
  }

  // The session ends with its last window: that one is kept, blank, for the next page.
  async close() {
    if (this.browser.open === 1) {
      await this.goto('about:blank');
      this.browser.spare = this.handle;
    } else {
      await this.command('DELETE', '/window');
      this.browser.session.window = null;
    }
    this.browser.open -= 1;
  }

  evaluateOnNewDocument() {
    throw new Error('webkit.cjs: WebDriver runs no script before the page\'s own');
  }
}

class Browser {
  constructor(display, driver, session) {
    this.display = display;
    this.driver = driver;
    this.session = session;
    this.spare = null;
    this.open = 0;
    this.started = false;
  }

  // The session's first window, then a new window each (a tab in the background would be slowed).
  async newPage() {
    let handle = this.spare;
    this.spare = null;
    if (!handle) {
      handle = this.open === 0 && !this.started ?
          await this.session.command(null, 'GET', '/window') :
          (await this.session.command(null, 'POST', '/window/new', {type: 'window'})).handle;
    }
    this.started = true;
    this.open += 1;
    const page = new Page(this, handle);
    await page.setViewport({width: 900, height: 1100});
    return page;
  }

  userAgent() {
    return this.session.command(null, 'POST', '/execute/sync',
                                {script: 'return navigator.userAgent;', args: []});
  }

  async close() {
    try {
      await this.session.send('DELETE', '');
    } finally {
      endGroup(this.driver.process);
      endGroup(this.display.process);
    }
  }
}

// A fresh WebKit: a display, its driver, and a session whose page prompts are accepted. `env` is
// added to the browser's environment.
async function launchWebKit(env = {}) {
  const display = await startDisplay();
  let driver;
  try {
    driver = await startDriver(display.display, env);
    const response = await fetch(`${driver.url}/session`, {
      method: 'POST',
      headers: {'Content-Type': 'application/json'},
      body: JSON.stringify({capabilities: {alwaysMatch: {
        unhandledPromptBehavior: 'accept',
        timeouts: {script: 120000, pageLoad: 60000, implicit: 0},
      }}}),
    });
    const {value} = await response.json();
    if (!response.ok) {
      throw new Error(`WebKit: no session: ${value.message}`);
    }
    return new Browser(display, driver, new Session(driver.url, value.sessionId));
  } catch (error) {
    if (driver) {
      endGroup(driver.process);
    }
    endGroup(display.process);
    throw error;
  }
}

module.exports = {launchWebKit, DRIVER};
