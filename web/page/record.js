// The record, for the game's saves (src/platform/web/record_file.cpp): bytes kept in the
// browser's IndexedDB, in the database "stockgame" of this site, under the record's name; and a
// Web Lock ("stockgame:scores.txt") that lets the games of all tabs of the site save in turn.
// Both need a secure context (https, or localhost): elsewhere the game plays, and every save says
// it could not be saved.

const STORE = 'files';
const MAX_RECORD_BYTES = 4096;

/** @type {Promise<IDBDatabase> | null} */
let database = null;

/** The database, opened once; a failed open is tried again at the next read or save. */
function openDatabase() {
  if (!database) {
    const opening = new Promise((resolve, reject) => {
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
    opening.catch(() => {
      database = null;
    });
    database = opening;
  }
  return database;
}

/**
 * @template T
 * @param {IDBTransactionMode} mode
 * @param {(store: IDBObjectStore) => IDBRequest<T>} work
 * @returns {Promise<T>}
 */
function transaction(mode, work) {
  return openDatabase().then((opened) => new Promise((resolve, reject) => {
    const done = opened.transaction(STORE, mode);
    const request = work(done.objectStore(STORE));
    done.oncomplete = () => resolve(request.result);
    done.onerror = () => reject(done.error);
    done.onabort = () => reject(done.error || new Error('aborted'));
  }));
}

/**
 * Why a save can't work here, or null when it can. Opens the database, which the game's first
 * read of the record then finds open.
 * @returns {Promise<string | null>}
 */
export async function whySavesFail() {
  if (!window.isSecureContext) {
    return 'this page is not served over https';
  }
  if (!window.indexedDB || !navigator.locks) {
    return 'this browser gives the page no storage';
  }
  try {
    await openDatabase();
    return null;
  } catch (error) {
    return 'this browser keeps the page from storing data';
  }
}

/**
 * The record read as the page loads, for the first game's first read, at its start (the welcome's
 * high score): on a busy machine a read takes tens of milliseconds, and the welcome would wait for
 * them. Every later read (a save's, under its lock; the next game's) reads the record anew.
 * @type {{name: string, bytes: Promise<Uint8Array | 'absent' | 'unreadable'>} | null}
 */
let readAhead = null;

/**
 * Reads the record ahead of the game.
 * @param {string} name
 */
export function readRecordAhead(name) {
  readAhead = {name, bytes: readRecord(name)};
}

/**
 * @param {string} name
 * @returns {Promise<Uint8Array | 'absent' | 'unreadable'>}
 */
async function readRecord(name) {
  try {
    const found = await transaction('readonly', (store) => store.get(name));
    if (found === undefined) {
      return 'absent';
    }
    return found instanceof Uint8Array ? found.slice(0, MAX_RECORD_BYTES) : 'unreadable';
  } catch (error) {
    return 'unreadable';
  }
}

/** @type {Map<number, () => void>} */
const held = new Map();  // lock number: the function that lets the lock go
let lastLock = 0;

// What the game's host gives the game as its record.
export const record = {
  /**
   * The record's bytes, 'absent' where there is none, 'unreadable' where it can't be read.
   * @param {string} name
   * @returns {Promise<Uint8Array | 'absent' | 'unreadable'>}
   */
  read(name) {
    const ahead = readAhead;
    readAhead = null;
    return ahead && ahead.name === name ? ahead.bytes : readRecord(name);
  },

  /**
   * A lock's number, once granted (0 where there are no locks): waits while another tab's game
   * holds it.
   * @param {string} name
   * @returns {Promise<number>}
   */
  lock(name) {
    if (!window.isSecureContext || !navigator.locks) {
      return Promise.resolve(0);
    }
    return new Promise((granted) => {
      navigator.locks.request('stockgame:' + name, () => new Promise((letGo) => {
        lastLock += 1;
        held.set(lastLock, () => letGo(undefined));
        granted(lastLock);
      })).catch(() => granted(0));
    });
  },

  /** @param {number} lock */
  unlock(lock) {
    const letGo = held.get(lock);
    held.delete(lock);
    if (letGo) {
      letGo();
    }
  },

  /**
   * One put in one transaction: the record is replaced whole, or not at all.
   * @param {string} name
   * @param {Uint8Array} bytes
   */
  async write(name, bytes) {
    try {
      await transaction('readwrite', (store) => store.put(bytes, name));
      return true;
    } catch (error) {
      return false;
    }
  },
};
