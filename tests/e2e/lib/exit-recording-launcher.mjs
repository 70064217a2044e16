// Run as `node exit-recording-launcher.mjs FOLDER BINARY ARGS...` in the app's place (see
// exit-recorder.mjs): starts BINARY with ARGS and this environment, writes its pid to
// FOLDER/app.pid and, once it ends, { code, signal } to FOLDER/app.exit.
import { spawn } from 'node:child_process';
import { renameSync, writeFileSync } from 'node:fs';
import path from 'node:path';

const [folder, binary, ...args] = process.argv.slice(2);

// Whole files only: a reader never sees one half written.
function record(name, text) {
  const file = path.join(folder, name);
  writeFileSync(`${file}.partial`, text);
  renameSync(`${file}.partial`, file);
}

const app = spawn(binary, args, { stdio: 'inherit' });
app.once('spawn', () => record('app.pid', String(app.pid)));
app.once('error', (error) => {
  process.stderr.write(`cannot start ${binary}: ${error.message}\n`);
  process.exit(1);
});
app.once('exit', (code, signal) => record('app.exit', JSON.stringify({ code, signal })));
// Asked to end (a session that ends), the launcher passes it on and ends with the app.
process.on('SIGTERM', () => app.kill('SIGTERM'));
