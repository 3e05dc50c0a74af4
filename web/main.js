// The page: a terminal (xterm.js) that shows what the game writes and hands it every key, and the
// host the game asks for keys, the clock and its record (src/console/system_platform_web.cpp,
// src/scores/record_file_web.cpp). No game logic lives here.
//
// The record is kept in the browser's IndexedDB, in the database "stockgame" of this site, and a
// Web Lock ("stockgame:scores.txt") lets the games of all tabs of the site save in turn. Both need
// a secure context (https, or localhost): elsewhere the game plays, and every save says it could
// not be saved.

const COLUMNS = 80;
const ROWS = 56;  // the most lines one day's screen can take
const MAX_RECORD_BYTES = 4096;
const WRITTEN_KEPT = 65536;

// As large as the window lets a whole day be seen, and no larger than the terminal's own size.
const fontSize = Math.max(9, Math.min(15, Math.floor((window.innerHeight - 16) / ROWS / 1.2)));
const term = new Terminal({cols: COLUMNS, rows: ROWS, fontSize, convertEol: true, scrollback: 1000});
term.open(document.getElementById('terminal'));
term.focus();

// The keys typed, in order, until the game takes them.
const typed = [];
let keyWaiter = null;
const encoder = new TextEncoder();
term.onData((data) => {
  typed.push(encoder.encode(data));
  if (keyWaiter) {
    const wake = keyWaiter;
    keyWaiter = null;
    wake();
  }
});

function takeKeys(max) {
  let size = 0;
  for (const chunk of typed) {
    size += chunk.length;
  }
  const bytes = new Uint8Array(Math.min(size, max));
  let at = 0;
  while (at < bytes.length) {
    const chunk = typed[0];
    const n = Math.min(chunk.length, bytes.length - at);
    bytes.set(chunk.subarray(0, n), at);
    at += n;
    if (n === chunk.length) {
      typed.shift();
    } else {
      typed[0] = chunk.subarray(n);
    }
  }
  return bytes;
}

// The record: bytes in IndexedDB under the record's name.
const STORE = 'files';
let database = null;
function openDatabase() {
  if (!database) {
    database = new Promise((resolve, reject) => {
      if (!window.isSecureContext || !window.indexedDB) {
        reject(new Error('no storage here'));
        return;
      }
      const request = indexedDB.open('stockgame', 1);
      request.onupgradeneeded = () => request.result.createObjectStore(STORE);
      request.onsuccess = () => {
        const opened = request.result;
        opened.onversionchange = () => opened.close();
        resolve(opened);
      };
      request.onerror = () => reject(request.error);
      request.onblocked = () => reject(new Error('storage blocked'));
    });
    database.catch(() => {
      database = null;  // tried again at the next read or save
    });
  }
  return database;
}

function transaction(mode, work) {
  return openDatabase().then((opened) => new Promise((resolve, reject) => {
    const done = opened.transaction(STORE, mode);
    const request = work(done.objectStore(STORE));
    done.oncomplete = () => resolve(request.result);
    done.onerror = () => reject(done.error);
    done.onabort = () => reject(done.error || new Error('aborted'));
  }));
}

const held = new Map();  // lock number: the function that lets the lock go
let lastLock = 0;

const host = {
  interactive: true,

  write(bytes) {
    if (window.stockgame.written.length < WRITTEN_KEPT) {
      window.stockgame.written += String.fromCharCode(...bytes.subarray(0, WRITTEN_KEPT));
    }
    term.write(bytes);
  },

  fail(line) {
    console.error(line);
  },

  async read(max, wait) {
    if (typed.length === 0) {
      if (!wait) {
        return new Uint8Array(0);
      }
      const waiting = new Promise((wake) => {
        keyWaiter = wake;
      });
      for (const tell of waitWatchers.splice(0)) {
        tell();
      }
      await waiting;
    }
    return takeKeys(max);
  },

  now() {
    return Date.now() % 4294967296;
  },

  end() {
    window.stockgame.ended = true;
    term.write('\r\n[The game has ended. Reload the page to play again.]\r\n');
  },

  record: {
    async read(name) {
      try {
        const found = await transaction('readonly', (store) => store.get(name));
        if (found === undefined) {
          return 'absent';
        }
        return found instanceof Uint8Array ? found.slice(0, MAX_RECORD_BYTES) : 'unreadable';
      } catch (error) {
        return 'unreadable';
      }
    },

    // Waits for the lock while another tab's game holds it.
    lock(name) {
      if (!window.isSecureContext || !navigator.locks) {
        return Promise.resolve(0);
      }
      return new Promise((granted) => {
        navigator.locks.request('stockgame:' + name, () => new Promise((letGo) => {
          lastLock += 1;
          held.set(lastLock, letGo);
          granted(lastLock);
        })).catch(() => granted(0));
      });
    },

    unlock(lock) {
      const letGo = held.get(lock);
      held.delete(lock);
      if (letGo) {
        letGo();
      }
    },

    // One put in one transaction: the record is replaced whole, or not at all.
    async write(name, bytes) {
      try {
        await transaction('readwrite', (store) => store.put(bytes, name));
        return true;
      } catch (error) {
        return false;
      }
    },
  },
};

// For tests of the page, this one's and others': the terminal, whether the game has ended, the
// first bytes the game wrote (one character a byte), and a promise of the next time the game
// waits for keys with none left to read.
const waitWatchers = [];
window.stockgame = {
  term,
  ended: false,
  written: '',
  waiting: () => new Promise((tell) => waitWatchers.push(tell)),
};
window.Module = {
  host,
  print: (text) => console.log(text),
  printErr: (text) => console.error(text),
};

const script = document.createElement('script');
script.src = 'stockgame.js';
document.body.appendChild(script);
