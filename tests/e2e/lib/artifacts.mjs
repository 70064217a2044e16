// Where end-to-end tests keep their pictures: VELMORA_TEST_ARTIFACTS, or build/test-artifacts.
import { mkdir, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const REPOSITORY = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');

export function artifactsDir() {
  return process.env.VELMORA_TEST_ARTIFACTS || path.join(REPOSITORY, 'build', 'test-artifacts');
}

// Writes `bytes` as the artifact `name` and returns its path.
export async function saveArtifact(name, bytes) {
  const dir = artifactsDir();
  await mkdir(dir, { recursive: true });
  const file = path.join(dir, name);
  await writeFile(file, bytes);
  return file;
}
