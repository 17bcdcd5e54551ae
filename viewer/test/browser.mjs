// Shared by the end-to-end tests and the benchmark: Debian's chromium driven
// by playwright-core, a static file server on 127.0.0.1, and the end-to-end
// tests' arguments, skip rule and checks.
import { createServer } from 'node:http';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { extname, join, normalize, resolve, sep } from 'node:path';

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

// The end-to-end tests' paths: --arena --bot --bundle --out (the output
// directory made afresh). Exits 77 (skipped) only when playwright-core or
// chromium is not installed.
export function e2eSetup(viewerDir) {
  const arg = (name) => {
    const i = process.argv.indexOf(name);
    if (i < 0 || i + 1 >= process.argv.length) throw new Error(`missing ${name}`);
    return resolve(process.argv[i + 1]);
  };
  if (!existsSync(join(viewerDir, 'node_modules', 'playwright-core'))) {
    console.log('SKIP: viewer/node_modules is missing (run npm ci in viewer/)');
    process.exit(77);
  }
  if (chromiumMissing()) {
    console.log(`SKIP: ${chromiumMissing()}`);
    process.exit(77);
  }
  const out = { arena: arg('--arena'), bot: arg('--bot'), bundle: arg('--bundle'), out: arg('--out') };
  rmSync(out.out, { recursive: true, force: true });
  mkdirSync(out.out, { recursive: true });
  return out;
}

// Checks that print ok / FAIL and count the failures; finish ends the
// process, with status 1 after any failure.
export function makeChecks() {
  const c = { failures: 0 };
  c.check = (ok, what) => {
    console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
    if (!ok) c.failures++;
  };
  c.finish = (screenshots) => {
    console.log(`screenshots in ${screenshots}`);
    if (c.failures) {
      console.log(`${c.failures} check(s) failed`);
      process.exit(1);
    }
    console.log('all checks passed');
  };
  return c;
}
