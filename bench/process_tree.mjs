// The processes of a tree, read from /proc: a process and every process below it.
import { readdirSync, readFileSync } from 'node:fs';

// The processes below `root` (and `root` itself with `withRoot`) that run now, each as its pid
// and the fields of its /proc/PID/stat after the command name's closing parenthesis: field n of
// proc(5) is fields[n - 3]. A process that ends while the table is read is left out.
export function processTree(root, { withRoot }) {
  const stats = new Map();
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    let stat;
    try {
      stat = readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;
    }
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const pid = Number(name);
    const ppid = Number(fields[1]);
    stats.set(pid, fields);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(pid);
  }
  const tree = [];
  const pending = withRoot ? [root] : [...(children.get(root) ?? [])];
  while (pending.length > 0) {
    const pid = pending.pop();
    if (!stats.has(pid)) continue;
    tree.push({ pid, fields: stats.get(pid) });
    pending.push(...(children.get(pid) ?? []));
  }
  return tree;
}
