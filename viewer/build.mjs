// Bundles the viewer into one script (styles included) with esbuild.
//   node build.mjs [--out DIR] [--install] [--dev]
// --install runs `npm ci` first when node_modules is missing or older than
// package-lock.json, so that a build tree needs no separate step.
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, statSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const opt = (name) => args.includes(name);
const outIdx = args.indexOf('--out');
const out = resolve(outIdx >= 0 ? args[outIdx + 1] : join(here, 'dist'));

if (opt('--install')) {
  const marker = join(here, 'node_modules', '.package-lock.json');
  const lock = join(here, 'package-lock.json');
  if (!existsSync(marker) || statSync(marker).mtimeMs < statSync(lock).mtimeMs) {
    console.log('viewer: npm ci');
    try {
      execFileSync('npm', ['ci', '--no-audit', '--no-fund'], { cwd: here, stdio: 'inherit' });
    } catch (e) {
      // No registry here: everything else still builds; arena --html says
      // that the bundle is missing.
      console.log('viewer: npm ci failed, the viewer bundle is not built');
      process.exit(0);
    }
  }
}

// One self-contained script per page: name -> entry point.
const bundles = { viewer: 'src/main.js', report: 'src/report.js' };

const esbuild = await import('esbuild');
mkdirSync(out, { recursive: true });
for (const [name, entry] of Object.entries(bundles)) await esbuild.build({
  absWorkingDir: here,
  entryPoints: [entry],
  bundle: true,
  format: 'iife',
  target: ['chrome110', 'firefox115', 'safari16'],
  minify: !opt('--dev'),
  sourcemap: false,
  legalComments: 'eof',
  loader: { '.css': 'text' },
  outfile: join(out, `${name}.js`),
  logLevel: 'warning',
});
copyFileSync(join(here, 'index.html'), join(out, 'index.html'));
console.log(`viewer: wrote ${Object.keys(bundles).map((n) => `${n}.js`).join(', ')} in ${out}`);
