// Figures for a long replay: open-to-interactive time, the time to draw
// after a seek, and playback at 1x (time per drawn frame); with --steps, the
// memory a short replay of a match set to last STEPS ticks takes (8 idle
// bots, 100 ticks). In headless Chromium. Prints figures; asserts nothing.
//   node test/bench.mjs --arena PATH --bot PATH --bundle DIR --out DIR [--ticks 10000] [--io] [--reuse]
//   node test/bench.mjs --arena PATH --bot IDLE --bundle DIR --out DIR --steps 999999
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { launch, serve } from './browser.mjs';

const argv = process.argv;
const arg = (name, def) => {
  const i = argv.indexOf(name);
  return i >= 0 ? argv[i + 1] : def;
};
const ARENA = resolve(arg('--arena')), BOT = resolve(arg('--bot')), BUNDLE = resolve(arg('--bundle')), OUT = resolve(arg('--out'));
const TICKS = Number(arg('--ticks', '10000'));
const IO = argv.includes('--io');
const STEPS = arg('--steps', null);
mkdirSync(OUT, { recursive: true });

// Memory of the page with the replay open: the JS heap and the array
// buffers, from the browser's own count.
async function memory(page) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('HeapProfiler.collectGarbage');
  const h = await cdp.send('Runtime.getHeapUsage');
  return h.usedSize + (h.backingStorageSize ?? 0);
}

if (STEPS) {
  const file = `steps-${STEPS}.json`;
  execFileSync(ARENA, ['--replay', join(OUT, file), '-s', `STEPS=${STEPS}`, '--ticks', '100', ...new Array(8).fill(BOT)], { stdio: 'ignore' });
  const srv = await serve([BUNDLE, OUT]);
  const browser = await launch({ width: 1500, height: 900 });
  try {
    const page = await browser.newPage();
    await page.goto(`${srv.url}/index.html`);
    const before = await memory(page);
    await page.goto(`${srv.url}/index.html?replay=${file}`);
    await page.waitForFunction(() => window.__viewer && window.__viewer.drawnTick === 0, null, { timeout: 120000, polling: 'raf' });
    const after = await memory(page);
    console.log(`STEPS=${STEPS}, 100 ticks, 8 seats (${(statSync(join(OUT, file)).size / 1e3).toFixed(1)} kB): page memory ${(after / 1e6).toFixed(1)} MB with the replay open (${(before / 1e6).toFixed(1)} MB empty)`);
  } catch (e) {
    console.log(`STEPS=${STEPS}: the page failed: ${e.message.split('\n')[0]}`);
  } finally {
    await browser.close();
    await srv.close();
  }
  process.exit(0);
}

// Eight seats that stay alive for the whole match: knives reach nothing,
// kicks push nobody and the arena never collapses.
const name = `bench-${TICKS}${IO ? '-io' : ''}.json`;
const replay = join(OUT, name);
const t0 = Date.now();
// --reuse keeps a replay from an earlier run.
if (!(argv.includes('--reuse') && existsSync(replay))) execFileSync(ARENA, ['--replay', replay, ...(IO ? ['--replay-io'] : []), '--ticks', String(TICKS), '-s', `STEPS=${TICKS}`, '-s', 'RANGE=1',
  '-s', 'KICK_V=0', '-s', 'COL_START=1000000', '--timeout', '5000', ...new Array(8).fill(BOT)], { stdio: 'ignore' });
console.log(`replay: ${TICKS} ticks, 8 seats${IO ? ', with I/O' : ''}: ${(statSync(replay).size / 1e6).toFixed(1)} MB (written in ${((Date.now() - t0) / 1000).toFixed(1)} s)`);

