// Checks, before a build, that the stand-in can listen on its fixed ports: tries each on 127.0.0.1,
// as the stand-in does, and stops at the first one it cannot take with one line saying which port,
// what it is for and why, and exit status 1. Silent with status 0 when all are free.
//   node tests/standin/check-ports.mjs PORT=PURPOSE...
import net from 'node:net';

const LOOPBACK = '127.0.0.1';
const USAGE = 'usage: node tests/standin/check-ports.mjs PORT=PURPOSE...';

function readArguments(args) {
  const ports = args.map((arg) => /^(\d{1,5})=(.+)$/.exec(arg));
  if (ports.length === 0 || ports.some((match) => !match || Number(match[1]) < 1 || Number(match[1]) > 65535)) return null;
  return ports.map(([, port, purpose]) => ({ port: Number(port), purpose }));
}

// Resolves with null when the port could be taken (it is let go again), else with the error's code.
function tryListen(port) {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.once('error', (error) => resolve(error.code ?? String(error)));
    server.listen(port, LOOPBACK, () => server.close(() => resolve(null)));
  });
}

const ports = readArguments(process.argv.slice(2));
if (!ports) {
  console.error(USAGE);
  process.exit(2);
}
for (const { port, purpose } of ports) {
  const failure = await tryListen(port);
  if (failure === null) continue;
  const why = failure === 'EADDRINUSE' ? 'is in use by another program' : `cannot be opened (${failure})`;
  console.log(`Port ${port} (${purpose}) ${why}: free it and run this again.`);
  process.exit(1);
}
