// Shared by the end-to-end test and the benchmark: Debian's chromium driven
// by playwright-core, and a static file server on 127.0.0.1.
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

export const CHROMIUM = process.env.KAVRO_CHROMIUM || '/usr/bin/chromium';

export function chromiumMissing() {
  return existsSync(CHROMIUM) ? null : `${CHROMIUM} is not installed (apt-get install chromium)`;
}

// A browser context on a fresh profile directory, removed on close.
export async function launch(viewport = { width: 1500, height: 900 }) {
  const { chromium } = await import('playwright-core');
  const profile = mkdtempSync(join(tmpdir(), 'kavro-chromium-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    viewport,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  return {
    newPage: () => context.newPage(),
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.json': 'application/json', '.gz': 'application/gzip' };

// Serves files under the given roots (first match wins) on 127.0.0.1; a
// path under slow/ is the same file sent after a wait of slowMs.
export async function serve(roots, slowMs = 3000) {
  const server = createServer(async (req, res) => {
    let path = normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^([/\\])+/, '');
    if (path.startsWith('slow/')) {
      path = path.slice(5);
      await new Promise((r) => setTimeout(r, slowMs));
    }
    for (const root of roots) {
      const file = join(root, path || 'index.html');
      if (!file.startsWith(root + sep) && file !== root) continue;
      if (existsSync(file) && statSync(file).isFile()) {
        res.writeHead(200, { 'content-type': TYPES[extname(file)] || 'application/octet-stream' });
        res.end(readFileSync(file));
        return;
      }
    }
    res.writeHead(404);
    res.end('not found');
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

// The end-to-end tests' frame: the path after a flag, the exit 77 (skipped)
// when playwright-core or chromium is not installed, and checks that count
// failures, in groups that go on to the next when one throws.
export function argPath(name) {
  const i = process.argv.indexOf(name);
  if (i < 0 || i + 1 >= process.argv.length) throw new Error(`missing ${name}`);
  return resolve(process.argv[i + 1]);
}

export function skipWithoutBrowser() {
  const here = dirname(fileURLToPath(import.meta.url));
  if (!existsSync(join(here, '..', 'node_modules', 'playwright-core'))) {
    console.log('SKIP: viewer/node_modules is missing (run npm ci in viewer/)');
    process.exit(77);
  }
  if (chromiumMissing()) {
    console.log(`SKIP: ${chromiumMissing()}`);
    process.exit(77);
  }
}

export function makeChecks() {
  let failures = 0;
  function check(ok, what) {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) failures++;
  }
  async function section(name, fn) {
    try {
      await fn();
    } catch (e) {
      check(false, `${name}: ${String(e.message).split('\n')[0]}`);
    }
  }
  // The last lines, and the exit status.
  function finish(out) {
    console.log(`screenshots in ${out}`);
    if (failures) {
      console.log(`${failures} check(s) failed`);
      process.exit(1);
    }
    console.log('all checks passed');
  }
  return { check, section, finish };
}