const srv = await serve([BUNDLE, OUT]);
const browser = await launch({ width: 1500, height: 900 });
try {
  const runs = [];
  for (let i = 0; i < 3; i++) {
    const page = await browser.newPage();
    await page.goto(`${srv.url}/index.html?replay=${name}`);
    await page.waitForFunction(() => window.__viewer && window.__viewer.drawnTick === 0, null, { timeout: 60000, polling: 'raf' });
    runs.push(await page.evaluate(() => ({ how: 'address', interactive: window.__viewer.firstDrawAt, parse: window.__viewer.loadMs, boot: window.__viewer.bootAt, start: window.__viewer.bootAt })));
    if (i < 2) await page.close();
    else {
      // Seeks: random ticks, in the all-seeing view and in a point of view,
      // with the I/O inspector open on the selected seat.
      const seeks = await page.evaluate(async (ticks) => {
        const app = window.__viewer;
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        let seed = 7;
        const rnd = () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
        const draw = [], frames = [];
        for (let i = 0; i < 300; i++) {
          if (i === 150) app.state.pov = 3;
          await frame();
          const t = Math.floor(rnd() * ticks);
          app.seek(t);
          let waited = 0;
          while (app.drawnTick !== t || app.state.dirty) {
            await frame();
            waited++;
          }
          draw.push(app.lastDrawMs);
          frames.push(waited);
        }
        return { draw, frames };
      }, TICKS);
      const s = seeks.draw.slice().sort((a, b) => a - b);
      const q = (p) => s[Math.min(s.length - 1, Math.floor(p * s.length))].toFixed(2);
      console.log(`seek draw time (ms, 300 seeks, half in a point of view): median ${q(0.5)}, p95 ${q(0.95)}, max ${s[s.length - 1].toFixed(2)}`);
      console.log(`seeks drawn in the next animation frame: ${seeks.frames.filter((f) => f <= 1).length} of ${seeks.frames.length}`);
      // Playback at 1x for 5 s from tick 0, all-seeing, charts drawn.
      const play = await page.evaluate(async () => {
        const app = window.__viewer;
        app.state.pov = null;
        app.seek(0);
        const frame = () => new Promise((r) => requestAnimationFrame(r));
        await frame();
        window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ' }));
        const draw = [], gaps = [];
        let last = performance.now(), tick = app.drawnTick;
        const end = last + 5000;
        while (performance.now() < end) {
          await frame();
          const now = performance.now();
          gaps.push(now - last);
          last = now;
          if (app.drawnTick !== tick) {
            tick = app.drawnTick;
            draw.push(app.lastDrawMs);
          }
        }
        window.dispatchEvent(new KeyboardEvent('keydown', { key: ' ' }));
        return { draw, gaps, ticks: tick };
      });
      const p = (a, q) => a.slice().sort((x, y) => x - y)[Math.min(a.length - 1, Math.floor(q * a.length))].toFixed(2);
      console.log(`playback at 1x for 5 s: ${play.ticks} ticks, ${play.draw.length} frames drawn; draw time per frame median ${p(play.draw, 0.5)} ms, p95 ${p(play.draw, 0.95)} ms; animation frame interval p95 ${p(play.gaps, 0.95)} ms`);
    }
  }
  // The file picker: from choosing the file to the first picture.
  {
    const page = await browser.newPage();
    await page.goto(`${srv.url}/index.html`);
    await page.waitForSelector('#start:not([hidden])');
    const start = await page.evaluate(() => performance.now());
    await page.setInputFiles('header input[type=file]', replay);
    await page.waitForFunction(() => window.__viewer && window.__viewer.drawnTick === 0, null, { timeout: 60000, polling: 'raf' });
    const r = await page.evaluate(() => ({ how: 'file picker', drawn: window.__viewer.firstDrawAt, parse: window.__viewer.loadMs }));
    runs.push({ how: r.how, interactive: r.drawn - start, parse: r.parse });
    await page.close();
  }
  for (const [i, r] of runs.entries())
    console.log(`open ${i + 1} (${r.how}): interactive after ${r.interactive.toFixed(0)} ms (${r.boot !== undefined ? `page ${r.boot.toFixed(0)} ms, ` : ''}read and parse in the worker ${r.parse.toFixed(0)} ms, panel and first draw ${(r.interactive - (r.boot ?? 0) - r.parse).toFixed(0)} ms)`);
} finally {
  await browser.close();
  await srv.close();
}
