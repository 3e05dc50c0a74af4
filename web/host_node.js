// The host of the game under Node, for its tests and for scripted games: the game reads standard
// input and writes standard output as it does on any other system, with no pauses, and its
// record is the file it names. The page puts a host of its own in place before the game loads
// (main.js), and this one then stands aside.
//
// The record's lock is a formality here: one Node process is one game, and no two share a record
// in the tests. The page's lock is the real one.
if (!Module.host && typeof process === 'object' && process.versions && process.versions.node) {
  Module.host = (() => {
    const fs = require('fs');
    const MAX_RECORD_BYTES = 4096;
    let inputEnded = false;

    // Waits a little without returning to the event loop, for a descriptor another program left
    // non-blocking.
    const pause = () => Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 10);

    return {
      interactive: false,

      write(bytes) {
        for (let at = 0; at < bytes.length;) {
          try {
            at += fs.writeSync(1, bytes, at, bytes.length - at);
          } catch (error) {
            if (error.code !== 'EAGAIN') {
              throw error;
            }
            pause();
          }
        }
      },

      fail(line) {
        try {
          fs.writeSync(2, line + '\n');
        } catch (ignored) {
          // Nothing is left to do if standard error fails too.
        }
      },

      read(max, wait) {
        if (inputEnded) {
          return null;
        }
        const buffer = Buffer.alloc(max);
        for (;;) {
          try {
            const got = fs.readSync(0, buffer, 0, max, null);
            if (got === 0) {
              inputEnded = true;
              return null;
            }
            return new Uint8Array(buffer.buffer, buffer.byteOffset, got);
          } catch (error) {
            if (error.code === 'EOF') {
              inputEnded = true;
              return null;
            }
            if (error.code !== 'EAGAIN') {
              inputEnded = true;
              return null;
            }
            if (!wait) {
              return new Uint8Array(0);
            }
            pause();
          }
        }
      },

      now() {
        return Date.now() % 4294967296;
      },

      record: {
        read(name) {
          // Most games have no record yet, and every day looks for it: an open that fails would
          // cost an exception each time.
          if (fs.statSync(name, {throwIfNoEntry: false}) === undefined) {
            return 'absent';
          }
          let fd;
          try {
            fd = fs.openSync(name, fs.constants.O_RDONLY | fs.constants.O_NONBLOCK);
          } catch (error) {
            return error.code === 'ENOENT' || error.code === 'ENOTDIR' ? 'absent' : 'unreadable';
          }
          try {
            if (!fs.fstatSync(fd).isFile()) {
              return 'unreadable';
            }
            const buffer = Buffer.alloc(MAX_RECORD_BYTES);
            let got = 0;
            for (let n; got < MAX_RECORD_BYTES &&
                 (n = fs.readSync(fd, buffer, got, MAX_RECORD_BYTES - got, null)) > 0;) {
              got += n;
            }
            return new Uint8Array(buffer.buffer, buffer.byteOffset, got);
          } catch (error) {
            return 'unreadable';
          } finally {
            fs.closeSync(fd);
          }
        },

        lock(name) {
          return 1;
        },

        unlock(lock) {},

        // A file of the save's own, pushed to the disk and renamed over the record.
        write(name, bytes) {
          const temporary = name + '.' + process.pid + '-0.new';
          try {
            let mode = 0o666;
            try {
              const found = fs.lstatSync(name);
              if (!found.isFile()) {
                return false;
              }
              mode = found.mode & 0o777;
            } catch (error) {
              if (error.code !== 'ENOENT') {
                return false;
              }
            }
            const fd = fs.openSync(temporary, 'wx', mode);
            try {
              fs.fchmodSync(fd, mode);
              fs.writeSync(fd, bytes);
              fs.fsyncSync(fd);
            } finally {
              fs.closeSync(fd);
            }
            fs.renameSync(temporary, name);
            return true;
          } catch (error) {
            try {
              fs.unlinkSync(temporary);
            } catch (ignored) {
              // There was none.
            }
            return false;
          }
        },
      },
    };
  })();
}
