// Run as `node exit-recording-launcher.mjs FOLDER BINARY ARGS...` in the app's place (see
// exit-recorder.mjs): starts BINARY with ARGS and this environment, writes its pid to
// FOLDER/app.pid, keeps what it writes to standard error in FOLDER/app.stderr (and passes it on
// to the launcher's own) and, once it has ended and that file is complete, writes
// { code, signal } to FOLDER/app.exit.
import { spawn } from 'node:child_process';
import { createWriteStream, renameSync, writeFileSync } from 'node:fs';
import { finished } from 'node:stream/promises';
import path from 'node:path';

const [folder, binary, ...args] = process.argv.slice(2);

// Whole files only: a reader never sees one half written.
function record(name, text) {
  const file = path.join(folder, name);
  writeFileSync(`${file}.partial`, text);
  renameSync(`${file}.partial`, file);
}

const app = spawn(binary, args, { stdio: ['inherit', 'inherit', 'pipe'] });
app.once('spawn', () => record('app.pid', String(app.pid)));
app.once('error', (error) => {
  process.stderr.write(`cannot start ${binary}: ${error.message}\n`);
  process.exit(1);
});
const kept = createWriteStream(path.join(folder, 'app.stderr'));
app.stderr.pipe(kept);
app.stderr.pipe(process.stderr, { end: false });
const exited = new Promise((resolve) => {
  app.once('exit', (code, signal) => resolve({ code, signal }));
});
// The stream ends once no one holds the pipe: the app and the WebKit helpers it started, which
// write to the same standard error, have all ended.
Promise.all([exited, finished(kept)]).then(([status]) => record('app.exit', JSON.stringify(status)));
// Asked to end (a session that ends), the launcher passes it on and ends once the app's standard
// error has closed.
process.on('SIGTERM', () => app.kill('SIGTERM'));
